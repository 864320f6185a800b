#pragma once

#include "editing/TextSearch.h"

#include <QObject>
#include <QTextCursor>
#include <optional>

class QTextDocument;

// Find, replace and replace-all over a document, with the last search kept for
// Find Next. Searches run over a QString copy of the text, made again only
// after the text has changed; positions in it are the document's.
class DocumentSearch : public QObject
{
    Q_OBJECT

public:
    explicit DocumentSearch(QTextDocument *document, QObject *parent = nullptr);

    // Keeps query for the searches that follow; returns why it cannot be used
    // (an empty pattern, or a regular expression's error), empty when it can.
    QString setQuery(const SearchQuery &query);
    bool hasQuery() const { return m_search.has_value(); }
    SearchQuery query() const { return m_search ? m_search->query() : SearchQuery{}; }

    // The next match after the selection (or the previous one before it) as a
    // cursor selecting it; a null cursor when there is none.
    QTextCursor find(const QTextCursor &from, SearchDirection direction);

    struct ReplaceStep
    {
        bool replaced = false; // the selection was a match and has been replaced
        QTextCursor next;      // the match after it, or null
    };
    // Replaces the selection when it is a match, then finds the next match.
    ReplaceStep replaceAndFindNext(const QTextCursor &current, const QString &replacement);

    // Replaces every match as one undo step; returns how many. The caret, when
    // given, keeps its place in the text around the replacements.
    qsizetype replaceAll(const QString &replacement, QTextCursor *caret = nullptr);

    // The text as searched: lines separated by '\n', lone surrogates as U+FFFD.
    const QString &text();

private:
    QTextCursor selecting(const std::optional<TextMatch> &match) const;

    QTextDocument *m_document;
    std::optional<TextSearch> m_search;
    QString m_text;
    bool m_textStale = true;
    bool m_textMended = false; // lone surrogates were replaced in the copy
};
