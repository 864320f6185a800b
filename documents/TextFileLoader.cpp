#include "documents/TextFileLoader.h"

#include "Failure.h"

#include <QPromise>
#include <QThreadPool>

TextFileLoader::TextFileLoader(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Step>::resultsReadyAt, this, &TextFileLoader::stepsReady);
}

TextFileLoader::~TextFileLoader()
{
    cancel();
}

void TextFileLoader::cancel()
{
    m_watcher.future().cancel();
    m_watcher.setFuture(QFuture<Step>());
    ++m_loads;
}

void TextFileLoader::load(const QString &path, qint64 capacity)
{
    cancel();
    auto promise = std::make_shared<QPromise<Step>>();
    promise->start();
    m_watcher.setFuture(promise->future());
    // The worker owns what it touches: a loader given up leaves it to finish.
    QThreadPool::globalInstance()->start([promise, path, capacity] {
        Step last;
        last.last = true;
        try {
            const QByteArray bytes = ReadTextFile(path, capacity);
            last.format = DecodeTextInPieces(bytes, PieceBytes, [&](QString text, qsizetype bytesTaken) {
                Step piece;
                piece.text = std::move(text);
                piece.bytesTaken = bytesTaken;
                piece.fileBytes = bytes.size();
                return promise->addResult(std::move(piece)) && !promise->isCanceled();
            });
        } catch (const Failure &failure) {
            last.failure = failure.message();
        } catch (const std::exception &error) {
            // As a handler's failure would be shown; nothing escapes the pool's thread.
            last.failure = QString::fromLocal8Bit(error.what());
        }
        promise->addResult(std::move(last));
        promise->finish();
    });
}

void TextFileLoader::stepsReady(int begin, int end)
{
    // A slot may cancel this load or start another: read before acting.
    const QFuture<Step> future = m_watcher.future();
    const quint64 load = m_loads;
    for (int index = begin; index < end && load == m_loads; ++index) {
        const Step step = future.resultAt(index);
        if (step.last) {
            cancel(); // over: the text is handed over, not kept twice
            emit finished(step.format, step.failure);
            return;
        }
        emit pieceRead(step.text, step.bytesTaken, step.fileBytes);
    }
}
