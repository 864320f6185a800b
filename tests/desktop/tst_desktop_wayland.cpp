#include "MixFile.h"
#include "TestFiles.h"
#include "WaylandSession.h"

#include <QtTest>

// The built program as a native Wayland client (Qt's wayland platform) on a
// compositor of the test's own (sway, headless), in a Japanese locale: its
// window and title, the cues of real keys from the virtual keyboard, and its
// closing, which takes the window away at once although the program stays for
// the closing cue.
class DesktopWaylandTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAndTitle_data();
    void windowAndTitle();
    void cues_data();
    void cues();
    void closingTakesTheWindowAwayAtOnce_data();
    void closingTakesTheWindowAwayAtOnce();

private:
    // The program started with the arguments, its sound recorded to mixPath
    // (none when empty), and its main window, native and titled, once shown.
    std::unique_ptr<Desktop::Program> start(const QStringList &arguments = {}, const QString &mixPath = {});

    Desktop::WaylandSession m_wayland;
};

// Whether the process still runs (and has not merely ended unreaped), read from
// /proc: QProcess learns of its end only in an event loop.
static bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line.at(state) != 'Z';
}

void DesktopWaylandTest::initTestCase()
{
    if (const QString why = m_wayland.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no Wayland desktop to run on: ") + why));
}

std::unique_ptr<Desktop::Program> DesktopWaylandTest::start(const QStringList &arguments, const QString &mixPath)
{
    auto program = std::make_unique<Desktop::Program>(m_wayland.folder(), m_wayland.environment(),
                                                      m_wayland.runnable(QStringLiteral(CLATTERN_PROGRAM)));
    m_wayland.asUser(*program);
    program->setEnv(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    program->setEnv(QStringLiteral("CLATTERN_AUDIO"), mixPath.isEmpty() ? QStringLiteral("null") : QStringLiteral("wave"));
    if (!mixPath.isEmpty())
        program->setEnv(QStringLiteral("CLATTERN_AUDIO_FILE"), mixPath);
    program->setWorkingDirectory(m_wayland.folder());
    program->setArguments(arguments);
    if (!program->start())
        return {};
    return program;
}

void DesktopWaylandTest::windowAndTitle_data()
{
    QTest::addColumn<QString>("file"); // in the home folder, or none
    QTest::addColumn<QString>("title");
    QTest::newRow("new document") << QString() << "新規文章 -- Clattern !";
    QTest::newRow("file on the command line") << "メモ.txt" << "メモ -- Clattern !";
}

void DesktopWaylandTest::windowAndTitle()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QStringList arguments;
    if (!file.isEmpty()) {
        const QString path = m_wayland.folder() + QLatin1Char('/') + file;
        TestFiles::writeFile(path, "日本語の文章\r\n");
        QVERIFY(m_wayland.giveToUser(path));
        arguments << path;
    }
    const auto program = start(arguments);
    QVERIFY(program);
    const std::optional<Desktop::WaylandWindow> window = m_wayland.waitForWindow(*program, title);
    QVERIFY2(window, qPrintable(program->describe() + QLatin1String("; sway: ") + m_wayland.log()));
    QCOMPARE(window->title, title);
    QCOMPARE(window->shell, QStringLiteral("xdg_shell")); // Wayland's own, not X through XWayland
}

void DesktopWaylandTest::cues_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("heard"); // between the start cue 4 and the closing cue 5

    QTest::newRow("typing keys") << QStringList{"a", "shift+b", "space", "Tab", "1"} << "0 0 0 0 0";
    QTest::newRow("caret keys") << QStringList{"Left", "Right", "Up", "Down", "Prior", "Next"} << "1 1 1 1 1 1";
    QTest::newRow("silent keys") << QStringList{"Home", "End", "Escape", "F2"} << "";
    QTest::newRow("enter") << QStringList{"Return"} << "2";
    QTest::newRow("erase keys") << QStringList{"BackSpace", "Delete"} << "3 3";
}

