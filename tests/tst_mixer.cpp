#include "MixFile.h"
#include "sound/AdaptiveLatency.h"
#include "sound/Mixer.h"
#include "sound/WaveClip.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>

// Every allocation and release of the test program, counted on the thread
// that armed the count: the output's thread must render without either (an
// allocation there can wait on the allocator's lock or on the system).
namespace {
thread_local bool countingAllocations = false;
thread_local int allocations = 0;
} // namespace

void *operator new(std::size_t size)
{
    if (countingAllocations)
        ++allocations;
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// The pair is malloc and free by design; GCC cannot tell that operator new
// above is its own and warns where the allocation is inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void *memory) noexcept
{
    if (countingAllocations && memory)
        ++allocations;
    std::free(memory);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void operator delete(void *memory, std::size_t) noexcept
{
    operator delete(memory);
}

// The mixer rendered offline, with no device: what a test hears is exactly
// what an output would have been given.
class MixerTest : public QObject
{
    Q_OBJECT

private slots:
    void mixIsTheSumOfThePlays_data();
    void mixIsTheSumOfThePlays();
    void voicesAreReusedInCreationOrder_data();
    void voicesAreReusedInCreationOrder();
    void clipsAreConvertedToTheMixersRate_data();
    void clipsAreConvertedToTheMixersRate();
    void playsBeyondTheVoiceBoundAreSkipped();
    void unusableClipsStaySilent();
    void defaultSetRendersAsBefore();
    void stereoSoundsKeepTheirSidesMonoOnesAreCentred();
    void soundsPlayAtTheirRate_data();
    void soundsPlayAtTheirRate();
    void replacedBanksGoOnceSilent();
    void renderingNeitherAllocatesNorFrees();
    void bufferGrowsAfterGapsAndShrinksWhenQuiet_data();
    void bufferGrowsAfterGapsAndShrinksWhenQuiet();

private:
    static WaveClip clip(int cue);
    static void loadAll(Mixer &mixer);
    // The left channel; each right sample must equal its left one (every clip is mono).
    static std::vector<float> render(Mixer &mixer, int frames);
    // Both channels, interleaved.
    static std::vector<float> renderStereo(Mixer &mixer, int frames);
};

WaveClip MixerTest::clip(int cue)
{
    static const char *const names[CueCount] = {"CueKey", "CueMove", "CueEnter", "CueErase",
                                                "CueOpen", "CueClose", "CueSave"};
    QFile file(QStringLiteral(":/assets/%1.wav").arg(QLatin1String(names[cue])));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("clip %s missing", names[cue]);
    return ReadWaveClip(file.readAll()).value();
}

void MixerTest::loadAll(Mixer &mixer)
{
    for (int cue = 0; cue < CueCount; ++cue)
        QVERIFY(mixer.setClip(cue, clip(cue)));
}

std::vector<float> MixerTest::renderStereo(Mixer &mixer, int frames)
{
    std::vector<float> out(std::size_t(frames) * Mixer::Channels, 99.0f);
    mixer.render(out.data(), frames);
    return out;
}

std::vector<float> MixerTest::render(Mixer &mixer, int frames)
{
    const std::vector<float> stereo = renderStereo(mixer, frames);
    std::vector<float> left(static_cast<std::size_t>(frames));
    for (std::size_t f = 0; f < left.size(); ++f) {
        left[f] = stereo[2 * f];
        if (stereo[2 * f + 1] != left[f])
            qFatal("frame %zu: right %f, left %f", f, double(stereo[2 * f + 1]), double(left[f]));
    }
    return left;
}

// Plays: a cue letter (k key, e enter, x erase, c close) or s (stop all) and
// the frame at which it is asked for.
void MixerTest::mixIsTheSumOfThePlays_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("plays");
    QTest::addColumn<float>("volume");
    QTest::newRow("one key") << 48000 << "k0" << 1.0f;
    QTest::newRow("keys layer") << 48000 << "k0 k300 k301 k4000" << 1.0f;
    QTest::newRow("different cues") << 48000 << "k0 e128 x129 c2000" << 1.0f;
    QTest::newRow("volume") << 48000 << "k0 e700" << 0.4f;
    QTest::newRow("volume zero") << 48000 << "k0" << 0.0f;
    QTest::newRow("a loud sum held at full scale") << 48000 << "c0 c0 c0 c0 c0 c0 c0 c0 c0 c0 c0 c0" << 1.0f;
    QTest::newRow("stopped") << 48000 << "k0 c10 s900" << 1.0f;
    QTest::newRow("22,050 Hz clips at their own rate") << 22050 << "e0 x5 e40" << 1.0f;
    QTest::newRow("44,100 Hz clips at their own rate") << 44100 << "k0 k1 c17" << 0.7f;
}

void MixerTest::mixIsTheSumOfThePlays()
{
    QFETCH(int, rate);
    QFETCH(QString, plays);
    QFETCH(float, volume);
    const std::map<QChar, int> cues{{u'k', CueKey}, {u'e', CueEnter}, {u'x', CueErase}, {u'c', CueClose}};

    // Each clip alone, as the mixer itself converts it.
    std::map<int, std::vector<float>> alone;
    for (const auto &[letter, cue] : cues) {
        Mixer single(rate);
        loadAll(single);
        single.play(cue);
        std::vector<float> samples = render(single, rate * 3);
        while (!samples.empty() && samples.back() == 0.0f)
            samples.pop_back();
        alone[cue] = samples;
    }

    const int frames = rate * 3;
    std::vector<double> sum(std::size_t(frames), 0.0);
    int stopAt = frames;
    for (const QString &play : plays.split(u' '))
        if (play[0] == u's')
            stopAt = play.mid(1).toInt();
    Mixer mixer(rate);
    loadAll(mixer);
    mixer.setVolume(volume);
    std::vector<float> mix;
    for (const QString &play : plays.split(u' ')) {
        const int at = play.mid(1).toInt();
        if (at > int(mix.size())) {
            const std::vector<float> block = render(mixer, at - int(mix.size()));
            mix.insert(mix.end(), block.begin(), block.end());
        }
        if (play[0] == u's') {
            mixer.stopAll();
            continue;
        }
        mixer.play(cues.at(play[0]));
        const std::vector<float> &samples = alone.at(cues.at(play[0]));
        for (std::size_t i = 0; i < samples.size() && at + i < std::size_t(stopAt); ++i)
            sum[at + i] += samples[i];
    }
    const std::vector<float> rest = render(mixer, frames - int(mix.size()));
    mix.insert(mix.end(), rest.begin(), rest.end());

    for (int i = 0; i < frames; ++i) {
        const double expected = std::clamp(volume * sum[std::size_t(i)], -1.0, 1.0);
        if (std::abs(mix[std::size_t(i)] - expected) > 1e-5)
            QFAIL(qPrintable(QStringLiteral("frame %1: %2, expected %3").arg(i).arg(mix[std::size_t(i)]).arg(expected)));
    }
    QVERIFY(!mixer.isSounding());
}

// Steps: 'p' plays the short erase cue, 'w' renders until every voice is idle.
void MixerTest::voicesAreReusedInCreationOrder_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("sounding"); // one digit per voice after the steps
    QTest::newRow("one play") << "p" << "1";
    QTest::newRow("overlapping plays layer") << "ppp" << "111";
    QTest::newRow("idle voice reused") << "pwp" << "1";
    QTest::newRow("first idle voice first") << "ppwp" << "10";
    QTest::newRow("all busy again adds one") << "ppwppp" << "111";
}

