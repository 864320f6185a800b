#include "MixFile.h"
#include "Unit6.h"

#include <QElapsedTimer>
#include <QtTest>

// Start-up and shutdown of the main window, built as the program builds it.
// Runs twice: with the wave backend recording the mix to CLATTERN_TEST_MIX, and
// with a backend that does not exist.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void startTypeAndClose();
};

void StartupTest::startTypeAndClose()
{
    const QString mixPath = qEnvironmentVariable("CLATTERN_TEST_MIX");
    const bool withSound = !mixPath.isEmpty() && !mixPath.contains(QLatin1String("nodevice"));
    QFile::remove(mixPath);

    qint64 closing = 0;
    {
        // As the program starts: the device opens on its own thread meanwhile.
        SoundDevice::startOpening();
        TForm1 form;
        QCOMPARE(form.SoundReady(), withSound);
        form.FormCreate({});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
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
        QElapsedTimer timer;
        timer.start();
        form.EndMenu->trigger();
        closing = timer.elapsed();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.DXWaveList1.playCount(CueClose), withSound ? 1 : 0);
    }

    if (!withSound) {
        QVERIFY2(closing < 1000, "closing without a sound device holds nothing");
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

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
