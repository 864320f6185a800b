#include "DesktopSession.h"

#include <QRegularExpression>
#include <QtTest>

// The program's windows as a user meets them on a desktop with a window manager
// (Xvfb + openbox): the main window's first size, the file dialogs' language,
// the About box's frame, the window's going when it is closed, and the guide
// that Help shows.
class DesktopWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstSize_data();
    void firstSize();
    void dialogsInJapanese_data();
    void dialogsInJapanese();
    void aboutBoxHasAFixedSize();
    void closingHidesTheWindowAtOnce();
    void helpShowsTheProgramsOwnGuide();
    void bigFileShowsWhileItLoads_data();
    void bigFileShowsWhileItLoads();

private:
    // The program started in the locale, its main window found and active.
    QString startProgram(Desktop::Program &program, const QString &locale = QStringLiteral("ja_JP.UTF-8"));

    Desktop::Session m_desktop{Desktop::Session::Options{.screenshots = true}};
};

void DesktopWindowsTest::initTestCase()
{
    if (const QString why = m_desktop.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no desktop to run on: ") + why));
}

QString DesktopWindowsTest::startProgram(Desktop::Program &program, const QString &locale)
{
    program.setEnv(QStringLiteral("LANG"), locale);
    // A sound device that plays to nowhere: the file commands need one.
    program.setEnv(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("null"));
    program.setWorkingDirectory(m_desktop.folder());
    if (!program.start())
        return {};
    const QString window = program.waitForWindow(QStringLiteral("Clattern"));
    if (!window.isEmpty())
        m_desktop.activate(window);
    return window;
}

void DesktopWindowsTest::firstSize_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QSize>("size");

    // The screen is 1280 x 1024 and openbox keeps no part of it for itself.
    QTest::newRow("three quarters of the screen") << QStringList{} << QSize(960, 768);
    QTest::newRow("-geometry with a size") << QStringList{"-geometry", "500x400"} << QSize(500, 400);
    QTest::newRow("-geometry with a place only") << QStringList{"-geometry", "+20+30"} << QSize(960, 768);
    QTest::newRow("-qwindowgeometry") << QStringList{"-qwindowgeometry", "640x360+30+40"} << QSize(640, 360);
}

void DesktopWindowsTest::firstSize()
{
    QFETCH(QStringList, arguments);
    QFETCH(QSize, size);

    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    program.setArguments(arguments);
    const QString window = startProgram(program);
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    // The window manager may still be settling the frame: ask until the size holds.
    std::optional<QRect> geometry;
    Desktop::waitUntil([&] { return (geometry = m_desktop.geometry(window)) && geometry->size() == size; }, 2000);
    QVERIFY(geometry);
    QCOMPARE(geometry->size(), size);
    // Nothing was typed or opened: the given options are not taken for a file name.
    QCOMPARE(m_desktop.windowName(window), QStringLiteral("新規文章 -- Clattern !"));
}

void DesktopWindowsTest::dialogsInJapanese_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("menuKeys");
    QTest::addColumn<QString>("title");

    QTest::newRow("Open, Japanese locale") << "ja_JP.UTF-8" << "o" << "開く";
    QTest::newRow("Save As, Japanese locale") << "ja_JP.UTF-8" << "a" << "名前を付けて保存";
    QTest::newRow("Open, C locale") << "C.UTF-8" << "o" << "開く";
}

void DesktopWindowsTest::dialogsInJapanese()
{
    QFETCH(QString, locale);
    QFETCH(QString, menuKeys);
    QFETCH(QString, title);

    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    const QString window = startProgram(program, locale);
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(program.keysOpeningWindow({QStringLiteral("alt+f")})); // the File menu
    QVERIFY(m_desktop.keys({menuKeys}));
    const QString dialog = program.waitForWindow(title, 5000);
    QVERIFY2(!dialog.isEmpty(), qPrintable(QLatin1String("no dialog titled ") + title));
    QCOMPARE(m_desktop.windowName(dialog), title);
    // Wide enough for the detail view's size, type and date columns beside the names.
    const std::optional<QRect> shown = m_desktop.geometry(dialog);
    QVERIFY(shown);
    QVERIFY2(shown->width() >= 800 && shown->height() >= 500,
             qPrintable(QStringLiteral("%1 x %2").arg(shown->width()).arg(shown->height())));
}

