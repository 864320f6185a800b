#include "DesktopSession.h"
#include "TestFiles.h"

#include <QtTest>

// The view and the recent files as a user meets them: the built program on a
// desktop of its own (Xvfb + openbox), in Japanese, driven by real X keys. The
// zoom is measured on the screen itself, the recent list across a restart.
class DesktopViewToolsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void zoomEnlargesTheText();
    void recentFilesAcrossARestart();

private:
    // The program started in a folder of the test's own, with settings and
    // recovery copies of its own there (the zoom and the recent list are
    // remembered; a copy of unsaved text left by a run before would be offered).
    void startIn(Desktop::Program &program, const QString &folder, const QStringList &arguments) const;
    // The height of the text drawn in the window's text area, once it has
    // stayed the same for a moment; -1 when the text area is not found.
    int settledTextHeight(const QString &window) const;

    Desktop::Session m_desktop{Desktop::Session::Options{.screenshots = true}};
};

void DesktopViewToolsTest::initTestCase()
{
    if (const QString why = m_desktop.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no desktop to run on: ") + why));
    if (m_desktop.screenshot().isNull())
        QSKIP("Xvfb keeps no screen file to take screenshots from (-fbdir)");
}

void DesktopViewToolsTest::startIn(Desktop::Program &program, const QString &folder,
                                   const QStringList &arguments) const
{
    program.setEnv(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    program.setEnv(QStringLiteral("XDG_CONFIG_HOME"), folder + QLatin1String("/config"));
    program.setEnv(QStringLiteral("XDG_STATE_HOME"), folder + QLatin1String("/state"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("wave"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO_FILE"), folder + QLatin1String("/mix.wav"));
    program.setWorkingDirectory(folder);
    program.setArguments(arguments);
    QVERIFY(program.start());
}

namespace {

// The longest run of the text's white background along a line of pixels.
template<typename IsWhite>
std::pair<int, int> longestWhiteRun(int length, IsWhite isWhite)
{
    int bestStart = 0, bestLength = 0;
    for (int at = 0; at < length;) {
        int end = at;
        while (end < length && isWhite(end))
            ++end;
        if (end - at > bestLength) {
            bestStart = at;
            bestLength = end - at;
        }
        at = std::max(end, at + 1);
    }
    return {bestStart, bestStart + bestLength};
}

// The text area's empty part: the longest white run down a column right of
// the text (the menu bar and the status bar are grey), then across its middle
// (the scroll bars and the frame are not white).
QRect textArea(const QImage &window)
{
    constexpr QRgb white = qRgb(255, 255, 255);
    const int x = window.width() * 3 / 4;
    const auto [top, bottom] =
        longestWhiteRun(window.height(), [&](int y) { return window.pixel(x, y) == white; });
    const int y = (top + bottom) / 2;
    const auto [left, right] = longestWhiteRun(window.width(), [&](int x) { return window.pixel(x, y) == white; });
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// From the first row with dark pixels to the last, in the text area. The
// caret is one pixel wide: a row needs two dark pixels to count.
int textHeight(const QImage &window)
{
    const QRect area = textArea(window);
    if (area.height() < 50 || area.width() < 50)
        return -1;
    int first = -1, last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int dark = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(window.pixel(x, y)) < 128)
                ++dark;
        if (dark >= 2) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

int DesktopViewToolsTest::settledTextHeight(const QString &window) const
{
    int height = -2;
    Desktop::waitUntil(
        [&] {
            const std::optional<QRect> area = m_desktop.geometry(window);
            if (!area)
                return false;
            const int before = height;
            height = textHeight(m_desktop.screenshot().copy(*area));
            return height == before && height > 0;
        },
        5000, 300);
    return height;
}

// Ctrl++ twice makes the letters taller on the screen; Ctrl+0 brings them back.
void DesktopViewToolsTest::zoomEnlargesTheText()
{
    const QString folder = m_desktop.folder() + QLatin1String("/zoom");
    QDir().mkpath(folder);
    const QString memo = folder + QLatin1String("/memo.txt");
    TestFiles::writeFile(memo, {});

    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    startIn(program, folder, {memo});
    const QString window = program.waitForWindow(QStringLiteral("memo -- Clattern !"), 30000);
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(m_desktop.activate(window));
    QVERIFY(m_desktop.type(QStringLiteral("Hgy Hgy"), 50));
    // The pointer, drawn into the screen, out of the way of the text area.
    QVERIFY(m_desktop.xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}).ok());

    const int plain = settledTextHeight(window);
    QVERIFY2(plain > 0, "no text found in the text area");
    QVERIFY(m_desktop.keys({QStringLiteral("ctrl+plus"), QStringLiteral("ctrl+plus")}));
    int zoomed = 0;
    QVERIFY2(Desktop::waitUntil([&] { return (zoomed = settledTextHeight(window)) > plain; }, 5000),
             qPrintable(QStringLiteral("%1 px at 100 %, %2 px after Ctrl++ twice").arg(plain).arg(zoomed)));
    QVERIFY(m_desktop.keys({QStringLiteral("ctrl+0")}));
    int reset = 0;
    QVERIFY2(Desktop::waitUntil([&] { return (reset = settledTextHeight(window)) == plain; }, 5000),
             qPrintable(QStringLiteral("%1 px at 100 %, %2 px after Ctrl+0").arg(plain).arg(reset)));
    qInfo("text %d px high at 100 %%, %d px after Ctrl++ twice", plain, zoomed);
    program.kill();
}

// Each file opened goes to the top of ﾌｧｲﾙ → 最近使ったファイル; after a
// restart, item 1 opens the last one and item 2 the one before.
void DesktopViewToolsTest::recentFilesAcrossARestart()
{
    const QString folder = m_desktop.folder() + QLatin1String("/recent");
    QDir().mkpath(folder);
    for (const QString &name : {QStringLiteral("first"), QStringLiteral("second")}) {
        const QString path = folder + u'/' + name + QLatin1String(".txt");
        TestFiles::writeFile(path, name.toUtf8());
        Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
        startIn(program, folder, {path});
        const QString window = program.waitForWindow(name + QLatin1String(" -- Clattern !"));
        QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
        QVERIFY(m_desktop.activate(window));
        QVERIFY(m_desktop.keys({QStringLiteral("alt+F4")}));
        QCOMPARE(program.waitForExit(), std::optional<int>(0));
    }

    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    startIn(program, folder, {});
    const QString window = program.waitForWindow(QStringLiteral("新規文章 -- Clattern !"));
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(m_desktop.activate(window));
    for (const auto &[item, name] : {std::pair{QStringLiteral("1"), QStringLiteral("second")},
                                     std::pair{QStringLiteral("2"), QStringLiteral("first")}}) {
        QVERIFY(program.keysOpeningWindow({QStringLiteral("alt+f")}));
        QVERIFY(program.keysOpeningWindow({QStringLiteral("r")})); // 最近使ったファイル
        QVERIFY(m_desktop.keys({item}));
        QTRY_COMPARE(m_desktop.windowName(window), name + QLatin1String(" -- Clattern !"));
    }
    program.kill();
}

QTEST_GUILESS_MAIN(DesktopViewToolsTest)
#include "tst_desktop_viewtools.moc"
