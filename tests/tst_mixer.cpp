#include "MixFile.h"
#include "sound/Mixer.h"
#include "sound/WaveClip.h"

#include <QFile>
#include <QtTest>
#include <algorithm>
#include <map>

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

private:
    static WaveClip clip(int cue);
    static void loadAll(Mixer &mixer);
    static std::vector<float> render(Mixer &mixer, int frames);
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

std::vector<float> MixerTest::render(Mixer &mixer, int frames)
{
    std::vector<float> out(std::size_t(frames), 99.0f);
    mixer.render(out.data(), frames);
    return out;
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

QTEST_GUILESS_MAIN(MixerTest)
#include "tst_mixer.moc"
