// What pausing the idle device saves and what resuming it costs: this
// process's processor time over an idle stretch with the device mixing
// silence and with it paused, then the cue latency of a play that has to
// resume the device beside one that finds it running.
//
//     bench_pause [IDLE_SECONDS]

#include "BenchOpenAL.h"
#include "sound/CueClips.h"
#include "sound/SoundDevice.h"

#include <QCoreApplication>

#include <random>

using namespace Bench;

namespace {

constexpr int Plays = 100;

// Processor time of every thread of this process, the mixer's included.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double idleCorePercent(int seconds)
{
    const double before = processorSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = milliseconds(Clock::now() - start) / 1000.0;
    return 100.0 * (processorSeconds() - before) / wall;
}

struct ResumeFigures
{
    Samples latency; // PlayCue -> first sample mixed, plus the device latency
    Samples call;    // the PlayCue call alone
};

// With `paused`, every play meets a paused device and resumes it.
ResumeFigures measurePlays(SoundDevice &device, CueClips &clips, ALuint voice, bool paused)
{
    ResumeFigures figures;
    std::mt19937 random(11);
    for (int i = 0; i < Plays; ++i) {
        if (paused)
            device.pause();
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 12000));
        const auto started = Clock::now();
        clips.PlayCue(CueKey);
        figures.call.add(microseconds(Clock::now() - started));
        const FirstMix mix = waitForFirstMix(voice, started);
        alSourceStop(voice);
        if (mix.seen)
            figures.latency.add(mix.totalMs());
    }
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv); // for the pause timer, which never fires here
    const int idleSeconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;

    SoundDevice device;
    if (!device.isOpen()) {
        row(QStringLiteral("9"), QStringLiteral("pause: error"), QStringLiteral("no sound device"));
        return 1;
    }
    CueClips clips(device);
    clips.PlayCue(CueKey);
    const std::vector<ALuint> voices = allSources();
    if (voices.size() != 1) {
        row(QStringLiteral("9"), QStringLiteral("pause: error"), QStringLiteral("expected one voice"));
        return 1;
    }
    const ALuint voice = voices.front();
    alSourceStop(voice);

    const double mixing = idleCorePercent(idleSeconds);
    device.pause();
    const double paused = idleCorePercent(idleSeconds);
    device.resume();
    row(QStringLiteral("9"), QStringLiteral("idle %1 s, null device never paused (mixer runs)").arg(idleSeconds),
        QStringLiteral("%1 % of a core").arg(fixed(mixing, 3)));
    row(QStringLiteral("9"), QStringLiteral("idle %1 s, null device paused").arg(idleSeconds),
        QStringLiteral("%1 % of a core").arg(fixed(paused, 3)));

    pollFinely();
    const ResumeFigures running = measurePlays(device, clips, voice, false);
    const ResumeFigures resumed = measurePlays(device, clips, voice, true);
    row(QStringLiteral("9"), QStringLiteral("cue latency, device running"),
        medianAndP99(running.latency, QStringLiteral("ms"), 2));
    row(QStringLiteral("9"), QStringLiteral("cue latency, PlayCue resumes paused device"),
        medianAndP99(resumed.latency, QStringLiteral("ms"), 2));
    row(QStringLiteral("9"), QStringLiteral("PlayCue call, device running"),
        medianAndP99(running.call, QStringLiteral("us"), 1));
    row(QStringLiteral("9"), QStringLiteral("PlayCue call that resumes the device"),
        medianAndP99(resumed.call, QStringLiteral("us"), 1));
    return 0;
}
