#include "FileFaults.h"
#include "MixFile.h"
#include "WindowFixture.h"

#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace FileFaults;
using namespace WindowFixture;

namespace {

// A limit on the size of the files this process writes. The wave output then
// fails to write its mix file, as it would on a full disk, and reports the
// device gone.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace

// The sound device goes away while the editor runs
// and stays away for a while: cues stay harmless and silent, editing and the file
// commands go on. Once the device can be opened again, cues sound again.
class LostDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    void editorGoesOnWithoutTheDeviceUntilItReturns();
};

void LostDeviceTest::editorGoesOnWithoutTheDeviceUntilItReturns()
{
    const QString mixPath = qEnvironmentVariable("CLATTERN_TEST_MIX");
    QDir().rmdir(mixPath); // left by an interrupted run
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ErrorBoxes boxes;
    {
        TForm1 form;
        form.FormCreate({});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY2(form.SoundReady(), "the wave output should give a device");
        QVERIFY(form.DXSound1.isConnected());

        QTest::keyClicks(form.Memo1, QStringLiteral("before"));
        QCOMPARE(form.DXWaveList1.playCount(CueKey), 6);
        // The device goes: the mixer's next write fails, being beyond a size limit
        // on the files this process writes. A folder in place of the mix file
        // keeps every reopened device from opening until it is removed.
        QVERIFY(QFile::remove(mixPath)); // the device writes on to the unlinked file
        QVERIFY(QDir().mkdir(mixPath));
        {
            FileSizeLimit limit(1);
            QTRY_VERIFY_WITH_TIMEOUT(!form.DXSound1.isConnected(), 5000);
        }

        // Typing through several rounds of reopening.
        for (int round = 0; round < 12; ++round) {
            QTest::keyClicks(form.Memo1, QStringLiteral(" after"));
            QTest::keyClick(form.Memo1, Qt::Key_Return);
            QTest::keyClick(form.Memo1, Qt::Key_Backspace);
            QTest::keyClick(form.Memo1, Qt::Key_Left);
            QTest::keyClick(form.Memo1, Qt::Key_Right);
            QTest::qWait(150);
        }
        QVERIFY(!form.DXSound1.isOpen());
        // No clip plays without the device.
        for (int cue = 0; cue < CueCount; ++cue)
            QVERIFY(!form.DXWaveList1.isFilled(cue));
        QCOMPARE(form.MemoText(), QStringLiteral("before") + QStringLiteral(" after").repeated(12));

        // The file commands: Save As, New, Open.
        const QString path = dir.filePath(QStringLiteral("memo.txt"));
        answerDialog(form.SaveDialog1, path);
        form.FileSaveMenuAs->trigger();
        QCOMPARE(readFile(path), form.MemoText().toUtf8());
        QCOMPARE(form.windowTitle(), QStringLiteral("memo -- Clattern !"));
        form.FileNewMenu->trigger();
        QCOMPARE(form.MemoText(), QString());
        openThroughDialog(form, path);
        QCOMPARE(form.MemoText().left(12), QStringLiteral("before after"));
        form.FormClose(); // the closing cue without a device

        // The way is clear again: a later try opens the device, the clips
        // play again, and the keys are heard.
        QVERIFY(QDir().rmdir(mixPath));
        QTRY_VERIFY_WITH_TIMEOUT(form.DXSound1.isConnected(), 6000);
        for (int cue = 0; cue < CueCount; ++cue)
            QVERIFY(form.DXWaveList1.isFilled(cue));
        const int plays = form.DXWaveList1.playCount(CueKey);
        QTest::keyClick(form.Memo1, Qt::Key_A);
        QCOMPARE(form.DXWaveList1.playCount(CueKey), plays + 1);
        QTRY_VERIFY(std::ranges::any_of(form.DXWaveList1.soundingVoices(CueKey), std::identity{}));
        QTest::qWait(400);
        form.hide();
    }
    QCOMPARE(boxes.texts, QStringList());

    // The returned device wrote a mix file of its own, now complete.
    const std::vector<MixFile::Heard> heard = MixFile::cuesHeard(MixFile::read(mixPath));
    QVERIFY(std::ranges::any_of(heard, [](const MixFile::Heard &cue) { return cue.cue == CueKey; }));
}

QTEST_MAIN(LostDeviceTest)
#include "tst_lostdevice.moc"
