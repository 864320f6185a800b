#include "DesktopSession.h"
#include "MixFile.h"
#include "TestFiles.h"

#include <QtTest>

// Find, replace and go to as a user meets them: the built program on a desktop
// of its own (Xvfb + openbox), in Japanese, driven by real X keys, its sound
// recorded by the wave output. What was selected shows in the file saved after
// a letter is typed over it.
class DesktopFindReplaceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keys_data();
    void keys();

private:
    // Waits for the program's window of that title, active as a newly shown
    // window is; empty when none came.
    QString activeWindowNamed(const Desktop::Program &program, const QString &title) const;

    Desktop::Session m_desktop;
};

void DesktopFindReplaceTest::initTestCase()
{
    if (const QString why = m_desktop.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no desktop to run on: ") + why));
}

QString DesktopFindReplaceTest::activeWindowNamed(const Desktop::Program &program, const QString &title) const
{
    QString found;
    Desktop::waitUntil(
        [&] {
            const QString active = m_desktop.xdotool({QStringLiteral("getactivewindow")}).out;
            if (!active.isEmpty() && program.visibleWindows().contains(active) && m_desktop.windowName(active) == title)
                found = active;
            return !found.isEmpty();
        },
        10000, 100);
    return found;
}

void DesktopFindReplaceTest::keys_data()
{
    QTest::addColumn<QByteArray>("text");
    // Keys as xdotool names them; "type:…" types text, "window:…" waits for the
    // dialog of that title to be active, "gone:…" for it to have closed.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("heard"); // the end of what was heard, up to the closing cue

    // Return finds the first "two" (a caret move), Escape closes the dialog,
    // F3 finds the second one, "x" is typed over it.
    QTest::newRow("Ctrl+F, Return, Escape, F3")
        << QByteArray("one two one two\r\n")
        << QStringList{"ctrl+f", "window:検索", "type:two", "Return", "Escape", "gone:検索", "F3", "x"}
        << QByteArray("one two one x\r\n") << "1 1 0 6 5";
    // Typing in the dialog's fields and its keys play nothing; すべて置換 the
    // typing cue once.
    QTest::newRow("Ctrl+H すべて置換")
        << QByteArray("cat cat cat\r\n")
        << QStringList{"ctrl+h", "window:置換", "type:cat", "alt+p", "type:dog", "alt+a", "Escape", "gone:置換"}
        << QByteArray("dog dog dog\r\n") << "4 0 6 5";
    // A line that is not there is refused in the dialog; line 2 is gone to.
    QTest::newRow("Ctrl+G")
        << QByteArray("one\r\ntwo\r\nthree\r\n")
        << QStringList{"ctrl+g", "window:行へ移動", "type:9", "Return", "window:行へ移動", "type:2", "Return",
                       "gone:行へ移動", "x"}
        << QByteArray("one\r\nxtwo\r\nthree\r\n") << "4 1 0 6 5";
}

void DesktopFindReplaceTest::keys()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, saved);
    QFETCH(QString, heard);

    const QString folder = m_desktop.folder() + QLatin1Char('/') + QString::number(qHash(QTest::currentDataTag()));
    QDir().mkpath(folder);
    const QString memo = folder + QLatin1String("/memo.txt");
    TestFiles::writeFile(memo, text);
    const QString mix = folder + QLatin1String("/mix.wav");

    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    program.setEnv(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("wave"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO_FILE"), mix);
    program.setWorkingDirectory(folder);
    program.setArguments({memo});
    QVERIFY(program.start());
    const QString window = program.waitForWindow(QStringLiteral("memo -- Clattern !"));
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(m_desktop.activate(window));
    QTest::qWait(700); // the start cue ends first

    for (const QString &step : steps) {
        const QString argument = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("window:"))) {
            QVERIFY2(!activeWindowNamed(program, argument).isEmpty(), qPrintable(step));
        } else if (step.startsWith(QLatin1String("gone:"))) {
            QVERIFY2(Desktop::waitUntil(
                         [&] {
                             for (const QString &shown : program.visibleWindows())
                                 if (m_desktop.windowName(shown) == argument)
                                     return false;
                             return true;
                         },
                         10000, 100),
                     qPrintable(step));
        } else if (step.startsWith(QLatin1String("type:"))) {
            QVERIFY(m_desktop.type(argument, 150));
        } else {
            // Each key far enough from the others for its cue to be heard alone.
            QVERIFY(m_desktop.keys({step}));
            QTest::qWait(550);
        }
    }
    QTRY_COMPARE(program.visibleWindows(), QStringList{window});
    QVERIFY(program.keysOpeningWindow({QStringLiteral("alt+f")}) && m_desktop.keys({QStringLiteral("s")})); // 上書き保存
    QTRY_COMPARE(TestFiles::readFile(memo), saved);
    // The save cue sounds for almost a second, and the closing cue is heard on
    // its own only after a quiet moment, however late a busy machine renders.
    QTest::qWait(1400);
    QVERIFY(m_desktop.keys({QStringLiteral("alt+F4")})); // saved: no question
    QCOMPARE(program.waitForExit(), std::optional<int>(0));

    QString sequence;
    for (const MixFile::Heard &cue : MixFile::cuesHeard(MixFile::read(mix)))
        sequence += QString::number(cue.cue) + QLatin1Char(' ');
    // Only the end counts: a pause of the idle sound device starts the recording over.
    QVERIFY2(sequence.trimmed().endsWith(heard), qPrintable(sequence));
}

QTEST_GUILESS_MAIN(DesktopFindReplaceTest)
#include "tst_desktop_findreplace.moc"