void MixerTest::voicesAreReusedInCreationOrder()
{
    QFETCH(QString, steps);
    QFETCH(QString, sounding);
    Mixer mixer(48000);
    loadAll(mixer);
    for (QChar step : steps) {
        if (step == u'p') {
            mixer.play(CueErase);
            render(mixer, 64);
        } else {
            while (mixer.isSounding())
                render(mixer, 512);
        }
    }
    QString actual;
    for (bool voice : mixer.soundingVoices(CueErase))
        actual += voice ? u'1' : u'0';
    QCOMPARE(actual, sounding);
}

// A clip at another rate keeps its length in time and its shape.
void MixerTest::clipsAreConvertedToTheMixersRate_data()
{
    QTest::addColumn<int>("cue");
    QTest::addColumn<int>("rate");
    QTest::newRow("22,050 Hz to 48,000 Hz") << int(CueEnter) << 48000;
    QTest::newRow("44,100 Hz to 48,000 Hz") << int(CueKey) << 48000;
    QTest::newRow("44,100 Hz to 22,050 Hz") << int(CueClose) << 22050;
}

void MixerTest::clipsAreConvertedToTheMixersRate()
{
    QFETCH(int, cue);
    QFETCH(int, rate);
    const WaveClip original = clip(cue);
    Mixer mixer(rate);
    QVERIFY(mixer.setClip(cue, original));
    mixer.play(cue);
    std::vector<float> converted;
    while (mixer.isSounding()) {
        const std::vector<float> block = render(mixer, 256);
        converted.insert(converted.end(), block.begin(), block.end());
    }
    const double expectedLength = double(original.sampleCount()) * rate / original.sampleRate;
    QVERIFY2(std::abs(double(converted.size()) - expectedLength) <= 256 + 2, qPrintable(QString::number(converted.size())));

    // Against the original read at the new rate by linear interpolation: the
    // same sound, whatever the converter's filter.
    const std::vector<float> expected = MixFile::clipSamples(cue, rate);
    double product = 0, energyA = 0, energyB = 0;
    for (std::size_t i = 0; i < std::min(converted.size(), expected.size()); ++i) {
        product += double(expected[i]) * converted[i];
        energyA += double(expected[i]) * expected[i];
        energyB += double(converted[i]) * converted[i];
    }
    const double correlation = product / std::sqrt(energyA * energyB);
    QVERIFY2(correlation > 0.98, qPrintable(QString::number(correlation)));
}

