#pragma once

#include "documents/TextFile.h"

#include <QFutureWatcher>
#include <QObject>

// Reads and decodes a text file on a thread of Qt's pool and hands the text
// over on the thread that asked, so that the window stays live while a big
// file is read. A newer load supersedes one still under way.
class TextFileLoader : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        DecodedText decoded;
        QString failure; // why it could not be read; empty when it was
    };

    explicit TextFileLoader(QObject *parent = nullptr);

    void load(const QString &path, qint64 capacity = TextCapacity);
    bool isLoading() const { return m_watcher.isRunning(); }
    // The load under way will not be reported (it finishes on its own).
    void cancel() { m_watcher.setFuture(QFuture<Result>()); }

signals:
    void finished(const TextFileLoader::Result &result);

private:
    QFutureWatcher<Result> m_watcher;
};
