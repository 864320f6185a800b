#include "recovery/TextSnapshot.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Long enough to copy a few thousand lines, short enough that a key pressed
// meanwhile is not held up noticeably.
constexpr qint64 SliceNanoseconds = 1'000'000;
// An edit spanning more lines than this starts the copy over from the edit.
constexpr int MostLinesRecopied = 1000;

} // namespace

TextSnapshot::TextSnapshot(QTextDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &TextSnapshot::copySlice);
    connect(document, &QTextDocument::contentsChange, this, &TextSnapshot::documentChanged);
}

void TextSnapshot::start()
{
    if (m_running)
        return;
    m_running = true;
    m_lines.clear();
    m_blockCount = m_document->blockCount();
    m_lines.reserve(m_blockCount); // no growing a long list between keys
    m_slices.start();
}

void TextSnapshot::cancel()
{
    m_running = false;
    m_slices.stop();
    m_lines.clear();
}

QStringList TextSnapshot::finishNow()
{
    if (!m_running) {
        m_lines.clear();
        m_blockCount = m_document->blockCount();
    }
    copyBlocks(INT_MAX);
    m_running = false;
    m_slices.stop();
    return std::exchange(m_lines, {});
}

void TextSnapshot::copySlice()
{
    QElapsedTimer slice;
    slice.start();
    while (slice.nsecsElapsed() < SliceNanoseconds) {
        if (copyBlocks(256)) {
            m_running = false;
            m_slices.stop();
            emit finished(std::exchange(m_lines, {}));
            return;
        }
    }
}

// Copies up to limit more blocks; true once every block is copied.
bool TextSnapshot::copyBlocks(int limit)
{
    QTextBlock block = m_document->findBlockByNumber(int(m_lines.size()));
    for (int copied = 0; block.isValid() && copied < limit; ++copied, block = block.next())
        m_lines << block.text();
    return !block.isValid();
}

void TextSnapshot::documentChanged(int position, int, int added)
{
    const int blockCount = m_document->blockCount();
    const int grown = blockCount - std::exchange(m_blockCount, blockCount);
    if (!m_running)
        return;
    const int first = m_document->findBlock(position).blockNumber();
    const int copied = int(m_lines.size());
    if (first < 0 || first >= copied)
        return; // nothing copied yet is touched: it is copied as it is now
    const QTextBlock end = m_document->findBlock(position + added);
    const int lastNow = end.isValid() ? end.blockNumber() : blockCount - 1;
    const int lastBefore = lastNow - grown;
    if (lastBefore >= copied || lastNow - first > MostLinesRecopied) {
        m_lines.resize(first); // copied again from the edit on
        return;
    }
    // Lines that came or went in between; the rest are copied again in place.
    if (grown < 0)
        m_lines.remove(first, -grown);
    else if (grown > 0)
        m_lines.insert(first, grown, QString());
    QTextBlock block = m_document->findBlockByNumber(first);
    for (int number = first; number <= lastNow; ++number, block = block.next())
        m_lines[number] = block.text();
}