void MixerTest::playsBeyondTheVoiceBoundAreSkipped()
{
    Mixer mixer(48000);
    loadAll(mixer);
    for (int i = 0; i < Mixer::MaxVoices + 10; ++i) {
        mixer.play(i % 2 ? CueKey : CueClose);
        render(mixer, 16);
    }
    QCOMPARE(mixer.voiceCount(CueKey) + mixer.voiceCount(CueClose), Mixer::MaxVoices);
    const std::vector<float> block = render(mixer, 256);
    QVERIFY(std::ranges::all_of(block, [](float s) { return s >= -1.0f && s <= 1.0f; }));
}

void MixerTest::unusableClipsStaySilent()
{
    Mixer mixer(48000);
    QVERIFY(!mixer.setClip(CueKey, WaveClip{}));
    QVERIFY(!mixer.hasClip(CueKey));
    QVERIFY(!mixer.setClip(CueCount, clip(CueKey)));
    mixer.play(CueKey);
    mixer.play(-1);
    mixer.play(CueCount);
    const std::vector<float> block = render(mixer, 1024);
    QVERIFY(std::ranges::all_of(block, [](float s) { return s == 0.0f; }));
    QCOMPARE(mixer.voiceCount(CueKey), 0);
}

// The seven cues layered, stopped and held at full scale, rendered in odd-sized
// blocks: each channel must be, bit for bit, the mono mix the mixer gave before
// it carried two channels (its SHA-256, taken then).
void MixerTest::defaultSetRendersAsBefore()
{
    const QByteArray before = "50f411c7c9c25c0f6877de993436a2ad42dda6d87664c9f2bced4fd11f4b48b9";
    Mixer mixer(48000);
    loadAll(mixer);
    mixer.setVolume(0.7f);
    const int plays[][2] = {{0, CueKey},       {300, CueKey},     {301, CueKey},     {500, CueMove},
                            {900, CueEnter},   {1000, CueErase},  {2000, CueOpen},   {3000, CueClose},
                            {4000, CueSave},   {20000, -1},       {20100, CueKey},   {20100, CueKey},
                            {20100, CueKey},   {21000, CueErase}, {30000, CueClose}, {30000, CueClose},
                            {30000, CueClose}, {30000, CueClose}, {30000, CueClose}, {30000, CueClose},
                            {30000, CueClose}, {30000, CueClose}, {90000, CueKey},   {90050, CueMove}};
    QByteArray left, right;
    int at = 0;
    const auto renderTo = [&](int frame) {
        while (at < frame) {
            const int frames = std::min(frame - at, 333);
            const std::vector<float> block = renderStereo(mixer, frames);
            for (int f = 0; f < frames; ++f) {
                char bytes[4];
                qToLittleEndian(block[2 * std::size_t(f)], bytes);
                left.append(bytes, 4);
                qToLittleEndian(block[2 * std::size_t(f) + 1], bytes);
                right.append(bytes, 4);
            }
            at += frames;
        }
    };
    for (const auto &[frame, cue] : plays) {
        renderTo(frame);
        if (cue < 0)
            mixer.stopAll();
        else
            mixer.play(cue);
    }
    renderTo(48000 * 4);
    QCOMPARE(QCryptographicHash::hash(left, QCryptographicHash::Sha256).toHex(), before);
    QCOMPARE(QCryptographicHash::hash(right, QCryptographicHash::Sha256).toHex(), before);
}

