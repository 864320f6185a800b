#pragma once

#include "documents/TextFile.h"

#include <QFutureWatcher>
#include <QObject>

// Reads and decodes a text file on a thread of Qt's pool and hands its text
// over a piece at a time on the thread that asked, so that the window stays
// live while a big file is read and can show the text as it comes. A newer
// load supersedes one still under way.
class TextFileLoader : public QObject
{
    Q_OBJECT

public:
    // How much of the file each piece of text comes from, about.
    static constexpr qsizetype PieceBytes = 1024 * 1024;

    explicit TextFileLoader(QObject *parent = nullptr);
    ~TextFileLoader() override;

    void load(const QString &path, qint64 capacity = TextCapacity);
    bool isLoading() const { return m_watcher.isRunning(); }
    // The load under way stops soon and is not reported further.
    void cancel();

signals:
    // The text after the pieces before, and how far through the file's bytes it reaches.
    void pieceRead(const QString &text, qint64 bytesTaken, qint64 fileBytes);
    // After the last piece. failure: why the file could not be read, empty
    // when it was (a failure may come after some pieces).
    void finished(const TextFormat &format, const QString &failure);

private:
    struct Step
    {
        QString text;
        qint64 bytesTaken = 0;
        qint64 fileBytes = 0;
        bool last = false;
        TextFormat format;
        QString failure;
    };
    void stepsReady(int begin, int end);

    QFutureWatcher<Step> m_watcher;
    quint64 m_loads = 0; // loads started or given up, to tell a finished one from its successor
};
