#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// What every benchmark shares: timings, their percentiles, and the rows of the
// one table that scripts/bench prints.
namespace Bench {

using Clock = std::chrono::steady_clock;

inline double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

inline double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A set of measurements; percentiles by nearest rank, so p99 of 200 is the
// second largest.
class Samples
{
public:
    void add(double value) { m_values.push_back(value); }
    bool isEmpty() const { return m_values.empty(); }
    size_t count() const { return m_values.size(); }

    double percentile(double p) const
    {
        if (m_values.empty())
            return std::nan("");
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const auto rank = size_t(std::ceil(p / 100.0 * double(sorted.size())));
        return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
    }
    double median() const { return percentile(50); }
    double max() const { return percentile(100); }
    size_t countAbove(double limit) const
    {
        return size_t(std::count_if(m_values.begin(), m_values.end(), [limit](double v) { return v > limit; }));
    }

private:
    std::vector<double> m_values;
};

enum class Verdict { None, Met, Missed };

inline Verdict verdict(bool met)
{
    return met ? Verdict::Met : Verdict::Missed;
}

// One row of the table: "ROW", figure, measurement, value, target, verdict,
// separated by tabs. scripts/bench gathers these lines from every program.
inline void row(const QString &figure, const QString &what, const QString &value,
                const QString &target = QString(), Verdict result = Verdict::None)
{
    const char *const verdicts[] = {"", "met", "MISSED"};
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\n", qPrintable(figure), qPrintable(what), qPrintable(value),
                qPrintable(target), verdicts[int(result)]);
    std::fflush(stdout);
}

inline QString fixed(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

inline QString medianAndP99(const Samples &samples, const QString &unit, int decimals = 1)
{
    return QStringLiteral("median %1, p99 %2 %3 (n=%4)")
        .arg(fixed(samples.median(), decimals), fixed(samples.percentile(99), decimals), unit)
        .arg(samples.count());
}

// Sleeps while polling end this close to when asked (not 50 us later), for this
// thread and the threads it starts afterwards: an output thread started before
// keeps the ordinary slack, as in the program.
inline void pollFinely()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

// The most memory this process has held at once.
inline double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// What this process holds in memory now.
inline double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nan("");
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : std::nan("");
}

// Polls until `done`, doing `between` each time round (running an event loop,
// say), or gives up after a second.
template<typename Done, typename Between>
bool waitUntil(Done done, Between between)
{
    const auto giveUp = Clock::now() + std::chrono::seconds(1);
    while (!done()) {
        if (Clock::now() > giveUp)
            return false;
        between();
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

template<typename Done>
bool waitUntil(Done done)
{
    return waitUntil(done, [] {});
}

} // namespace Bench
