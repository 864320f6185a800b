#pragma once

#include <QtGlobal>

#include <atomic>

// How far a search running on another thread has come, and its stop switch.
// The search adds the text units it has looked through; the window reads them.
class SearchProgress
{
public:
    void passed(qsizetype units) { m_scanned.fetch_add(units, std::memory_order_relaxed); }
    qsizetype scanned() const { return m_scanned.load(std::memory_order_relaxed); }

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<qsizetype> m_scanned{0};
    std::atomic<bool> m_cancelled{false};
};
