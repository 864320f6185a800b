/*
 * Between the document and the matcher stands a QString copy that is rebuilt lazily:
 * contentsChanged marks it stale, and text() makes it anew on the next use. The copy has one unit
 * for each document position, so match offsets go straight into cursors. Until setQuery has
 * accepted a query, the searches find nothing and the replacements change nothing. The work
 * closures hold the query and the text by value and touch neither this object nor the document, so
 * they can run on another thread; find and replaceAll run the same closures in place.
 */
#include "editing/DocumentSearch.h"

#include <QTextDocument>

DocumentSearch::DocumentSearch(QTextDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
    // contentsChange would come only once the document has a layout.
    connect(document, &QTextDocument::contentsChanged, this, [this] { m_textStale = true; });
}

// A query that is turned away leaves the earlier one in m_search, so the following searches go on
// with that.
QString DocumentSearch::setQuery(const SearchQuery &query)
{
    TextSearch search(query);
    // Tested apart from isValid: errorText is empty for an empty plain pattern, which the caller
    // would take for success.
    if (query.pattern.isEmpty())
        return QStringLiteral("検索する文字列を入力してください。");
    if (!search.isValid())
        return search.errorText();
    m_search = std::move(search);
    return {};
}

const QString &DocumentSearch::text()
{
    if (!m_textStale)
        return m_text;
    m_text = m_document->toRawText();
    m_textMended = false;
    // One pass, in place: the copy keeps the document's positions.
    QChar *c = m_text.data();
    const QChar *const end = c + m_text.size();
    for (; c != end; ++c) {
        if (!c->isSurrogate()) {
            if (*c == QChar::ParagraphSeparator)
                *c = u'\n';
        } else if (c->isHighSurrogate() && c + 1 != end && (c + 1)->isLowSurrogate()) {
            // A proper pair is stepped over whole, or its low half would be taken for a lone one
            // on the next turn.
            ++c;
        } else {
            *c = QChar::ReplacementCharacter;
            // From here the copy differs from the document, so replaceMatches must not write
            // stretches of it back.
            m_textMended = true;
        }
    }
    m_textStale = false;
    return m_text;
}

QTextCursor DocumentSearch::selecting(const TextMatch &match) const
{
    QTextCursor cursor(m_document);
    cursor.setPosition(int(match.start));
    cursor.setPosition(int(match.end()), QTextCursor::KeepAnchor);
    return cursor;
}

SearchWork DocumentSearch::findWork(const QTextCursor &from, SearchDirection direction)
{
    if (!m_search)
        return [](SearchProgress *) { return QList<TextMatch>(); };
    // Starts from the selection's far side, so that a match just found is not found again: with 5
    // to 8 selected, forward looks from 8 on and backward for a match ending by 5.
    const int at = direction == SearchDirection::Forward ? from.selectionEnd() : from.selectionStart();
    return [search = *m_search, text = text(), at, direction](SearchProgress *progress) {
        QList<TextMatch> found;
        if (const std::optional<TextMatch> match = search.find(text, at, direction, progress))
            found.append(*match);
        return found;
    };
}

QTextCursor DocumentSearch::find(const QTextCursor &from, SearchDirection direction)
{
    const QList<TextMatch> found = findWork(from, direction)(nullptr);
    return found.isEmpty() ? QTextCursor() : selecting(found.first());
}

bool DocumentSearch::replaceSelection(QTextCursor &cursor, const QString &replacement)
{
    if (!m_search)
        return false;
    const int start = cursor.selectionStart();
    // The match must cover the selection exactly, and an empty selection never matches. Matching
    // again here also yields the groups that replacementFor needs.
    const std::optional<TextMatch> match = m_search->matchAt(text(), start, cursor.selectionEnd() - start);
    if (!match)
        return false;
    QTextCursor editing(m_document);
    editing.setPosition(start);
    editing.setPosition(int(match->end()), QTextCursor::KeepAnchor);
    editing.insertText(m_search->replacementFor(*match, replacement));
    // After insertText the cursor has no selection and stands behind the new text, where a forward
    // search goes on without looking into the replacement.
    cursor = editing;
    return true;
}

