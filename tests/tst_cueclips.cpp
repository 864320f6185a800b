/*
 * Checks that the wave files of the cues can be read, and that CueClips plays them through a
 * SoundDevice. What PlayCue starts is awaited with the QTRY macros, which keep the event loop
 * running meanwhile. In the tests that play, the device is declared before the clips, so it
 * outlives them, and a test skips itself when the run has the wrong kind of device.
 */
#include "sound/CueClips.h"
#include "sound/SoundDevice.h"
#include "sound/WaveClip.h"

#include <QFile>
#include <QtTest>

// Runs on the null output (the mix taken in real time and dropped), and once
// more without any sound device. What is mixed is the mixer's own test's.
class CueClipsTest : public QObject
{
    Q_OBJECT

private slots:
    void clipFormats_data();
    void clipFormats();
    void differentCuesMix();
    void unusableClipStaysSilent();
    void deviceRestsWhileSilent();
    void withoutDeviceEveryPlayIsSilent();
};

void CueClipsTest::clipFormats_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("samples");
    // One channel, so samples over rate gives the length: 13230 / 44100 is 0.3 s, while the same
    // count at 22050 for the enter cue is 0.6 s.
    QTest::newRow("key") << "CueKey" << 44100 << 13230;
    QTest::newRow("move") << "CueMove" << 44100 << 8584;
    QTest::newRow("enter") << "CueEnter" << 22050 << 13230;
    QTest::newRow("erase") << "CueErase" << 22050 << 2205;
    QTest::newRow("open") << "CueOpen" << 44100 << 26460;
    QTest::newRow("close") << "CueClose" << 44100 << 46540;
    QTest::newRow("save") << "CueSave" << 44100 << 46116;
}

void CueClipsTest::clipFormats()
{
    QFETCH(QString, resource);
    QFETCH(int, sampleRate);
    QFETCH(int, samples);
    QFile file(QStringLiteral(":/assets/%1.wav").arg(resource));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<WaveClip> clip = ReadWaveClip(file.readAll());
    QVERIFY(clip);
    QCOMPARE(clip->channels, 1);
    QCOMPARE(clip->bitsPerSample, 16);
    QCOMPARE(clip->sampleRate, sampleRate);
    QCOMPARE(clip->sampleCount(), samples);
}

void CueClipsTest::differentCuesMix()
{
    SoundDevice device;
    if (!device.isOpen())
        QSKIP("no sound device in this run");
    CueClips clips(device);
    // The longer cue goes first, 46540 / 44100 or about 1.06 s, so the key cue of 0.3 s starts
    // while it still sounds.
    clips.PlayCue(CueClose);
    clips.PlayCue(CueKey);
    QTRY_COMPARE(clips.soundingVoices(CueClose), std::vector<bool>{true});
    QTRY_COMPARE(clips.soundingVoices(CueKey), std::vector<bool>{true});
}

void CueClipsTest::unusableClipStaysSilent()
{
    SoundDevice device;
    if (!device.isOpen())
        QSKIP("no sound device in this run");
    CueClips clips(device);
    QVERIFY(clips.isFilled(CueSave));
    // A RIFF header and nothing more: no format and no data chunk. The length 12 is given because
    // the bytes hold NULs, at which a plain C string would end. fill() refuses it and also drops
    // the clip that was there.
    QVERIFY(!clips.fill(CueSave, QByteArray("RIFF\x04\0\0\0WAVE", 12)));
    QVERIFY(!clips.isFilled(CueSave));
    clips.PlayCue(CueSave);
    clips.PlayCue(CueOpen); // the other clips still play
    QTRY_COMPARE(clips.voiceCount(CueOpen), 1);
    QCOMPARE(clips.voiceCount(CueSave), 0);
    // Just outside the range at both ends. There is nothing to compare: the test passes if the two
    // calls return.
    clips.PlayCue(-1);
    clips.PlayCue(CueCount);
}

void CueClipsTest::deviceRestsWhileSilent()
{
    SoundDevice device;
    if (!device.isOpen())
        QSKIP("no sound device in this run");
    CueClips clips(device);
    clips.setPauseAfter(50);
    clips.PlayCue(CueErase);
    QVERIFY(!device.isPaused());
    QTRY_VERIFY(device.isPaused());
    QVERIFY(clips.soundingVoices(CueErase) == std::vector<bool>{false}); // not before the cue ended

    clips.PlayCue(CueKey); // the next cue wakes it and sounds
    QVERIFY(!device.isPaused());
    QTRY_COMPARE(clips.soundingVoices(CueKey), std::vector<bool>{true});
    QTRY_VERIFY(device.isPaused());
}

void CueClipsTest::withoutDeviceEveryPlayIsSilent()
{
    SoundDevice device;
    if (device.isOpen())
        QSKIP("a sound device is open in this run");
    CueClips clips(device);
    for (int cue = 0; cue < CueCount; ++cue) {
        clips.PlayCue(cue);
        QVERIFY(!clips.isFilled(cue));
        QCOMPARE(clips.voiceCount(cue), 0);
    }
}

QTEST_GUILESS_MAIN(CueClipsTest)
#include "tst_cueclips.moc"
