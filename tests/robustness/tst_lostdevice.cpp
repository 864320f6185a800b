#include "FileFaults.h"
#include "WindowFixture.h"

#include <AL/alext.h> // ALC_CONNECTED
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace FileFaults;
using namespace WindowFixture;

namespace {

bool isConnected(ALCdevice *device)
{
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected == ALC_TRUE;
}

// A limit on the size of the files this process writes. The wave backend's
// mixer then fails to write its mix file, as it would on a full disk, and
// OpenAL reports the device disconnected.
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

// The sound device goes away while the editor runs (OpenAL's ALC_EXT_disconnect):
// cues stay harmless and silent, and editing and the file commands go on.
class LostDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    void editorGoesOnWithoutTheDevice();
};

void LostDeviceTest::editorGoesOnWithoutTheDevice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TForm1 form;
    form.FormCreate({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY2(form.SoundReady(), "the wave backend should give a device");
    ALCdevice *const device = form.DXSound1.device();
    QVERIFY(alcIsExtensionPresent(device, "ALC_EXT_disconnect"));
    QVERIFY(isConnected(device));

    QTest::keyClicks(form.Memo1, QStringLiteral("before"));
    QCOMPARE(form.DXWaveList1.playCount(CueKey), 6);

    {
        // Below what the mix file holds already: the mixer's next write fails.
        FileSizeLimit limit(1);
        QTRY_VERIFY_WITH_TIMEOUT(!isConnected(device), 5000);
    }

    std::array<int, CueCount> voicesBefore{};
    for (int cue = 0; cue < CueCount; ++cue)
        voicesBefore[size_t(cue)] = std::max(1, form.DXWaveList1.voiceCount(cue));

    // Pausing and resuming the lost device is harmless too.
    form.DXWaveList1.setPauseAfter(20);
    alGetError();
    for (int round = 0; round < 3; ++round) {
        QTest::keyClicks(form.Memo1, QStringLiteral(" after"));
        QTest::keyClick(form.Memo1, Qt::Key_Return);
        QTest::keyClick(form.Memo1, Qt::Key_Backspace);
        QTest::keyClick(form.Memo1, Qt::Key_Left);
        QTest::keyClick(form.Memo1, Qt::Key_Right);
        QTest::qWait(60);
    }
    QCOMPARE(alGetError(), AL_NO_ERROR);
    QVERIFY(!isConnected(device));
    // A lost device stops every voice at once: a play finds an idle voice, and
    // no clip gains voices however fast the keys come.
    for (int cue = 0; cue < CueCount; ++cue)
        QVERIFY2(form.DXWaveList1.voiceCount(cue) <= voicesBefore[size_t(cue)],
                 qPrintable(QStringLiteral("cue %1").arg(cue)));
    QVERIFY(form.DXWaveList1.playCount(CueKey) > 6);
    QCOMPARE(form.MemoText(), QStringLiteral("before after after after"));

    // The file commands: Save As, New, Open.
    ErrorBoxes boxes;
    const QString path = dir.filePath(QStringLiteral("memo.txt"));
    answerDialog(form.SaveDialog1, path);
    form.FileSaveMenuAs->trigger();
    QCOMPARE(readFile(path), QByteArray("before after after after"));
    QCOMPARE(form.windowTitle(), QStringLiteral("memo -- Clattern !"));
    form.FileNewMenu->trigger();
    QCOMPARE(form.MemoText(), QString());
    openThroughDialog(form, path);
    QCOMPARE(form.MemoText(), QStringLiteral("before after after after"));
    QCOMPARE(boxes.texts, QStringList());

    form.FormClose(); // the closing cue on the lost device
    form.hide();
}

QTEST_MAIN(LostDeviceTest)
#include "tst_lostdevice.moc"
