#include "editing/DocumentFill.h"

#include <QElapsedTimer>
#include <QTextDocument>

DocumentFill::DocumentFill(QTextDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
    m_turns.setInterval(0);
    connect(&m_turns, &QTimer::timeout, this, &DocumentFill::fillTurn);
}

void DocumentFill::start()
{
    m_document->setUndoRedoEnabled(false);
    m_document->clear();
    m_end = QTextCursor(m_document);
    m_started = true;
    m_turns.start();
}

void DocumentFill::append(const QString &text)
{
    if (text.isEmpty())
        return;
    m_waiting.push_back(text);
    m_given += text.size();
    if (m_started)
        m_turns.start();
}

void DocumentFill::close()
{
    m_closed = true;
    if (m_started)
        m_turns.start();
}

void DocumentFill::stop()
{
    m_turns.stop();
    m_started = false;
    m_waiting.clear();
    m_document->setUndoRedoEnabled(true);
}

void DocumentFill::fillTurn()
{
    QElapsedTimer turn;
    turn.start();
    bool waitsForMore = false;
    // The document tells of a turn's pieces once: the text area, told of each,
    // would lay out its last screenful of lines again for every piece.
    m_end.beginEditBlock();
    while (!m_waiting.empty() && !waitsForMore) {
        waitsForMore = !addPiece();
        if (turn.elapsed() >= m_slice.count())
            break;
    }
    m_end.endEditBlock();
    if (!m_waiting.empty() && !waitsForMore) {
        emit progressed();
        return;
    }
    if (!m_closed) {
        m_turns.stop(); // until more comes
        emit progressed();
        return;
    }
    stop();
    emit progressed();
    emit finished();
}

// A piece ends at a line's end: a line put in by parts would be laid out and
// counted again for each part. False when the line goes on in text not yet given.
bool DocumentFill::addPiece()
{
    QString &part = m_waiting.front();
    qsizetype end = qMin(m_offset + PieceLength, part.size());
    const qsizetype lastLineEnd = part.lastIndexOf(u'\n', end - 1);
    if (lastLineEnd >= m_offset) {
        end = lastLineEnd + 1;
    } else if (const qsizetype lineEnd = part.indexOf(u'\n', end); lineEnd >= 0) {
        end = lineEnd + 1; // a long line, whole
    } else if (m_waiting.size() > 1) {
        part = part.sliced(m_offset) + m_waiting[1]; // the line goes on in the next part
        m_waiting.erase(m_waiting.begin() + 1);
        m_offset = 0;
        return true;
    } else if (!m_closed) {
        return false;
    } else {
        end = part.size(); // the last line, without a line break
    }
    m_end.movePosition(QTextCursor::End);
    m_end.insertText(QStringView(part).sliced(m_offset, end - m_offset).toString());
    m_filled += end - m_offset;
    m_offset = end;
    if (m_offset == part.size()) {
        m_waiting.pop_front();
        m_offset = 0;
    }
    return true;
}