void DesktopWindowsTest::aboutBoxHasAFixedSize()
{
    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    const QString window = startProgram(program);
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(program.keysOpeningWindow({QStringLiteral("alt+h")})); // the Help menu
    QVERIFY(m_desktop.keys({QStringLiteral("a")}));
    const QString box = program.waitForWindow(QStringLiteral("バージョン情報"), 5000);
    QVERIFY2(!box.isEmpty(), qPrintable(program.describe()));

    // Equal least and greatest sizes tell the window manager that it is not resizable.
    const QString hints = m_desktop.property(box, QStringLiteral("WM_NORMAL_HINTS"));
    const QRegularExpression least(QStringLiteral("minimum size: (\\d+ by \\d+)"));
    const QRegularExpression most(QStringLiteral("maximum size: (\\d+ by \\d+)"));
    QVERIFY2(least.match(hints).hasMatch() && most.match(hints).hasMatch(), qPrintable(hints));
    QCOMPARE(least.match(hints).captured(1), most.match(hints).captured(1));

    // So openbox allows neither maximising nor resizing it.
    const QString actions = m_desktop.property(box, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
    for (const char *offered :
         {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        QVERIFY2(!actions.contains(QLatin1String(offered)), qPrintable(actions));

    // Minimising it is the window manager's choice: the box asks for neither a
    // minimise nor a maximise button or function in its Motif hints (flags,
    // functions, decorations), which openbox reads for the title bar only.
    const QString motif = m_desktop.property(box, QStringLiteral("_MOTIF_WM_HINTS"));
    const QStringList fields = motif.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    QVERIFY2(fields.size() >= 3, qPrintable(motif));
    bool ok = false;
    const uint flags = fields[0].trimmed().toUInt(&ok, 16);
    const uint functions = fields[1].trimmed().toUInt(&ok, 16);
    const uint decorations = fields[2].trimmed().toUInt(&ok, 16);
    QCOMPARE(flags & 0x3, 0x3u); // both fields are given
    QCOMPARE(functions & (0x1 | 0x8 | 0x10), 0u); // not all, no minimise, no maximise
    QVERIFY(functions & 0x20); // close
    QCOMPARE(decorations & (0x1 | 0x20 | 0x40), 0u); // not all, no minimise or maximise button
}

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

// The closing cue holds the program for a second; the window is gone long
// before that, not frozen on screen.
void DesktopWindowsTest::closingHidesTheWindowAtOnce()
{
    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    const QString window = startProgram(program);
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QTest::qWait(500); // the sound device is open: the close holds

    QElapsedTimer sinceClose;
    sinceClose.start();
    QVERIFY(m_desktop.keys({QStringLiteral("alt+F4")})); // unmodified text: no question
    QVERIFY(Desktop::waitUntil([&] { return !program.visibleWindows().contains(window); }, 5000, 10));
    const qint64 hiddenAfter = sinceClose.elapsed();
    const bool runningThen = processRuns(program.pid());
    QVERIFY2(hiddenAfter < 500, qPrintable(QStringLiteral("hidden %1 ms after the close").arg(hiddenAfter)));
    QVERIFY2(runningThen, "the window went only with the program");
    QCOMPARE(program.waitForExit(), std::optional<int>(0));
}

// Started where some other README.TXT lies, Help still shows the guide beside
// the program. A stand-in xdg-open first on PATH notes what it was asked to open.
void DesktopWindowsTest::helpShowsTheProgramsOwnGuide()
{
    const QString folder = m_desktop.folder() + QLatin1String("/help");
    const QString bin = folder + QLatin1String("/bin");
    QVERIFY(QDir().mkpath(bin));
    QFile other(folder + QLatin1String("/README.TXT"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("someone else's read-me");
    other.close();
    const QString log = folder + QLatin1String("/help.log");
    QFile viewer(bin + QLatin1String("/xdg-open"));
    QVERIFY(viewer.open(QIODevice::WriteOnly));
    viewer.write("#!/bin/sh\necho \"$*\" >> " + Desktop::shellQuoted(log).toLocal8Bit() + "\n");
    viewer.close();
    QVERIFY(viewer.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    program.setEnv(QStringLiteral("PATH"), bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    program.setEnv(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("null"));
    program.setWorkingDirectory(folder);
    QVERIFY(program.start());
    const QString window = program.waitForWindow(QStringLiteral("Clattern"));
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(m_desktop.activate(window));
    QVERIFY(program.keysOpeningWindow({QStringLiteral("alt+h")}));
    QVERIFY(m_desktop.keys({QStringLiteral("h")}));
    const QString guide = QFileInfo(QStringLiteral(CLATTERN_PROGRAM)).absolutePath() + QLatin1String("/README.TXT");
    const auto asked = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    QVERIFY(Desktop::waitUntil([&] { return asked().endsWith(QLatin1Char('\n')); }, 10000));
    QCOMPARE(asked(), guide + QLatin1Char('\n'));
    QCOMPARE(program.visibleWindows(), QStringList{window}); // no error box

    // A viewer that starts and then fails, as xdg-open does where no program
    // takes plain text: the error box comes once it has ended.
    QVERIFY(viewer.open(QIODevice::WriteOnly | QIODevice::Truncate));
    viewer.write("#!/bin/sh\necho \"$*\" >> " + Desktop::shellQuoted(log).toLocal8Bit()
                 + "\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    viewer.close();
    QVERIFY(program.keysOpeningWindow({QStringLiteral("alt+h")}));
    QVERIFY(m_desktop.keys({QStringLiteral("h")}));
    QString box;
    QVERIFY(Desktop::waitUntil(
        [&] {
            box = m_desktop
                      .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(program.pid()), QStringLiteral("--name"), QStringLiteral("^Clattern$")},
                               5000)
                      .out.section(QLatin1Char('\n'), 0, 0);
            return !box.isEmpty();
        },
        10000, 100));
    QCOMPARE(asked(), guide + QLatin1Char('\n') + guide + QLatin1Char('\n'));
    // A busy window manager may not yet have given the box the focus: it is
    // asked to, and Return pressed again while the box stays.
    for (int attempt = 0; attempt < 3 && program.visibleWindows() != QStringList{window}; ++attempt) {
        m_desktop.activate(box);
        QVERIFY(m_desktop.keys({QStringLiteral("Return")}));
        Desktop::waitUntil([&] { return program.visibleWindows() == QStringList{window}; }, 3000, 100);
    }
    QVERIFY2(program.visibleWindows() == QStringList{window},
             qPrintable(QStringLiteral("shown: ") + program.visibleWindows().join(QLatin1Char(' ')) + QStringLiteral("; main ")
                        + window + QStringLiteral(", box ") + box));
}

void DesktopWindowsTest::bigFileShowsWhileItLoads_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("loaded") << false;
    QTest::newRow("stopped by Escape") << true;
}

// A file big enough to take a while: the window shows and takes keys at once,
// paints the text once it is in, and Escape (a real key) gives it up.
void DesktopWindowsTest::bigFileShowsWhileItLoads()
{
    QFETCH(bool, escape);
    const QString path = m_desktop.folder() + QLatin1String("/big.txt");
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray line = QStringLiteral("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n").toUtf8();
        for (int i = 0; i < 30 * 1000 * 1000 / line.size(); ++i)
            file.write(line);
    }

    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    program.setArguments({path});
    const QString window = startProgram(program);
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    // Shown before the file is in: the title does not name it yet.
    QCOMPARE(m_desktop.windowName(window), QStringLiteral("新規文章 -- Clattern !"));
    if (escape) {
        QVERIFY(m_desktop.keys({QStringLiteral("Escape")}));
        QTest::qWait(3000);
        QCOMPARE(m_desktop.windowName(window), QStringLiteral("新規文章 -- Clattern !"));
        // The text of before (none) is editable again.
        QVERIFY(m_desktop.type(QStringLiteral("a")));
        QVERIFY(Desktop::waitUntil(
            [&] { return m_desktop.windowName(window) == QStringLiteral("*新規文章 -- Clattern !"); }, 5000));
    } else {
        QVERIFY2(Desktop::waitUntil([&] { return m_desktop.windowName(window) == QStringLiteral("big -- Clattern !"); },
                                    60000),
                 qPrintable(m_desktop.windowName(window)));
        // Painted again once all of it is in: the text shows, and the status
        // bar's progress bar (blue while it runs) has gone from the screen.
        const std::optional<QRect> frame = m_desktop.geometry(window);
        QVERIFY(frame);
        const auto count = [](const QImage &screen, const QRect &area, auto &&wanted) {
            int found = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    found += wanted(QColor(screen.pixel(x, y)));
            return found;
        };
        const auto dark = [](const QColor &c) { return qGray(c.rgb()) < 96; };
        const auto blue = [](const QColor &c) { return c.blue() > 150 && c.red() < 100; };
        QVERIFY(Desktop::waitUntil(
            [&] {
                const QImage screen = m_desktop.screenshot();
                const QRect text = frame->adjusted(0, frame->height() / 8, 0, -frame->height() / 2) & screen.rect();
                const QRect statusBar = frame->adjusted(0, frame->height() - 40, 0, 0) & screen.rect();
                return count(screen, text, dark) > 1000 && count(screen, statusBar, blue) == 0;
            },
            5000));
    }
    program.kill();
}

QTEST_GUILESS_MAIN(DesktopWindowsTest)
#include "tst_desktop_windows.moc"
