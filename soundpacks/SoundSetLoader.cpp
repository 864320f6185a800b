/*
 * Runs LoadSoundPack() on the global thread pool and passes its Result through a promise to
 * m_watcher, which reports it on the loader's own thread.
 */
#include "soundpacks/SoundSetLoader.h"

#include <QPromise>
#include <QThreadPool>

SoundSetLoader::SoundSetLoader(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] {
        // A future can finish without a result, as the empty one set by cancel() does, and
        // result() must not be called on it.
        if (m_watcher.future().resultCount() > 0)
            emit finished(m_watcher.result());
    });
}

// The worker owns everything it touches: a window that closes meanwhile
// leaves it to finish on its own.
SoundSetLoader::~SoundSetLoader() = default;

void SoundSetLoader::load(const QString &id, const QString &folder, int sampleRate)
{
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    m_watcher.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, id, folder, sampleRate] {
        Result result{id, std::make_shared<SoundPack>(), {}};
        if (!LoadSoundPack(folder, sampleRate, *result.pack, result.error))
            result.pack.reset();
        promise->addResult(std::move(result));
        promise->finish();
    });
}
