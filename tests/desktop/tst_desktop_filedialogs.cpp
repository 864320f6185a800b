#include "DesktopSession.h"
#include "MixFile.h"
#include "TestFiles.h"

#include <QtTest>

// The file dialogs as a user meets them: the built program on a desktop of its
// own (Xvfb + openbox), in Japanese, typed into with real X keys, its sound
// recorded by the wave output. Typing the name of a file that is
// there brings up the dialog's name completion; once the dialog has closed,
// every key must reach the text again, and a file that is not the document's
// own is replaced only when the user says so.
class DesktopFileDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keysReachTheTextAfterADialog_data();
    void keysReachTheTextAfterADialog();
    void replacingAnotherFileIsAsked_data();
    void replacingAnotherFileIsAsked();

private:
    // The program started in the folder with sound recorded to mix (or played
    // nowhere when mix is empty), its main window found and active.
    QString startProgram(Desktop::Program &program, const QString &folder, const QString &mix = {});
    // The program's message box, captioned "Clattern".
    QString messageBox(const Desktop::Program &program, int timeoutMs = 10000) const;
    // Opens the File menu's command by its access key and types name into its dialog.
    bool chooseInDialog(const Desktop::Program &program, const QString &menuKey, const QString &title,
                        const QString &name);
    bool save(const Desktop::Program &program);
    QString freshFolder(const QString &name) const;

    Desktop::Session m_desktop;
};


void DesktopFileDialogsTest::initTestCase()
{
    if (const QString why = m_desktop.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no desktop to run on: ") + why));
}

QString DesktopFileDialogsTest::freshFolder(const QString &name) const
{
    const QString folder = m_desktop.folder() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return folder;
}

QString DesktopFileDialogsTest::startProgram(Desktop::Program &program, const QString &folder, const QString &mix)
{
    program.setEnv(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO"), mix.isEmpty() ? QStringLiteral("null") : QStringLiteral("wave"));
    if (!mix.isEmpty())
        program.setEnv(QStringLiteral("CLATTERN_AUDIO_FILE"), mix);
    program.setWorkingDirectory(folder);
    if (!program.start())
        return {};
    const QString window = program.waitForWindow(QStringLiteral(" -- Clattern !"));
    if (!window.isEmpty())
        m_desktop.activate(window);
    return window;
}

QString DesktopFileDialogsTest::messageBox(const Desktop::Program &program, int timeoutMs) const
{
    QString box;
    Desktop::waitUntil(
        [&] {
            box = m_desktop
                      .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--all"),
                                QStringLiteral("--pid"), QString::number(program.pid()), QStringLiteral("--name"),
                                QStringLiteral("^Clattern$")},
                               5000)
                      .out.section(QLatin1Char('\n'), 0, 0);
            return !box.isEmpty() || !program.isRunning();
        },
        timeoutMs, 100);
    return box;
}

bool DesktopFileDialogsTest::chooseInDialog(const Desktop::Program &program, const QString &menuKey,
                                            const QString &title, const QString &name)
{
    if (!program.keysOpeningWindow({QStringLiteral("alt+f")}) || !m_desktop.keys({menuKey}))
        return false;
    const QString dialog = program.waitForWindow(title, 10000);
    if (dialog.isEmpty() || m_desktop.windowName(dialog) != title)
        return false;
    // Typed as a user types it, the completion of the name following each key.
    return m_desktop.type(name, 150) && m_desktop.keys({QStringLiteral("Return")});
}

// 上書き保存, which has no shortcut.
bool DesktopFileDialogsTest::save(const Desktop::Program &program)
{
    return program.keysOpeningWindow({QStringLiteral("alt+f")}) && m_desktop.keys({QStringLiteral("s")});
}

void DesktopFileDialogsTest::keysReachTheTextAfterADialog_data()
{
    QTest::addColumn<QString>("menuKey");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("replaceAsked");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("heard"); // the end of what was heard, up to the closing cue

    QTest::newRow("Open") << "o" << "開く" << false << QByteArray("abcxy") << "4 0 0 6 5";
    QTest::newRow("Save As onto a file") << "a" << "名前を付けて保存" << true << QByteArray("xy") << "6 0 0 6 5";
}

