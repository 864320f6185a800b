#include "MixFile.h"
#include "Unit6.h"
#include "settings/SoundSettings.h"

#include <QElapsedTimer>
#include <QtTest>

// Start-up and shutdown of the main window, built as the program builds it.
// Runs twice: with the wave output recording the mix to CLATTERN_TEST_MIX, and
// with no sound output.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startTypeAndClose();
    void settingsReachTheOpeningDevice_data();
    void settingsReachTheOpeningDevice();
};

void StartupTest::init()
{
    SoundSettings settings; // the sound on at full volume, whatever a failed run left
    settings.setSoundOn(true);
    settings.setVolumePercent(100);
}

void StartupTest::startTypeAndClose()
{
    const QString mixPath = qEnvironmentVariable("CLATTERN_TEST_MIX");
    const bool withSound = !mixPath.isEmpty() && !mixPath.contains(QLatin1String("nodevice"));
    QFile::remove(mixPath);

    qint64 closing = 0;
    {
        // As the program starts: the device opens on its own thread once the
        // window has painted, and the start cue waits for it.
        TForm1 form(SoundDevice::Opening::Later);
        form.FormCreate({});
        QVERIFY(!form.DXSound1.isSettled());
        QVERIFY(!form.SoundReady());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(form.DXSound1.isSettled());
        QCOMPARE(form.SoundReady(), withSound);
        QCOMPARE(form.windowTitle(), QStringLiteral("新規文章 -- Clattern !"));
        QCOMPARE(form.DXWaveList1.playCount(CueOpen), withSound ? 1 : 0);

        // Typing needs no click first.
        QCOMPARE(QApplication::focusWidget(), form.Memo1);
        QTest::qWait(900); // let the start cue finish alone
        // Keys far enough apart for each cue to be heard on its own, even on a busy machine.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"), Qt::NoModifier, 400);
        QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("abc"));
        QTest::qWait(400);

        form.Memo1->document()->setModified(false); // the question is another test's
        QSignalSpy closed(&form, &TForm1::closed);
        QElapsedTimer timer;
        timer.start();
        form.EndMenu->trigger();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.DXWaveList1.playCount(CueClose), withSound ? 1 : 0);
        // The hold for the closing cue leaves the event loop running; without
        // a sound device there is none.
        QCOMPARE(closed.count(), withSound ? 0 : 1);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        closing = timer.elapsed();
    }

    if (!withSound) {
        QVERIFY(mixPath.isEmpty() || !QFile::exists(mixPath));
        return;
    }
    QVERIFY(closing >= 1050);

    // The device is closed: the mix file is complete.
    const MixFile::Mix mix = MixFile::read(mixPath);
    QVERIFY(mix.sampleRate > 0);
    const std::vector<MixFile::Heard> heard = MixFile::cuesHeard(mix);
    QString sequence;
    for (const MixFile::Heard &cue : heard)
        sequence += QString::number(cue.cue) + QLatin1Char(' ');
    QCOMPARE(sequence.trimmed(), QStringLiteral("4 0 0 0 5"));
    QVERIFY2(heard.front().seconds < 0.9, "the start cue sounds before the first key");
}

void StartupTest::settingsReachTheOpeningDevice_data()
{
    QTest::addColumn<bool>("soundOn");
    QTest::addColumn<int>("volume");
    QTest::newRow("sound on at 40 %") << true << 40;
    QTest::newRow("muted") << false << 100;
}

// The settings are read while the window is built, before the device has opened.
void StartupTest::settingsReachTheOpeningDevice()
{
    QFETCH(bool, soundOn);
    QFETCH(int, volume);
    {
        SoundSettings settings;
        settings.setSoundOn(soundOn);
        settings.setVolumePercent(volume);
    }
    {
        TForm1 form(SoundDevice::Opening::Later);
        form.FormCreate({});
        form.show();
        QTRY_VERIFY(form.DXSound1.isSettled());
        const bool withSound = form.SoundReady();
        QCOMPARE(form.DXWaveList1.playCount(CueOpen), withSound && soundOn ? 1 : 0);
        QCOMPARE(form.DXSound1.isPaused(), withSound && !soundOn);
        if (withSound)
            QCOMPARE(form.DXSound1.mixer().volume(), volume / 100.0f);
        form.hide(); // no close: its hold is the other test's
    }
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
