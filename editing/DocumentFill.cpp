#include "editing/DocumentFill.h"

#include <QElapsedTimer>
#include <QTextDocument>

DocumentFill::DocumentFill(QTextDocument *document, QString text, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_text(std::move(text))
    , m_total(m_text.size())
{
    m_turns.setInterval(0);
    connect(&m_turns, &QTimer::timeout, this, &DocumentFill::fillTurn);
}

void DocumentFill::start()
{
    m_document->setUndoRedoEnabled(false);
    m_document->clear();
    m_end = QTextCursor(m_document);
    m_filled = 0;
    m_turns.start();
}

void DocumentFill::stop()
{
    m_turns.stop();
    m_document->setUndoRedoEnabled(true);
}

void DocumentFill::fillTurn()
{
    QElapsedTimer turn;
    turn.start();
    do
        addPiece();
    while (m_filled < m_total && turn.elapsed() < m_slice.count());
    const bool done = m_filled == m_total;
    if (done) {
        stop();
        m_text = QString(); // the document holds it now
    }
    emit progressed();
    if (done)
        emit finished();
}

void DocumentFill::addPiece()
{
    qsizetype end = qMin(m_filled + PieceLength, m_text.size());
    // A surrogate pair stays whole within one piece.
    if (end < m_text.size() && m_text.at(end - 1).isHighSurrogate())
        ++end;
    m_end.movePosition(QTextCursor::End);
    m_end.insertText(QStringView(m_text).sliced(m_filled, end - m_filled).toString());
    m_filled = end;
}
