#pragma once

#include "BenchReport.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace Bench {

// Runs the event loop (painting included) until `when`.
inline void runUntil(Clock::time_point when)
{
    using namespace std::chrono_literals;
    do {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(200us);
    } while (Clock::now() < when);
}

} // namespace Bench
