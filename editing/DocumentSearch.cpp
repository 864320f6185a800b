#include "editing/DocumentSearch.h"

#include <QTextDocument>

DocumentSearch::DocumentSearch(QTextDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
    // contentsChange would come only once the document has a layout.
    connect(document, &QTextDocument::contentsChanged, this, [this] { m_textStale = true; });
}

QString DocumentSearch::setQuery(const SearchQuery &query)
{
    TextSearch search(query);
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
    // One pass, in place: the copy keeps the document's positions.
    QChar *c = m_text.data();
    const QChar *const end = c + m_text.size();
    for (; c != end; ++c) {
        if (!c->isSurrogate()) {
            if (*c == QChar::ParagraphSeparator)
                *c = u'\n';
        } else if (c->isHighSurrogate() && c + 1 != end && (c + 1)->isLowSurrogate()) {
            ++c;
        } else {
            *c = QChar::ReplacementCharacter;
        }
    }
    m_textStale = false;
    return m_text;
}

QTextCursor DocumentSearch::selecting(const std::optional<TextMatch> &match) const
{
    if (!match)
        return {};
    QTextCursor cursor(m_document);
    cursor.setPosition(int(match->start));
    cursor.setPosition(int(match->end()), QTextCursor::KeepAnchor);
    return cursor;
}

QTextCursor DocumentSearch::find(const QTextCursor &from, SearchDirection direction)
{
    if (!m_search)
        return {};
    const int at = direction == SearchDirection::Forward ? from.selectionEnd() : from.selectionStart();
    return selecting(m_search->find(text(), at, direction));
}

DocumentSearch::ReplaceStep DocumentSearch::replaceAndFindNext(const QTextCursor &current, const QString &replacement)
{
    ReplaceStep step;
    if (!m_search)
        return step;
    const int start = current.selectionStart();
    const std::optional<TextMatch> match = m_search->matchAt(text(), start, current.selectionEnd() - start);
    QTextCursor after = current;
    if (match) {
        QTextCursor editing(m_document);
        editing.setPosition(start);
        editing.setPosition(int(match->end()), QTextCursor::KeepAnchor);
        editing.insertText(m_search->replacementFor(*match, replacement));
        after = editing;
        step.replaced = true;
    }
    step.next = find(after, SearchDirection::Forward);
    return step;
}

qsizetype DocumentSearch::replaceAll(const QString &replacement)
{
    if (!m_search)
        return 0;
    const QList<TextMatch> matches = m_search->findAll(text());
    if (matches.isEmpty())
        return 0;
    // From the end backwards, so that the positions still to come stay true;
    // the document reports the whole change once, at the end of the block.
    QTextCursor editing(m_document);
    editing.beginEditBlock();
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        editing.setPosition(int(match->start));
        editing.setPosition(int(match->end()), QTextCursor::KeepAnchor);
        editing.insertText(m_search->replacementFor(*match, replacement));
    }
    editing.endEditBlock();
    return matches.size();
}
