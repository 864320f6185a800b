#pragma once

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <deque>

class QTextDocument;

// Puts a long text into a document a piece at a time, from the event loop,
// each turn taking about slice, so that the window stays live and shows the
// text as it arrives. The text may itself come in parts, while it is read.
// The document is emptied first; its undo history goes, as it does when a
// text is set at once.
class DocumentFill : public QObject
{
    Q_OBJECT

public:
    // Short enough that keys and paints between the turns are not held up.
    static constexpr std::chrono::milliseconds DefaultSlice{20};
    // Small enough that one piece never takes much of a turn, save a piece
    // that is one long line.
    static constexpr qsizetype PieceLength = 64 * 1024;

    explicit DocumentFill(QTextDocument *document, QObject *parent = nullptr);

    void setSlice(std::chrono::milliseconds slice) { m_slice = slice; }
    // Empties the document, ready for the text.
    void start();
    // More of the text, after what was given before.
    void append(const QString &text);
    // No more text comes: finished once all of it is in.
    void close();
    // No more pieces: the document keeps what it has been given.
    void stop();

    // Characters put in, and given so far.
    qsizetype filled() const { return m_filled; }
    qsizetype given() const { return m_given; }

signals:
    // After each turn.
    void progressed();
    void finished();

private:
    void fillTurn();
    bool addPiece();

    QTextDocument *m_document;
    std::deque<QString> m_waiting;
    qsizetype m_offset = 0; // into the first waiting part
    QTextCursor m_end;
    qsizetype m_given = 0;
    qsizetype m_filled = 0;
    bool m_started = false;
    bool m_closed = false;
    std::chrono::milliseconds m_slice = DefaultSlice;
    QTimer m_turns;
};