void DesktopWaylandTest::cues()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, heard);

    const QString mixPath = m_wayland.folder() + QStringLiteral("/mix-%1.wav").arg(QTest::currentDataTag());
    const auto program = start({}, mixPath);
    QVERIFY(program);
    QVERIFY2(m_wayland.waitForWindow(*program, QStringLiteral("Clattern")), qPrintable(program->describe()));
    QTest::qWait(700); // the start cue ends first

    // Key cues last up to 0.3 s.
    QVERIFY(m_wayland.keys(keys, 550));
    QTest::qWait(450);
    QVERIFY(m_wayland.keys({QStringLiteral("alt+F4")})); // sway's close key
    // Typed characters and Enter leave unsaved text: the question comes before
    // the closing cue, answered 保存しない.
    if (heard.contains(QLatin1Char('0')) || heard.contains(QLatin1Char('2'))) {
        const bool asked = Desktop::waitUntil(
            [&] {
                for (const Desktop::WaylandWindow &window : m_wayland.windowsOf(program->pid()))
                    if (window.visible && window.title == QLatin1String("Clattern"))
                        return true;
                return false;
            },
            10000, 100);
        QVERIFY2(asked, "no question about the unsaved text");
        QVERIFY(m_wayland.keys({QStringLiteral("alt+n")}));
    }
    QVERIFY2(program->waitForExit() == std::optional<int>(0),
             qPrintable(program->describe() + QLatin1String("; sway: ") + m_wayland.log().right(1500)));

    QString sequence;
    for (const MixFile::Heard &cue : MixFile::cuesHeard(MixFile::read(mixPath)))
        sequence += QString::number(cue.cue) + QLatin1Char(' ');
    QCOMPARE(sequence.trimmed(), (QLatin1String("4 ") + heard + QLatin1String(" 5")).simplified());
}

void DesktopWaylandTest::closingTakesTheWindowAwayAtOnce_data()
{
    QTest::addColumn<QStringList>("keys"); // the last one closes
    QTest::newRow("the compositor's close key") << QStringList{"alt+F4"};
    QTest::newRow("終了 in the File menu") << QStringList{"alt+f", "x"};
}

// The closing cue holds the program for a second. The compositor must take
// the window away at the close, not only once the program ends: a window left
// on screen for that second looks frozen.
void DesktopWaylandTest::closingTakesTheWindowAwayAtOnce()
{
    QFETCH(QStringList, keys);
    const QString mixPath = m_wayland.folder() + QStringLiteral("/mix-closing-%1.wav").arg(QTest::currentDataTag());
    const auto program = start({}, mixPath);
    QVERIFY(program);
    QVERIFY2(m_wayland.waitForWindow(*program, QStringLiteral("Clattern")), qPrintable(program->describe()));
    QTest::qWait(700); // the sound device is open and the start cue over: the close holds

    QVERIFY(m_wayland.keys(keys.mid(0, keys.size() - 1), 600));
    QElapsedTimer sinceClose;
    sinceClose.start();
    QVERIFY(m_wayland.keys({keys.last()}, 0));
    QVERIFY(Desktop::waitUntil([&] { return m_wayland.windowsOf(program->pid()).isEmpty(); }, 5000, 10));
    const qint64 gone = sinceClose.elapsed();
    QVERIFY(Desktop::waitUntil([&] { return !processRuns(program->pid()); }, 5000, 10));
    const qint64 ended = sinceClose.elapsed();
    // Most of the hold is left once the window has gone (the margin is wide
    // for a busy machine); a frozen window goes only as the program ends.
    QVERIFY2(ended - gone >= 500,
             qPrintable(QStringLiteral("the window went %1 ms after the close, the program %2 ms after it")
                            .arg(gone)
                            .arg(ended)));
    QVERIFY2(program->waitForExit() == std::optional<int>(0),
             qPrintable(program->describe() + QLatin1String("; sway: ") + m_wayland.log().right(1500)));

    // The closing cue played out whole after the window went.
    const std::vector<MixFile::Heard> cues = MixFile::cuesHeard(MixFile::read(mixPath));
    QVERIFY(!cues.empty());
    QCOMPARE(cues.back().cue, int(CueClose));
}

QTEST_GUILESS_MAIN(DesktopWaylandTest)
#include "tst_desktop_wayland.moc"
