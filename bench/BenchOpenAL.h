#pragma once

#include "BenchReport.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h> // with AL_ALEXT_PROTOTYPES, set for every benchmark

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <sys/prctl.h>

// OpenAL Soft's own view of its timing, through the extensions 1.19 offers:
// ALC_SOFT_device_clock (the mixed-sample clock and the output latency) and
// AL_SOFT_source_latency (a voice's offset with that latency).
namespace Bench {

inline qint64 deviceClockNs(ALCdevice *device)
{
    ALCint64SOFT value = 0;
    alcGetInteger64vSOFT(device, ALC_DEVICE_CLOCK_SOFT, 1, &value);
    return value;
}

inline double deviceLatencyMs(ALCdevice *device)
{
    ALCint64SOFT value = 0;
    alcGetInteger64vSOFT(device, ALC_DEVICE_LATENCY_SOFT, 1, &value);
    return double(value) / 1e6;
}

// The mixing period in force, as the device reports it.
struct MixingPeriod
{
    int frequency = 0;
    int samples = 0; // per period
    int periods = 0;
    double latencyMs = 0; // what OpenAL adds for the periods queued ahead

    double periodMs() const { return frequency ? 1000.0 * samples / frequency : 0; }
    QString describe() const
    {
        return QStringLiteral("%1 x %2 at %3 Hz").arg(samples).arg(periods).arg(frequency);
    }
};

inline MixingPeriod mixingPeriodOf(ALCdevice *device)
{
    MixingPeriod period;
    ALCint refresh = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &period.frequency);
    alcGetIntegerv(device, ALC_REFRESH, 1, &refresh);
    // ALC_REFRESH is whole periods a second (43 for 1024 samples at 44.1 kHz);
    // OpenAL Soft's periods are round numbers of samples, so round to 16.
    if (refresh > 0)
        period.samples = 16 * int(std::lround(double(period.frequency) / refresh / 16.0));
    period.latencyMs = deviceLatencyMs(device);
    // OpenAL Soft reports all periods but the one being played, plus a fixed
    // processing delay well under one period.
    if (period.samples > 0)
        period.periods = int(std::floor(period.latencyMs / period.periodMs())) + 1;
    return period;
}

// Polling sleeps this short only once the mixer thread exists, so that it does
// not inherit the finer timer.
inline void pollFinely()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

struct FirstMix
{
    bool seen = false;
    double toMixMs = 0;   // from `started` until the mixer has taken the voice's first samples
    double latencyMs = 0; // what the device adds after mixing
    double totalMs() const { return toMixMs + latencyMs; }
};

// Waits until the voice's offset moves past its start.
inline FirstMix waitForFirstMix(ALuint voice, Clock::time_point started)
{
    FirstMix mix;
    const auto giveUp = started + std::chrono::seconds(1);
    while (Clock::now() < giveUp) {
        ALdouble offsetAndLatency[2] = {0, 0};
        alGetSourcedvSOFT(voice, AL_SEC_OFFSET_LATENCY_SOFT, offsetAndLatency);
        if (offsetAndLatency[0] > 0) {
            mix.seen = true;
            mix.toMixMs = milliseconds(Clock::now() - started);
            mix.latencyMs = offsetAndLatency[1] * 1000.0;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return mix;
}

// How far the mixer falls behind the wall clock, sampled every millisecond on a
// thread of its own. A lateness of 0 is the best seen; the null backend mixes a
// period once it has passed, so up to one period (plus its half-period nap) is
// its normal rhythm, and a real device with `periods` periods would underrun
// once a mix is later than periods x period.
class MixerLateness
{
public:
    explicit MixerLateness(ALCdevice *device)
        : m_device(device)
    {
        m_thread = std::thread([this] { sample(); });
    }
    ~MixerLateness() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // In milliseconds; only after stop().
    Samples lateness() const
    {
        Samples result;
        if (m_lags.empty())
            return result;
        const double best = *std::min_element(m_lags.begin(), m_lags.end());
        for (double lag : m_lags)
            result.add(lag - best);
        return result;
    }

private:
    void sample()
    {
        const auto wallStart = Clock::now();
        const qint64 clockStart = deviceClockNs(m_device);
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const double wall = milliseconds(Clock::now() - wallStart);
            const double mixed = double(deviceClockNs(m_device) - clockStart) / 1e6;
            m_lags.push_back(wall - mixed);
        }
    }

    ALCdevice *m_device;
    std::atomic<bool> m_stop{false};
    std::vector<double> m_lags;
    std::thread m_thread;
};

// Every source of the current context, in creation order (OpenAL Soft numbers
// them densely from 1). Benchmarks that make no sources of their own find the
// cue clips' voices this way.
inline std::vector<ALuint> allSources()
{
    std::vector<ALuint> sources;
    for (ALuint id = 1; id <= 2048; ++id) {
        if (alIsSource(id))
            sources.push_back(id);
    }
    return sources;
}

} // namespace Bench