namespace {

SoundSamples ramp(int frames, float from, float step, bool stereo)
{
    SoundSamples samples;
    for (int f = 0; f < frames; ++f) {
        samples.left.push_back(from + f * step);
        if (stereo)
            samples.right.push_back(-(from + f * step) / 2);
    }
    return samples;
}

} // namespace

// A mono take sounds the same on both sides; a stereo one keeps each side, and
// both layer with a mono cue clip.
void MixerTest::stereoSoundsKeepTheirSidesMonoOnesAreCentred()
{
    Mixer mixer(48000);
    loadAll(mixer);
    auto bank = std::make_unique<SoundBank>();
    bank->sounds = {{ramp(700, 0.1f, 0.0001f, false)}, {ramp(900, 0.2f, -0.0002f, true)}};
    const SoundBank expected = *bank;
    mixer.setBank(std::move(bank));
    Mixer alone(48000);
    loadAll(alone);
    alone.play(CueKey);
    const std::vector<float> key = render(alone, 1000);

    mixer.playSound(0, 0);
    mixer.playSound(1, 0);
    mixer.play(CueKey);
    const std::vector<float> mix = renderStereo(mixer, 1000);
    for (std::size_t f = 0; f < 1000; ++f) {
        const float mono = f < 700 ? expected.sounds[0][0].left[f] : 0.0f;
        const float left = f < 900 ? expected.sounds[1][0].left[f] : 0.0f;
        const float right = f < 900 ? expected.sounds[1][0].right[f] : 0.0f;
        QCOMPARE(mix[2 * f], std::clamp(mono + key[f] + left, -1.0f, 1.0f));
        QCOMPARE(mix[2 * f + 1], std::clamp(mono + key[f] + right, -1.0f, 1.0f));
    }
    QCOMPARE(mixer.voiceCount(Mixer::SetSounds), 2);
}

// At another rate a take is read by linear interpolation between its samples,
// and lasts as much shorter or longer.
void MixerTest::soundsPlayAtTheirRate_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<bool>("stereo");
    QTest::newRow("as recorded") << 1.0f << false;
    QTest::newRow("6 % lower") << 0.94f << false;
    QTest::newRow("6 % higher, stereo") << 1.06f << true;
    QTest::newRow("3.3 % lower, stereo") << 0.967f << true;
    QTest::newRow("an octave up") << 2.0f << false;
    QTest::newRow("a rate far off plays as recorded") << 100.0f << false;
}