void DesktopFileDialogsTest::keysReachTheTextAfterADialog()
{
    QFETCH(QString, menuKey);
    QFETCH(QString, title);
    QFETCH(bool, replaceAsked);
    QFETCH(QByteArray, saved);
    QFETCH(QString, heard);

    const QString folder = freshFolder(QStringLiteral("keys-") + menuKey);
    const QString memo = folder + QLatin1String("/memo.txt");
    TestFiles::writeFile(memo, "abc");
    const QString mix = folder + QLatin1String("/mix.wav");
    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    const QString window = startProgram(program, folder, mix);
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QTest::qWait(700); // the start cue ends first

    QVERIFY(chooseInDialog(program, menuKey, title, QStringLiteral("memo.txt")));
    if (replaceAsked) {
        const QString question = messageBox(program);
        QVERIFY2(!question.isEmpty(), "no question before replacing memo.txt");
        QVERIFY(m_desktop.activate(question));
        QVERIFY(m_desktop.keys({QStringLiteral("alt+r")}));
    }
    QTRY_COMPARE(m_desktop.windowName(window), QStringLiteral("memo -- Clattern !"));
    QTRY_COMPARE(program.visibleWindows(), QStringList{window});

    // Each key far enough from the others to be heard on its own.
    QTest::qWait(450);
    QVERIFY(m_desktop.keys({QStringLiteral("ctrl+End"), QStringLiteral("x"), QStringLiteral("y")}, 550));
    QTest::qWait(450);
    QVERIFY(save(program));
    QTRY_COMPARE(TestFiles::readFile(memo), saved);
    // The save cue sounds for almost a second, and the closing cue is heard on
    // its own only after a quiet moment, however late a busy machine renders.
    QTest::qWait(1400);
    QVERIFY(m_desktop.keys({QStringLiteral("alt+F4")})); // saved: no question
    QCOMPARE(program.waitForExit(), std::optional<int>(0));

    QString sequence;
    for (const MixFile::Heard &cue : MixFile::cuesHeard(MixFile::read(mix)))
        sequence += QString::number(cue.cue) + QLatin1Char(' ');
    // Only the end counts: a pause of the sound device while the dialog was up
    // starts the recording over.
    QVERIFY2(sequence.trimmed().endsWith(heard), qPrintable(sequence));
}

void DesktopFileDialogsTest::replacingAnotherFileIsAsked_data()
{
    QTest::addColumn<QString>("answer"); // keys in the question
    QTest::addColumn<QByteArray>("other"); // the other file afterwards
    QTest::addColumn<QString>("title");
    QTest::newRow("置き換える") << "alt+r" << QByteArray("typed") << "other -- Clattern !";
    QTest::newRow("キャンセル") << "Escape" << QByteArray("another file's text") << "*新規文章 -- Clattern !";
}

void DesktopFileDialogsTest::replacingAnotherFileIsAsked()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, other);
    QFETCH(QString, title);

    const QString folder = freshFolder(QStringLiteral("replace-") + answer);
    // Typing "other" writes other.TXT: the name typed is not the one asked about.
    const QString otherFile = folder + QLatin1String("/other.TXT");
    TestFiles::writeFile(otherFile, "another file's text");
    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    const QString window = startProgram(program, folder);
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(m_desktop.type(QStringLiteral("typed")));

    QVERIFY(chooseInDialog(program, QStringLiteral("a"), QStringLiteral("名前を付けて保存"), QStringLiteral("other")));
    const QString question = messageBox(program);
    QVERIFY2(!question.isEmpty(), "no question before replacing other.TXT");
    QVERIFY(m_desktop.activate(question));
    QVERIFY(m_desktop.keys({answer}));
    QTRY_COMPARE(m_desktop.windowName(window), title);
    QTRY_COMPARE(program.visibleWindows(), QStringList{window});
    QCOMPARE(TestFiles::readFile(otherFile), other);
    program.kill();
}

QTEST_GUILESS_MAIN(DesktopFileDialogsTest)
#include "tst_desktop_filedialogs.moc"
