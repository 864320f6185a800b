// Cue latency (from PlayCue to the cue's first samples mixed, plus the output
// latency OpenAL reports) and the cost of one PlayCue call, on whatever device
// ALSOFT_CONF and the alsoft.conf beside this program choose.
//
//     bench_cue LABEL [--cost]

#include "BenchOpenAL.h"
#include "sound/CueClips.h"
#include "sound/SoundDevice.h"

#include <QCoreApplication>

#include <random>

using namespace Bench;

namespace {

constexpr int Plays = 200;

void measureLatency(const QString &label, ALCdevice *device, CueClips &clips)
{
    const MixingPeriod period = mixingPeriodOf(device);
    row(QStringLiteral("1"), QStringLiteral("%1: period in force").arg(label),
        QStringLiteral("%1 (%2 ms a period)").arg(period.describe(), fixed(period.periodMs(), 2)));
    row(QStringLiteral("1"), QStringLiteral("%1: device latency OpenAL reports").arg(label),
        QStringLiteral("%1 ms").arg(fixed(period.latencyMs, 2)));

    // The first play makes the clip's only voice; stopping it after each
    // measurement hands the same voice to the next play.
    clips.PlayCue(CueKey);
    const std::vector<ALuint> voices = allSources();
    if (voices.size() != 1) {
        row(QStringLiteral("1"), QStringLiteral("%1: error").arg(label), QStringLiteral("expected one voice"));
        return;
    }
    const ALuint voice = voices.front();
    alSourceStop(voice);

    MixerLateness lateness(device);
    Samples toMix, total, reported;
    int unseen = 0;
    std::mt19937 random(7);
    for (int i = 0; i < Plays; ++i) {
        // A key press lands anywhere in the mixing period.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 12000));
        const auto started = Clock::now();
        clips.PlayCue(CueKey);
        const FirstMix mix = waitForFirstMix(voice, started);
        alSourceStop(voice);
        if (!mix.seen) {
            ++unseen;
            continue;
        }
        toMix.add(mix.toMixMs);
        reported.add(mix.latencyMs);
        total.add(mix.totalMs());
    }
    lateness.stop();
    const bool ownSetting = label.startsWith(QLatin1String("own"));
    row(QStringLiteral("1"), QStringLiteral("%1: PlayCue -> first sample mixed").arg(label),
        medianAndP99(toMix, QStringLiteral("ms"), 2), ownSetting ? QStringLiteral("<= 10 ms median") : QString(),
        ownSetting ? verdict(toMix.median() <= 10.0) : Verdict::None);
    row(QStringLiteral("1"), QStringLiteral("%1: ... + device latency = cue latency").arg(label),
        medianAndP99(total, QStringLiteral("ms"), 2), ownSetting ? QStringLiteral("(<= 10 ms median)") : QString(),
        ownSetting ? verdict(total.median() <= 10.0) : Verdict::None);
    // A real device holding `periods` periods would underrun once a mix comes
    // later than all of them.
    const Samples late = lateness.lateness();
    const double margin = period.periods * period.periodMs();
    row(QStringLiteral("1"), QStringLiteral("%1: mixer behind wall clock").arg(label),
        QStringLiteral("p99 %1, max %2 ms; over %3 ms: %4 of %5 samples")
            .arg(fixed(late.percentile(99), 2), fixed(late.max(), 2), fixed(margin, 1))
            .arg(late.countAbove(margin))
            .arg(late.count()));
    if (unseen > 0 || clips.voiceCount(CueKey) != 1)
        row(QStringLiteral("1"), QStringLiteral("%1: plays never mixed within 1 s").arg(label),
            QString::number(unseen));
}

void measureCost(SoundDevice &device)
{
    constexpr int Calls = 2000;
    // A pool of 65 voices, made while all of them sound, so that the timed plays
    // below always find an idle one.
    CueClips clips(device);
    for (int i = 0; i < 65; ++i)
        clips.PlayCue(CueKey);
    const std::vector<ALuint> voices = allSources();

    for (const int sounding : {0, 8, 64}) {
        Samples cost;
        for (int i = 0; i < Calls; ++i) {
            alSourceStopv(ALsizei(voices.size()), voices.data());
            for (int v = 0; v < sounding; ++v)
                clips.PlayCue(CueKey);
            const auto before = Clock::now();
            clips.PlayCue(CueKey);
            cost.add(microseconds(Clock::now() - before));
        }
        row(QStringLiteral("2"), QStringLiteral("PlayCue with %1 voices sounding").arg(sounding),
            medianAndP99(cost, QStringLiteral("us"), 2), QStringLiteral("<= 10 us median"),
            verdict(cost.median() <= 10.0));
    }
    alSourceStopv(ALsizei(voices.size()), voices.data());

    // As a key press meets it: one call now and then, the caches cold and the
    // mixer perhaps busy.
    Samples spaced;
    for (int i = 0; i < 400; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        alSourceStopv(ALsizei(voices.size()), voices.data());
        const auto before = Clock::now();
        clips.PlayCue(CueKey);
        spaced.add(microseconds(Clock::now() - before));
    }
    row(QStringLiteral("2"), QStringLiteral("PlayCue, one call every 5 ms (0 sounding)"),
        medianAndP99(spaced, QStringLiteral("us"), 2));
    alSourceStopv(ALsizei(voices.size()), voices.data());

    // The other path: every voice sounds, so the play adds one.
    Samples adding;
    for (int round = 0; round < 30; ++round) {
        CueClips fresh(device);
        for (int i = 0; i < 64; ++i) {
            const auto before = Clock::now();
            fresh.PlayCue(CueKey);
            adding.add(microseconds(Clock::now() - before));
        }
    }
    row(QStringLiteral("2"), QStringLiteral("PlayCue adding a voice (0..63 sounding)"),
        medianAndP99(adding, QStringLiteral("us"), 2));
}

} // namespace

int main(int argc, char *argv[])
{
    // The cue clips' pause timer needs an application; no event loop runs, so
    // the device keeps mixing throughout, as it does while someone types.
    QCoreApplication application(argc, argv);
    const QString label = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("device");
    const bool withCost = argc > 2 && qstrcmp(argv[2], "--cost") == 0;

    SoundDevice device;
    if (!device.isOpen()) {
        row(QStringLiteral("1"), label, QStringLiteral("no sound device"));
        return 1;
    }
    pollFinely();
    {
        CueClips clips(device);
        measureLatency(label, device.device(), clips);
    }
    if (withCost)
        measureCost(device);
    return 0;
}
