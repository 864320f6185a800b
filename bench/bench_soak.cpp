// A long soak of the cue player: many cues at typing rates, random cues and
// overlaps, mixed in real time into the null output (unless CLATTERN_AUDIO
// says otherwise). Reports whether each clip's voices stay within the largest
// overlap of its plays and all of them within the mixer's limit, whether memory
// stays flat, and whether the output stayed connected.
//
//     bench_soak [--cues N] [--rate R] [--seed S]
//
// R compresses the typing schedule R times (the clips still play in real time,
// so overlaps grow R-fold); --rate 1 is real typing, about 5 hours for 100,000
// cues. The default, 100, takes about four minutes.

#include "BenchReport.h"
#include "sound/CueClips.h"
#include "sound/SoundDevice.h"
#include "sound/WaveClip.h"

#include <QCoreApplication>
#include <QFile>

#include <array>
#include <deque>
#include <random>
#include <thread>

#include <unistd.h>

using namespace Bench;

namespace {

const char *const ClipFiles[CueCount] = {
    ":/assets/CueKey.wav",  ":/assets/CueMove.wav",  ":/assets/CueEnter.wav", ":/assets/CueErase.wav",
    ":/assets/CueOpen.wav", ":/assets/CueClose.wav", ":/assets/CueSave.wav",
};

// A voice is reused once the mixer has played its clip through; with blocks
// of a few milliseconds and a busy machine that comes a little after the clip's
// nominal end.
constexpr double EndSlackMs = 25;

// Idle time before the device pauses, on the compressed clock; and the least
// a pause to think lasts, long enough for every clip to end and the device to pause.
constexpr int PauseAfterMs = 50;
constexpr double ThinkingAtLeastMs = 1200;

struct Options
{
    int cues = 100000;
    double rate = 100;
    unsigned seed = 1;
};

Options parse(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (name == u"--cues")
            options.cues = std::max(1, value.toInt());
        else if (name == u"--rate")
            options.rate = std::max(0.01, value.toDouble());
        else if (name == u"--seed")
            options.seed = value.toUInt();
    }
    return options;
}

struct Play
{
    double atMs; // since the start of the soak, after compression
    int cue;
};

// Typing as people do it: mostly letters, some caret moves, erasing and Enter,
// now and then a file command; gaps of about a sixth of a second, some key
// rollover, and now and then a pause to think.
std::vector<Play> typingSchedule(const Options &options)
{
    std::mt19937 random(options.seed);
    std::discrete_distribution<int> whichCue({75, 10, 5, 8, 0.7, 0.6, 0.7});
    std::exponential_distribution<double> gap(1.0 / 110.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Play> plays;
    plays.reserve(size_t(options.cues));
    double at = 0;
    for (int i = 0; i < options.cues; ++i) {
        const double kind = unit(random);
        if (kind < 0.0005) {
            // Thinking: never compressed below the longest clip and the idle
            // pause, so the device pauses and resumes as it does in real use.
            at += std::max((1000 + 7000 * unit(random)) / options.rate, ThinkingAtLeastMs);
        } else if (kind < 0.03) {
            at += (15 + 25 * unit(random)) / options.rate; // rollover: the next key before this one is up
        } else {
            at += (40 + gap(random)) / options.rate;
        }
        plays.push_back({at, whichCue(random)});
    }
    return plays;
}

std::array<double, CueCount> clipLengthsMs()
{
    std::array<double, CueCount> lengths{};
    for (int cue = 0; cue < CueCount; ++cue) {
        QFile file(QString::fromLatin1(ClipFiles[cue]));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<WaveClip> clip = ReadWaveClip(file.readAll()); clip && clip->sampleRate > 0)
            lengths[size_t(cue)] = 1000.0 * clip->sampleCount() / clip->sampleRate;
    }
    return lengths;
}

