#include "documents/TextFileLoader.h"

#include "Failure.h"

#include <QPromise>
#include <QThreadPool>

TextFileLoader::TextFileLoader(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] {
        if (m_watcher.future().resultCount() > 0)
            emit finished(m_watcher.result());
    });
}

void TextFileLoader::load(const QString &path, qint64 capacity)
{
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    m_watcher.setFuture(promise->future());
    // The worker owns what it touches: a loader given up leaves it to finish.
    QThreadPool::globalInstance()->start([promise, path, capacity] {
        Result result;
        try {
            result.decoded = LoadTextFile(path, capacity);
        } catch (const Failure &failure) {
            result.failure = failure.message();
        } catch (const std::exception &error) {
            // As a handler's failure would be shown; nothing escapes the pool's thread.
            result.failure = QString::fromLocal8Bit(error.what());
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
}