void MixerTest::soundsPlayAtTheirRate()
{
    QFETCH(float, rate);
    QFETCH(bool, stereo);
    constexpr int Frames = 4801;
    // A tone, so that interpolation between samples is easy to check.
    SoundSamples take;
    for (int f = 0; f < Frames; ++f) {
        take.left.push_back(0.4f * float(std::sin(f * 0.05)));
        if (stereo)
            take.right.push_back(0.3f * float(std::cos(f * 0.031)));
    }
    const SoundSamples original = take;
    auto bank = std::make_unique<SoundBank>();
    bank->sounds = {{std::move(take)}};
    Mixer mixer(48000);
    mixer.setBank(std::move(bank));
    mixer.playSound(0, 0, rate);
    std::vector<float> mix;
    while (mixer.isSounding()) {
        const std::vector<float> block = renderStereo(mixer, 300); // slices cut across the block
        mix.insert(mix.end(), block.begin(), block.end());
    }
    const double step = rate > 4.0f ? 1.0 : rate;
    const double played = double(Frames) / step;
    int heard = 0;
    for (std::size_t f = 0; 2 * f < mix.size(); ++f)
        if (mix[2 * f] != 0.0f)
            heard = int(f) + 1;
    QVERIFY2(std::abs(heard - played) <= 3, qPrintable(QStringLiteral("%1 frames for %2").arg(heard).arg(played)));
    const auto at = [&](const std::vector<float> &samples, double position) {
        const auto i = std::size_t(position);
        return samples[i] + (position - double(i)) * (samples[i + 1] - samples[i]);
    };
    for (int f = 0; f + 1 < heard; ++f) {
        const double position = f * step;
        const double left = at(original.left, position);
        const double right = stereo ? at(original.right, position) : left;
        if (std::abs(mix[2 * std::size_t(f)] - left) > 1e-5 || std::abs(mix[2 * std::size_t(f) + 1] - right) > 1e-5)
            QFAIL(qPrintable(QStringLiteral("frame %1: %2 %3, expected %4 %5")
                                 .arg(f)
                                 .arg(mix[2 * std::size_t(f)])
                                 .arg(mix[2 * std::size_t(f) + 1])
                                 .arg(left)
                                 .arg(right)));
    }
}

// A bank replaced while one of its takes sounds: the take plays to its end, a
// play chosen from it meanwhile is dropped, and the bank is freed only once
// nothing plays it.
void MixerTest::replacedBanksGoOnceSilent()
{
    Mixer mixer(48000);
    auto first = std::make_unique<SoundBank>();
    first->sounds = {{ramp(2000, 0.1f, 0.0f, false)}};
    mixer.setBank(std::move(first));
    mixer.playSound(0, 0);
    render(mixer, 500);

    mixer.playSound(0, 0); // asked for before the bank is replaced: never heard
    auto second = std::make_unique<SoundBank>();
    second->sounds = {{ramp(100, 0.3f, 0.0f, true)}};
    mixer.setBank(std::move(second));
    mixer.releaseUnused();
    QCOMPARE(mixer.retainedBanks(), 1); // the first bank still sounds
    mixer.playSound(0, 0);
    std::vector<float> mix = renderStereo(mixer, 100);
    QCOMPARE(mix[0], 0.1f + 0.3f);
    QCOMPARE(mix[1], 0.1f - 0.15f);
    mixer.releaseUnused();
    QCOMPARE(mixer.retainedBanks(), 1);

    mix = renderStereo(mixer, 2000);
    QCOMPARE(mix[2 * 1399], 0.1f);
    QCOMPARE(mix[2 * 1400], 0.0f);
    mixer.releaseUnused();
    QCOMPARE(mixer.retainedBanks(), 0);

    // Without any bank: only the cue clips.
    mixer.setBank(nullptr);
    mixer.playSound(0, 0);
    QVERIFY(std::ranges::all_of(renderStereo(mixer, 200), [](float s) { return s == 0.0f; }));
    mixer.releaseUnused();
    QCOMPARE(mixer.retainedBanks(), 0);
}

