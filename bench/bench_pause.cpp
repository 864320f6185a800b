// What pausing the idle output saves and what resuming it costs: this
// process's processor time over an idle stretch with the output mixing
// silence and with it paused, then the cue latency of a play that has to
// resume the output beside one that finds it running. The output is the one
// CLATTERN_AUDIO chooses (scripts/bench: null, 128-frame blocks in real time).
//
//     bench_pause [IDLE_SECONDS]

#include "BenchReport.h"
#include "sound/CueClips.h"
#include "sound/SoundDevice.h"

#include <QCoreApplication>

#include <random>
#include <thread>

using namespace Bench;
using namespace std::chrono_literals;

namespace {

constexpr int Plays = 100;

// Processor time of every thread of this process, the output's included.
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

bool keySounding(const Mixer &mixer)
{
    const std::vector<bool> sounding = mixer.soundingVoices(CueKey);
    return std::find(sounding.begin(), sounding.end(), true) != sounding.end();
}

// The idle pause is a timer of the event loop: it runs while a measure waits.
const auto runEvents = [] { QCoreApplication::processEvents(); };

struct ResumeFigures
{
    Samples latency; // PlayCue -> first block holding the cue mixed
    Samples call;    // the PlayCue call alone
};

// With `paused`, every play meets an output that the cue clips' own idle pause
// has paused, and resumes it.
ResumeFigures measurePlays(SoundDevice &device, CueClips &clips, bool paused)
{
    ResumeFigures figures;
    Mixer &mixer = device.mixer();
    clips.setPauseAfter(paused ? 10 : 60000);
    std::mt19937 random(11);
    for (int i = 0; i < Plays; ++i) {
        if (paused)
            waitUntil([&device] { return device.isPaused(); }, runEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 12000));
        const auto started = Clock::now();
        clips.PlayCue(CueKey);
        figures.call.add(microseconds(Clock::now() - started));
        if (waitUntil([&mixer] { return keySounding(mixer); }, runEvents))
            figures.latency.add(milliseconds(Clock::now() - started));
        mixer.stopAll();
        waitUntil([&mixer] { return !mixer.isSounding(); }, runEvents);
    }
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int idleSeconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;

    SoundDevice device;
    if (!device.isOpen()) {
        row(QStringLiteral("9"), QStringLiteral("pause: error"), QStringLiteral("no sound device"));
        return 1;
    }
    CueClips clips(device);
    const QString output = QString::fromLatin1(device.outputName());

    const double mixing = idleCorePercent(idleSeconds);
    device.pause();
    const double paused = idleCorePercent(idleSeconds);
    device.resume();
    row(QStringLiteral("9"), QStringLiteral("idle %1 s, %2 output never paused (mixer runs)").arg(idleSeconds).arg(output),
        QStringLiteral("%1 % of a core").arg(fixed(mixing, 3)));
    row(QStringLiteral("9"), QStringLiteral("idle %1 s, %2 output paused").arg(idleSeconds).arg(output),
        QStringLiteral("%1 % of a core").arg(fixed(paused, 3)));

    pollFinely();
    const ResumeFigures running = measurePlays(device, clips, false);
    const ResumeFigures resumed = measurePlays(device, clips, true);
    row(QStringLiteral("9"), QStringLiteral("cue latency to the first block mixed, output running"),
        medianAndP99(running.latency, QStringLiteral("ms"), 2));
    row(QStringLiteral("9"), QStringLiteral("cue latency to the first block mixed, PlayCue resumes the paused output"),
        medianAndP99(resumed.latency, QStringLiteral("ms"), 2));
    row(QStringLiteral("9"), QStringLiteral("PlayCue call, output running"),
        medianAndP99(running.call, QStringLiteral("us"), 1));
    row(QStringLiteral("9"), QStringLiteral("PlayCue call that resumes the output"),
        medianAndP99(resumed.call, QStringLiteral("us"), 1));
    return 0;
}
