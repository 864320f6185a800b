#pragma once

#include "editing/SearchRun.h"
#include "editing/TextSearch.h"

#include <QObject>
#include <QTextCursor>
#include <optional>

class QTextDocument;

// Find, replace and replace-all over a document, with the last search kept for
// Find Next. Searches run over a QString copy of the text, made again only
// after the text has changed; positions in it are the document's. Each search
// is also given as work to run on another thread (SearchRun), over the text
// and the query as they are when it is asked for.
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
    // The same search as work that finds that match, or none.
    SearchWork findWork(const QTextCursor &from, SearchDirection direction);
    QTextCursor selecting(const TextMatch &match) const;

    // Replaces the selection when it is a match: true, and cursor is then just
    // after the replacement. Otherwise nothing changes.
    bool replaceSelection(QTextCursor &cursor, const QString &replacement);

    // Replaces every match as one undo step; returns how many. The caret, when
    // given, keeps its place in the text around the replacements.
    qsizetype replaceAll(const QString &replacement, QTextCursor *caret = nullptr);
    // Work that finds every match, and their replacing, once the work has ended
    // with the text unchanged since it was asked for.
    SearchWork findAllWork();
    qsizetype replaceMatches(const QList<TextMatch> &matches, const QString &replacement, QTextCursor *caret = nullptr);

    // The text as searched: lines separated by '\n', lone surrogates as U+FFFD.
    const QString &text();
    // Whether the document has changed since text() was last made.
    bool textChanged() const { return m_textStale; }

private:
    QTextDocument *m_document;
    std::optional<TextSearch> m_search;
    QString m_text;
    bool m_textStale = true;
    bool m_textMended = false; // lone surrogates were replaced in the copy
};
