#pragma once

#include "soundpacks/SoundPack.h"

#include <QFutureWatcher>
#include <QObject>
#include <memory>

// Reads and decodes a chosen pack on a worker thread and hands it over on the
// thread that asked, so that the event loop never waits for the decoding. A
// newer load supersedes one still under way.
class SoundSetLoader : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        QString id;
        std::shared_ptr<SoundPack> pack; // null on failure
        PackError error;
    };

    explicit SoundSetLoader(QObject *parent = nullptr);
    ~SoundSetLoader() override;

    void load(const QString &id, const QString &folder, int sampleRate);
    bool isLoading() const { return m_watcher.isRunning(); }
    // The load under way will not be reported (it finishes on its own).
    void cancel() { m_watcher.setFuture(QFuture<Result>()); }

signals:
    void finished(const SoundSetLoader::Result &result);

private:
    QFutureWatcher<Result> m_watcher;
};
