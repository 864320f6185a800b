// The mixer's side of a cue, with no sound server in it:
// - cue latency on the output CLATTERN_AUDIO chooses (scripts/bench: the null
//   output, which pulls 128-frame blocks in real time as a server's 128-frame
//   quantum does): from PlayCue until the output thread has mixed the first
//   block holding the cue;
// - with --cost, what one PlayCue call costs beside 0, 8 and 64 sounding voices,
//   what rendering one 128-frame quantum costs on the output's thread, and what
//   converting the clips to the mixer's 48 kHz costs at load.
//
//     bench_cue LABEL [--cost]

#include "BenchReport.h"
#include "sound/CueClips.h"
#include "sound/Mixer.h"
#include "sound/SoundDevice.h"
#include "sound/WaveClip.h"

#include <QCoreApplication>
#include <QFile>

#include <array>
#include <random>
#include <thread>

using namespace Bench;
using namespace std::chrono_literals;

namespace {

constexpr int Plays = 200;
constexpr int Quantum = 128; // frames, as the outputs ask of the servers

const char *const ClipFiles[CueCount] = {
    ":/assets/CueKey.wav",  ":/assets/CueMove.wav",  ":/assets/CueEnter.wav", ":/assets/CueErase.wav",
    ":/assets/CueOpen.wav", ":/assets/CueClose.wav", ":/assets/CueSave.wav",
};

int soundingCount(const Mixer &mixer, int clip)
{
    const std::vector<bool> sounding = mixer.soundingVoices(clip);
    return int(std::count(sounding.begin(), sounding.end(), true));
}


// Silences every voice and waits until the output has rendered that.
void silence(Mixer &mixer)
{
    mixer.stopAll();
    waitUntil([&mixer] { return !mixer.isSounding(); });
}

void measureLatency(const QString &label, SoundDevice &device, CueClips &clips)
{
    Mixer &mixer = device.mixer();
    Samples toMix;
    int unseen = 0;
    std::mt19937 random(7);
    for (int i = 0; i < Plays; ++i) {
        // A key press lands anywhere in the output's block.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 12000));
        const auto started = Clock::now();
        clips.PlayCue(CueKey);
        if (waitUntil([&] { return soundingCount(mixer, CueKey) > 0; }))
            toMix.add(milliseconds(Clock::now() - started));
        else
            ++unseen;
        silence(mixer);
    }
    row(QStringLiteral("1"), QStringLiteral("%1: PlayCue -> first block mixed (%2 output)").arg(label, device.outputName()),
        medianAndP99(toMix, QStringLiteral("ms"), 2), QStringLiteral("<= 10 ms median"),
        verdict(!toMix.isEmpty() && toMix.median() <= 10.0));
    if (unseen > 0)
        row(QStringLiteral("1"), QStringLiteral("%1: plays never mixed within 1 s").arg(label), QString::number(unseen));
}

void measureCallCost(SoundDevice &device)
{
    constexpr int Calls = 500;
    Mixer &mixer = device.mixer();
    CueClips clips(device);
    for (const int sounding : {0, 8, 64}) {
        Samples cost;
        for (int i = 0; i < Calls; ++i) {
            silence(mixer);
            for (int v = 0; v < sounding; ++v)
                clips.PlayCue(CueKey);
            waitUntil([&] { return soundingCount(mixer, CueKey) >= sounding; });
            const auto before = Clock::now();
            clips.PlayCue(CueKey);
            cost.add(microseconds(Clock::now() - before));
        }
        row(QStringLiteral("2"), QStringLiteral("PlayCue with %1 voices sounding").arg(sounding),
            medianAndP99(cost, QStringLiteral("us"), 2), QStringLiteral("<= 10 us median"),
            verdict(cost.median() <= 10.0));
    }
    silence(mixer);

    // As a key press meets it: one call now and then, the caches cold.
    Samples spaced;
    for (int i = 0; i < 400; ++i) {
        std::this_thread::sleep_for(5ms);
        silence(mixer);
        const auto before = Clock::now();
        clips.PlayCue(CueKey);
        spaced.add(microseconds(Clock::now() - before));
    }
    row(QStringLiteral("2"), QStringLiteral("PlayCue, one call every 5 ms (0 sounding)"),
        medianAndP99(spaced, QStringLiteral("us"), 2));
    silence(mixer);
}

// The clips as the program fills them, timed: each converted to 48 kHz, and the
// same bytes taken as if already at 48 kHz (read and scaled only).
void measureConversion(Mixer &mixer)
{
    std::array<WaveClip, CueCount> clips;
    QStringList rates;
    for (int cue = 0; cue < CueCount; ++cue) {
        QFile file(QString::fromLatin1(ClipFiles[cue]));
        if (file.open(QIODevice::ReadOnly))
            clips[size_t(cue)] = ReadWaveClip(file.readAll()).value_or(WaveClip{});
        const QString rate = QStringLiteral("%1 Hz").arg(clips[size_t(cue)].sampleRate);
        if (!rates.contains(rate))
            rates << rate;
    }
    Samples converting, readingOnly;
    for (int round = 0; round < 15; ++round) {
        Mixer scratch(AudioOutput::SampleRate);
        auto before = Clock::now();
        for (int cue = 0; cue < CueCount; ++cue)
            scratch.setClip(cue, clips[size_t(cue)]);
        converting.add(milliseconds(Clock::now() - before));
        before = Clock::now();
        for (int cue = 0; cue < CueCount; ++cue) {
            WaveClip asIs = clips[size_t(cue)];
            asIs.sampleRate = AudioOutput::SampleRate;
            scratch.setClip(cue, asIs);
        }
        readingOnly.add(milliseconds(Clock::now() - before));
    }
    row(QStringLiteral("2"), QStringLiteral("filling the 7 clips at load, converted from %1 to 48 kHz (libsamplerate)").arg(rates.join(QStringLiteral(", "))),
        QStringLiteral("median %1 ms (min %2, n=%3); without converting %4 ms")
            .arg(fixed(converting.median(), 2), fixed(converting.percentile(0), 2))
            .arg(converting.count())
            .arg(fixed(readingOnly.median(), 2)));
    for (int cue = 0; cue < CueCount; ++cue)
        mixer.setClip(cue, clips[size_t(cue)]);
}

// One quantum rendered as the output's thread renders it, with voices of the
// key clip sounding; they are started again before they end.
void measureRender(Mixer &mixer)
{
    constexpr int Renders = 3000;
    constexpr int RestartEvery = 100; // blocks; the key clip lasts 112
    std::array<float, Quantum * Mixer::Channels> block{}; // left and right interleaved
    for (const int sounding : {0, 8, 64}) {
        Samples cost;
        for (int i = 0; i < Renders; ++i) {
            if (i % RestartEvery == 0) {
                mixer.stopAll();
                for (int v = 0; v < sounding; ++v)
                    mixer.play(CueKey);
                mixer.render(block.data(), Quantum);
            }
            const auto before = Clock::now();
            mixer.render(block.data(), Quantum);
            cost.add(microseconds(Clock::now() - before));
        }
        const double quantumUs = 1e6 * Quantum / AudioOutput::SampleRate;
        row(QStringLiteral("2"), QStringLiteral("render of one %1-frame quantum, %2 voices sounding").arg(Quantum).arg(sounding),
            medianAndP99(cost, QStringLiteral("us"), 2)
                + QStringLiteral(" = %1 % of the quantum at p99").arg(fixed(100 * cost.percentile(99) / quantumUs, 2)));
    }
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
        measureLatency(label, device, clips);
    }
    if (withCost) {
        measureCallCost(device);
        Mixer mixer(AudioOutput::SampleRate); // no output pulls it: rendered here
        measureConversion(mixer);
        measureRender(mixer);
    }
    return 0;
}
