#pragma once

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <QTimer>

#include <chrono>

class QTextDocument;

// Puts a long text into a document a piece at a time, from the event loop,
// each turn taking about slice, so that the window stays live and shows the
// text as it arrives. The document is emptied first; its undo history goes,
// as it does when a text is set at once.
class DocumentFill : public QObject
{
    Q_OBJECT

public:
    // Short enough that keys and paints between the turns are not held up.
    static constexpr std::chrono::milliseconds DefaultSlice{30};
    // Small enough that one piece never takes much of a turn.
    static constexpr qsizetype PieceLength = 64 * 1024;

    DocumentFill(QTextDocument *document, QString text, QObject *parent = nullptr);

    void setSlice(std::chrono::milliseconds slice) { m_slice = slice; }
    void start();
    // No more pieces: the document keeps what it has been given.
    void stop();

    bool isFilling() const { return m_turns.isActive(); }
    qsizetype filled() const { return m_filled; }
    qsizetype total() const { return m_total; }

signals:
    // After each turn, the last one included.
    void progressed();
    void finished();

private:
    void fillTurn();
    void addPiece();

    QTextDocument *m_document;
    QString m_text;
    QTextCursor m_end;
    qsizetype m_total;
    qsizetype m_filled = 0;
    std::chrono::milliseconds m_slice = DefaultSlice;
    QTimer m_turns;
};
