/*
 * The run and a pool thread share one reference-counted state. The thread stores its result and
 * sets hasEnded under the mutex, then wakes the waiters; progress and the stop switch are atomics
 * used without the lock. Destroying the run asks for a stop but does not wait for it.
 */
#include "editing/SearchRun.h"

#include <QThreadPool>

#include <condition_variable>
#include <mutex>

// Kept by the thread as long as it runs, which may be after the run is given up.
struct SearchRun::Shared
{
    SearchProgress progress;
    mutable std::mutex mutex;
    std::condition_variable ended;
    bool hasEnded = false;
    QList<TextMatch> matches;
};

SearchRun::SearchRun(SearchWork work, qsizetype total)
    : m_shared(std::make_shared<Shared>())
    , m_total(total)
{
    QThreadPool::globalInstance()->start([shared = m_shared, work = std::move(work)] {
        // Searches without the lock, so that hasEnded and waitFor are not held up meanwhile.
        QList<TextMatch> matches = work(&shared->progress);
        const std::lock_guard lock(shared->mutex);
        shared->matches = std::move(matches);
        shared->hasEnded = true;
        shared->ended.notify_all();
    });
}

SearchRun::~SearchRun()
{
    cancel();
}

bool SearchRun::waitFor(std::chrono::milliseconds time)
{
    std::unique_lock lock(m_shared->mutex);
    // The condition covers a search that ended before the wait began, and wakeups without cause.
    return m_shared->ended.wait_for(lock, time, [this] { return m_shared->hasEnded; });
}

bool SearchRun::hasEnded() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->hasEnded;
}

QList<TextMatch> SearchRun::matches() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->matches;
}

int SearchRun::permille() const
{
    if (m_total <= 0)
        return 0;
    // A search that wraps around can look through some text twice and pass the total, hence the
    // cap.
    return int(qMin<qsizetype>(1000, m_shared->progress.scanned() * 1000 / m_total));
}

void SearchRun::cancel()
{
    m_shared->progress.cancel();
}