// The most plays of each clip sounding at once, each lasting its clip's length
// plus the slack.
std::array<int, CueCount> largestOverlaps(const std::vector<Play> &plays, const std::array<double, CueCount> &lengthsMs)
{
    std::array<int, CueCount> largest{};
    std::array<std::deque<double>, CueCount> sounding; // end times, in start order
    for (const Play &play : plays) {
        std::deque<double> &ends = sounding[size_t(play.cue)];
        while (!ends.empty() && ends.front() <= play.atMs)
            ends.pop_front();
        ends.push_back(play.atMs + lengthsMs[size_t(play.cue)] + EndSlackMs);
        largest[size_t(play.cue)] = std::max(largest[size_t(play.cue)], int(ends.size()));
    }
    return largest;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("CLATTERN_AUDIO"))
        qputenv("CLATTERN_AUDIO", "null");
    QCoreApplication application(argc, argv);
    const Options options = parse(application.arguments());
    const QString figure = QStringLiteral("soak");

    SoundDevice device;
    if (!device.isOpen()) {
        row(figure, QStringLiteral("error"), QStringLiteral("no sound device"));
        return 1;
    }
    CueClips clips(device);
    clips.setPauseAfter(std::max(PauseAfterMs, int(5000 / options.rate)));

    const std::vector<Play> plays = typingSchedule(options);
    const std::array<double, CueCount> lengths = clipLengthsMs();
    const std::array<int, CueCount> bounds = largestOverlaps(plays, lengths);

    row(figure, QStringLiteral("cues, time compression"),
        QStringLiteral("%1 cues, %2x (%3 s of typing in %4 s)")
            .arg(options.cues)
            .arg(options.rate)
            .arg(fixed(plays.back().atMs * options.rate / 1000.0, 0), fixed(plays.back().atMs / 1000.0, 0)));

    int pauses = 0;
    bool disconnected = false;
    bool wasPaused = device.isPaused();
    double rssAtWarmUp = 0;
    const int warmUp = options.cues / 10;
    const auto start = Clock::now();
    for (size_t i = 0; i < plays.size(); ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(qint64(plays[i].atMs * 1000.0)));
        application.processEvents(); // the idle pause
        if (device.isPaused() && !wasPaused)
            ++pauses;
        clips.PlayCue(plays[i].cue);
        wasPaused = device.isPaused();
        disconnected = disconnected || !device.isConnected();
        if (int(i) + 1 == warmUp)
            rssAtWarmUp = residentMiB();
    }
    const double elapsedS = milliseconds(Clock::now() - start) / 1000.0;
    const double rssAtEnd = residentMiB();

    int allVoices = 0;
    for (int cue = 0; cue < CueCount; ++cue) {
        const int voices = clips.voiceCount(cue);
        allVoices += voices;
        row(figure, QStringLiteral("cue %1 (%2 ms): voices").arg(cue).arg(fixed(lengths[size_t(cue)], 0)),
            QString::number(voices), QStringLiteral("<= %1, the largest overlap").arg(bounds[size_t(cue)]),
            verdict(voices <= bounds[size_t(cue)]));
    }
    // Beyond the limit a play is skipped: the compressed schedule overlaps 100
    // times as many cues as typing does.
    row(figure, QStringLiteral("voices of all clips"), QString::number(allVoices),
        QStringLiteral("<= %1, the mixer's limit").arg(Mixer::MaxVoices), verdict(allVoices <= Mixer::MaxVoices));
    row(figure, QStringLiteral("idle pauses"), QString::number(pauses));
    row(figure, QStringLiteral("%1 output lost during the soak").arg(QString::fromLatin1(device.outputName())),
        disconnected ? QStringLiteral("yes") : QStringLiteral("no"), QStringLiteral("no"), verdict(!disconnected));
    const double growth = rssAtEnd - rssAtWarmUp;
    row(figure, QStringLiteral("resident memory after %1 cues -> at the end").arg(warmUp),
        QStringLiteral("%1 -> %2 MiB (%3%4 MiB)")
            .arg(fixed(rssAtWarmUp), fixed(rssAtEnd), growth >= 0 ? QStringLiteral("+") : QString(), fixed(growth, 2)),
        QStringLiteral("<= +1 MiB"), verdict(growth <= 1.0));
    row(figure, QStringLiteral("wall time"), QStringLiteral("%1 s").arg(fixed(elapsedS)));
    return 0;
}
