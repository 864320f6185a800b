#pragma once

#include "editing/SearchProgress.h"
#include "editing/SearchQuery.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <optional>

// One match in a text: where it starts and how long it is, in UTF-16 units.
struct TextMatch
{
    qsizetype start = 0;
    qsizetype length = 0;
    QStringList groups; // a regular expression's groups \1..\9 ("" where one took no part)

    qsizetype end() const { return start + length; }
};

// A query compiled for searching a plain QString. A match never starts or ends
// inside what the user sees as one character: a surrogate pair, a base with its
// combining marks, a flag. Lines are separated by '\n'.
//
// The searches that take a progress report to it and stop soon after it is
// cancelled, with no result. For that, plain text is searched a piece of Chunk
// units at a time; a regular expression, which must see the whole text, stops
// only between its matches.
class TextSearch
{
public:
    static constexpr qsizetype Chunk = qsizetype(1) << 20;

    explicit TextSearch(const SearchQuery &query);

    const SearchQuery &query() const { return m_query; }
    // False for an empty pattern or a regular expression that does not compile.
    bool isValid() const;
    // Why the regular expression does not compile, in Japanese; empty when it does.
    QString errorText() const;

    // The first match starting at or after from, or the last one ending at or
    // before it; wrapping around the text's end when the query says so.
    std::optional<TextMatch> find(const QString &text, qsizetype from, SearchDirection direction,
                                  SearchProgress *progress = nullptr) const;
    // The match that covers exactly [start, start + length), if any.
    std::optional<TextMatch> matchAt(const QString &text, qsizetype start, qsizetype length) const;
    // Every match from the start, in order, none overlapping.
    QList<TextMatch> findAll(const QString &text, SearchProgress *progress = nullptr) const;

    // The text that replaces match: replacement as it stands, or with a regular
    // expression its \1..\9 taken from the groups and \\ as one backslash.
    QString replacementFor(const TextMatch &match, const QString &replacement) const;

private:
    bool usesExpression() const;
    QStringList groupsOf(const QRegularExpressionMatch &match) const;
    std::optional<TextMatch> forwardFrom(const QString &text, qsizetype from, SearchProgress *progress) const;
    std::optional<TextMatch> backwardFrom(const QString &text, qsizetype before, SearchProgress *progress) const;
    std::optional<TextMatch> nextCandidate(const QString &text, qsizetype from, SearchProgress *progress) const;
    std::optional<TextMatch> nextCandidateIn(QStringView text, qsizetype from) const;
    std::optional<TextMatch> lastCandidate(const QString &text, qsizetype before, SearchProgress *progress) const;

    SearchQuery m_query;
    QRegularExpression m_expression;
};

// Whether position lies between two characters as the user sees them.
bool IsCharacterBoundary(const QString &text, qsizetype position);