// Render quanta of an output's size through everything render() meets: plays
// of every clip, voices made up to the bound and reused, a set's sounds at
// other rates, a bank swapped under sounding voices, stops, a volume change.
void MixerTest::renderingNeitherAllocatesNorFrees()
{
    Mixer mixer(48000);
    loadAll(mixer);
    auto bank = std::make_unique<SoundBank>();
    bank->sounds = {{ramp(4000, 0.1f, 0.0f, false), ramp(3000, 0.1f, 0.0f, true)}};
    mixer.setBank(std::move(bank));
    std::vector<float> out(128 * Mixer::Channels);
    auto replacement = std::make_unique<SoundBank>();
    replacement->sounds = {{ramp(500, 0.2f, 0.0f, true)}};

    countingAllocations = true;
    for (int quantum = 0; quantum < 2000; ++quantum) {
        if (quantum < 300) {
            mixer.play(quantum % CueCount);
            mixer.playSound(0, quantum % 2, 0.5f + float(quantum % 7) / 4);
        }
        if (quantum == 200) {
            countingAllocations = false; // the swap itself is the event loop's
            mixer.setBank(std::move(replacement));
            countingAllocations = true;
        }
        if (quantum == 500)
            mixer.stopAll();
        if (quantum == 600)
            mixer.setVolume(0.5f);
        if (quantum > 600 && quantum % 50 == 0)
            mixer.play(CueKey);
        mixer.render(out.data(), 128);
    }
    countingAllocations = false;
    QCOMPARE(mixer.voiceCount(CueKey) > 1, true); // the layering was exercised
    QCOMPARE(allocations, 0);
}

void MixerTest::bufferGrowsAfterGapsAndShrinksWhenQuiet_data()
{
    // Each step: at that many ms, "starting" (the program), "sound" or
    // "silence" (the stream filled with or without a sound in it) or "dry"
    // (the stream ran dry), then the frames asked for after it.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("a stall, reported twice, grows one step, back after a quiet spell")
        << QStringList{"0 sound 256", "10 dry 384", "50 dry 384", "10000 sound 384", "20060 sound 256"};
    QTest::newRow("stalls apart grow up to twice the shortest")
        << QStringList{"0 sound 256", "10 dry 384", "300 sound 384", "310 dry 512", "600 sound 512", "610 dry 512"};
    QTest::newRow("back a step per quiet spell")
        << QStringList{"0 sound 256", "10 dry 384", "300 sound 384", "310 dry 512", "20310 sound 384",
                       "30000 sound 384", "40310 sound 256", "90000 sound 256"};
    QTest::newRow("running dry at the longest starts the spell again")
        << QStringList{"0 sound 256", "10 dry 384", "300 sound 384", "310 dry 512", "15000 sound 512",
                       "15010 dry 512", "30000 sound 512", "35010 sound 384"};
    QTest::newRow("silence between sounds holds the shortest, a sound the grown")
        << QStringList{"0 silence 256", "100 sound 256", "110 dry 384", "150 silence 384", "220 silence 256",
                       "600 sound 384", "650 silence 384", "700 silence 256", "200000 silence 256"};
    QTest::newRow("running dry in silence is not heard")
        << QStringList{"0 silence 256", "10 dry 256", "20 sound 256", "30 dry 384", "250 dry 256", "5000 sound 384"};
    QTest::newRow("while starting, sounds play with the longest, later as before")
        << QStringList{"0 starting 512", "20 sound 512", "1500 sound 512", "1700 silence 256", "1900 sound 512",
                       "2100 sound 256", "2150 dry 384"};
}

void MixerTest::bufferGrowsAfterGapsAndShrinksWhenQuiet()
{
    QFETCH(QStringList, steps);
    AdaptiveLatency latency(256, 128);
    QCOMPARE(latency.frames(), 256u);
    const AdaptiveLatency::Clock::time_point start{std::chrono::hours(1)};
    for (const QString &step : std::as_const(steps)) {
        const QStringList parts = step.split(u' ');
        const auto now = start + std::chrono::milliseconds(parts[0].toInt());
        const std::uint32_t before = latency.frames();
        const bool changed = parts[1] == u"dry"        ? latency.ranDry(now)
                             : parts[1] == u"starting" ? latency.starting(now)
                                                       : latency.filling(parts[1] == u"sound", now);
        QVERIFY2(latency.frames() == parts[2].toUInt(), qPrintable(step + QStringLiteral(" gave ") + QString::number(latency.frames())));
        QCOMPARE(changed, latency.frames() != before);
    }
}

QTEST_GUILESS_MAIN(MixerTest)
#include "tst_mixer.moc"
