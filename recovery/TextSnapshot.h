#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class QTextDocument;

// Copies a document's text a slice at a time between events, so that no key
// waits while a large document is copied. Edits made meanwhile are taken into
// the copy: blocks already copied that an edit touches are copied again.
class TextSnapshot : public QObject
{
    Q_OBJECT

public:
    explicit TextSnapshot(QTextDocument *document, QObject *parent = nullptr);

    // Starts a copy, or goes on with the one under way.
    void start();
    // Copies what is left at once and returns the whole text, lines separated by '\n'.
    QStringList finishNow();
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    // The text's lines, as the document holds them now.
    void finished(const QStringList &lines);

private:
    void copySlice();
    bool copyBlocks(int limit);
    void documentChanged(int position, int removed, int added);

    QTextDocument *m_document;
    QTimer m_slices;
    QStringList m_lines; // the blocks copied so far, by number
    int m_blockCount = 0;
    bool m_running = false;
};
