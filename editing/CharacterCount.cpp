#include "editing/CharacterCount.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>
#include <numeric>

namespace {

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Most text, Japanese included, is one UTF-16 unit to a character: only
// surrogates and the marks, joiners and selectors that cling to the character
// before them need the boundary finder.
bool IsSimple(QChar c)
{
    if (c.isSurrogate())
        return false;
    const ushort u = c.unicode();
    if (u < 0x0300)
        return true;
    if (u == 0x200D || (u >= 0xFE00 && u <= 0xFE0F) || u == 0x3099 || u == 0x309A || (u >= 0xFF9E && u <= 0xFF9F))
        return false;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return false;
    default:
        // Hangul syllables join up from jamo; both need the finder.
        return !(u >= 0x1100 && u <= 0x11FF) && !(u >= 0xAC00 && u <= 0xD7A3);
    }
}

qsizetype CountClusters(QStringView text)
{
    if (std::all_of(text.begin(), text.end(), IsSimple))
        return std::count_if(text.begin(), text.end(), [](QChar c) { return !IsLineBreak(c); });
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    qsizetype count = 0;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // A CR LF pair is one cluster; any cluster of breaks alone is no character.
        const QStringView cluster = text.sliced(start, end - start);
        if (!std::all_of(cluster.begin(), cluster.end(), IsLineBreak))
            ++count;
        start = end;
    }
    return count;
}

} // namespace

qsizetype CountCharacters(QStringView text)
{
    return text.isEmpty() ? 0 : CountClusters(text);
}

qsizetype ColumnAt(QStringView line, qsizetype position)
{
    return CountCharacters(line.first(std::clamp<qsizetype>(position, 0, line.size()))) + 1;
}

CharacterCount::CharacterCount(QTextDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
    // A document reports its changes only once it has a layout; a text area's
    // has one already.
    document->documentLayout();
    recountAll();
    connect(document, &QTextDocument::contentsChange, this, &CharacterCount::contentsChange);
}

void CharacterCount::recountAll()
{
    m_lineCounts.clear();
    m_lineCounts.reserve(size_t(m_document->blockCount()));
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        m_lineCounts.push_back(CountCharacters(block.text()));
    m_total = std::accumulate(m_lineCounts.begin(), m_lineCounts.end(), qsizetype(0));
}

// The lines from the one holding position to the one holding the end of the
// added text replace as many old lines as the document's line count says.
void CharacterCount::contentsChange(int position, int /*charsRemoved*/, int charsAdded)
{
    const qsizetype oldLines = qsizetype(m_lineCounts.size());
    const qsizetype newLines = m_document->blockCount();
    const int last = std::min(position + charsAdded, m_document->characterCount() - 1);
    const QTextBlock firstBlock = m_document->findBlock(position);
    const QTextBlock lastBlock = m_document->findBlock(std::max(last, 0));
    if (!firstBlock.isValid() || !lastBlock.isValid()) {
        recountAll();
        emit changed(m_total);
        return;
    }
    const qsizetype first = firstBlock.blockNumber();
    const qsizetype changedNew = lastBlock.blockNumber() - first + 1;
    const qsizetype changedOld = changedNew - (newLines - oldLines);
    if (changedOld < 1 || first + changedOld > oldLines) {
        recountAll(); // a change this bookkeeping cannot follow: start over
        emit changed(m_total);
        return;
    }
    const auto oldBegin = m_lineCounts.begin() + first;
    m_total -= std::accumulate(oldBegin, oldBegin + changedOld, qsizetype(0));
    std::vector<qsizetype> recounted;
    recounted.reserve(size_t(changedNew));
    for (QTextBlock block = firstBlock; recounted.size() < size_t(changedNew); block = block.next())
        recounted.push_back(CountCharacters(block.text()));
    m_total += std::accumulate(recounted.begin(), recounted.end(), qsizetype(0));
    if (changedOld == changedNew) {
        std::copy(recounted.begin(), recounted.end(), oldBegin);
    } else {
        const auto at = m_lineCounts.erase(oldBegin, oldBegin + changedOld);
        m_lineCounts.insert(at, recounted.begin(), recounted.end());
    }
    emit changed(m_total);
}