namespace {

// Where a position ends up once the matches are replaced by texts of the given
// lengths: one inside a match goes to the start of its replacement.
int shifted(int position, const QList<TextMatch> &matches, const QList<qsizetype> &lengths)
{
    // Needs the matches in order and not overlapping. With matches of length 3 at 2 and 10,
    // replaced by 5 and 1 units, position 8 becomes 10, and 11, inside the second match, becomes
    // 12. A position right at a match's start stays before its replacement.
    qsizetype shift = 0;
    for (qsizetype i = 0; i < matches.size() && matches[i].start < position; ++i) {
        if (position < matches[i].end())
            return int(matches[i].start + shift);
        shift += lengths[i] - matches[i].length;
    }
    return int(position + shift);
}

// Characters that QTextCursor::insertText would take for a paragraph's end.
bool breaksParagraphsOnInsert(QStringView text)
{
    for (QChar c : text)
        if (c == u'\r' || c == QChar(0xFDD0) || c == QChar(0xFDD1))
            return true;
    return false;
}

} // namespace

SearchWork DocumentSearch::findAllWork()
{
    if (!m_search)
        return [](SearchProgress *) { return QList<TextMatch>(); };
    return [search = *m_search, text = text()](SearchProgress *progress) { return search.findAll(text, progress); };
}

qsizetype DocumentSearch::replaceAll(const QString &replacement, QTextCursor *caret)
{
    return replaceMatches(findAllWork()(nullptr), replacement, caret);
}

qsizetype DocumentSearch::replaceMatches(const QList<TextMatch> &matches, const QString &replacement, QTextCursor *caret)
{
    if (!m_search || matches.isEmpty())
        return 0;
    // The reference stays good through the edits below, as they only mark the copy stale; it is
    // remade at the next call of text().
    const QString &whole = text();
    QList<QString> replacements;
    QList<qsizetype> lengths;
    replacements.reserve(matches.size());
    lengths.reserve(matches.size());
    for (const TextMatch &match : matches) {
        replacements.append(m_search->replacementFor(match, replacement));
        lengths.append(replacements.last().size());
    }
    // Worked out before the edit, which moves the document's cursors by itself.
    const int anchor = caret ? shifted(caret->anchor(), matches, lengths) : 0;
    const int position = caret ? shifted(caret->position(), matches, lengths) : 0;

    const qsizetype first = matches.first().start, last = matches.last().end();
    QTextCursor editing(m_document);
    editing.beginEditBlock();
    // One write also puts back the text between the matches, so that text must survive the trip
    // through the copy and insertText unchanged. Otherwise the matches are replaced singly and the
    // text between them is left alone.
    if (!m_textMended && !breaksParagraphsOnInsert(QStringView(whole).sliced(first, last - first))) {
        // The stretch from the first match to the last, written once: far
        // quicker than one edit for each match when there are many.
        QString rebuilt;
        rebuilt.reserve(last - first);
        qsizetype at = first;
        for (qsizetype i = 0; i < matches.size(); ++i) {
            // The gap before the match, then its replacement: for "a-b-c" with "-" made "+", the
            // stretch from 1 to 4 becomes "+b+", and "a" and "c" are never touched.
            rebuilt += QStringView(whole).sliced(at, matches[i].start - at);
            rebuilt += replacements[i];
            at = matches[i].end();
        }
        editing.setPosition(int(first));
        editing.setPosition(int(last), QTextCursor::KeepAnchor);
        editing.insertText(rebuilt);
    } else {
        // From the end backwards, so that the positions still to come stay true.
        for (qsizetype i = matches.size() - 1; i >= 0; --i) {
            editing.setPosition(int(matches[i].start));
            editing.setPosition(int(matches[i].end()), QTextCursor::KeepAnchor);
            editing.insertText(replacements[i]);
        }
    }
    editing.endEditBlock();

    if (caret) {
        // The anchor goes first, since a plain setPosition drops the selection; KeepAnchor then
        // restores its extent and direction.
        caret->setPosition(anchor);
        caret->setPosition(position, QTextCursor::KeepAnchor);
    }
    return matches.size();
}
