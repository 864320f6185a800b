#pragma once

#include "editing/SearchProgress.h"
#include "editing/TextSearch.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

// A search over a copy of the text, which may run on another thread.
using SearchWork = std::function<QList<TextMatch>(SearchProgress *)>;

// Runs a search on a thread of Qt's pool, so that the window stays live while
// a long one runs: its progress can be shown, and it can be cancelled. A run
// given up (cancelled or destroyed) stops soon; its result is dropped.
class SearchRun
{
public:
    // total: the text units the search may look through, for its progress.
    SearchRun(SearchWork work, qsizetype total);
    ~SearchRun();
    SearchRun(const SearchRun &) = delete;
    SearchRun &operator=(const SearchRun &) = delete;

    // Waits at most time for the search to end; true when it has.
    bool waitFor(std::chrono::milliseconds time);
    bool hasEnded() const;
    // What it found, once it has ended.
    QList<TextMatch> matches() const;
    // How far it has come, 0 to 1000.
    int permille() const;
    void cancel();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    qsizetype m_total;
};
