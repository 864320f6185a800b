// Starts a program and watches it from outside, on the X display: the time from
// its start to a shown window whose title holds a given text, its resident
// memory soon after, and its processor time while it sits idle.
//
//     bench_launch startup LABEL PROGRAM
//         start-up five times (window shown), then one run
//         left idle: processor time before and after the device's idle pause
//     bench_launch beside-bare LABEL RUNS PROGRAM BARE
//         start-up of PROGRAM and of BARE (bench_bare_window: a bare Qt main
//         window with a plain-text area), alternately RUNS times each; both
//         medians and their ratio
//     bench_launch beside-set LABEL RUNS PROGRAM SET
//         start-up of PROGRAM with the default set and with SET (an id as the
//         settings hold it, e.g. builtin/typewriter) chosen, alternately RUNS
//         times each: both medians and their ratio, and resident memory 1 s
//         after the window shows (the set decoded by then)
//     bench_launch open FILE REPEATS NAME PROGRAM [NAME PROGRAM ...]
//         each program opening FILE from its command line, in turn, until its
//         window's title names the file; the first is compared with the others

#include "BenchChild.h"
#include "BenchReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's macros that clash with names used here.
#undef None
#undef Bool
#undef Status

#include <csignal>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace Bench;
using namespace std::chrono_literals;

namespace {

constexpr auto GiveUpAfter = 60s;

// Titles of the shown top-level windows of the display.
class XDisplay
{
public:
    XDisplay()
        : m_display(XOpenDisplay(nullptr))
    {
        // A window can go away between listing and looking at it: not an error here.
        XSetErrorHandler([](::Display *, XErrorEvent *) { return 0; });
        if (m_display) {
            m_netWmName = XInternAtom(m_display, "_NET_WM_NAME", False);
            m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        }
    }
    ~XDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    // Looks below the top level too: a window manager puts each window in a frame.
    bool showsTitleWith(const QString &text) { return showsTitleBelow(DefaultRootWindow(m_display), text, 3); }

private:
    bool showsTitleBelow(Window parentWindow, const QString &text, int depth)
    {
        Window root = 0, parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, parentWindow, &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            found = titleOf(children[i]).contains(text) || (depth > 1 && showsTitleBelow(children[i], text, depth - 1));
        }
        if (children)
            XFree(children);
        return found;
    }

    QString titleOf(Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        QString title;
        if (XGetWindowProperty(m_display, window, m_netWmName, 0, 1024, False, m_utf8, &type, &format, &items,
                               &after, &data)
                == Success
            && data) {
            title = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(items));
            XFree(data);
        }
        return title;
    }

    ::Display *m_display;
    Atom m_netWmName = 0;
    Atom m_utf8 = 0;
};

// Milliseconds from the child's start until a shown window's title holds text.
std::optional<double> waitForTitle(XDisplay &display, const Child &child, const QString &text)
{
    while (Clock::now() - child.started < GiveUpAfter) {
        if (display.showsTitleWith(text))
            return milliseconds(Clock::now() - child.started);
        if (!child.isRunning())
            return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

double idlePercent(const Child &child, std::chrono::milliseconds span)
{
    const double before = child.processorSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(span);
    return 100.0 * (child.processorSeconds() - before) / (milliseconds(Clock::now() - start) / 1000.0);
}

int startup(XDisplay &display, const QString &label, const QString &program)
{
    // Every window title of the program ends in its name.
    const QString title = QStringLiteral("Clattern");
    constexpr int Runs = 5;
    Samples times, resident;
    for (int i = 0; i < Runs; ++i) {
        Child child({program});
        const std::optional<double> shown = waitForTitle(display, child, title);
        if (!shown) {
            row(QStringLiteral("8"), QStringLiteral("%1: error").arg(label), QStringLiteral("no window"));
            return 1;
        }
        times.add(*shown);
        // The sound device opens once the window has painted: count it in.
        std::this_thread::sleep_for(500ms);
        resident.add(child.residentMiB());
    }
    row(QStringLiteral("8"), QStringLiteral("%1: start -> window shown").arg(label),
        QStringLiteral("median %1, max %2 ms (n=%3)").arg(fixed(times.median()), fixed(times.max())).arg(Runs),
        QStringLiteral("<= 200 ms"), verdict(times.median() <= 200));
    row(QStringLiteral("8"), QStringLiteral("%1: resident memory 0.5 s later").arg(label),
        QStringLiteral("median %1, max %2 MiB").arg(fixed(resident.median()), fixed(resident.max())),
        QStringLiteral("<= 60 MB"), verdict(resident.max() * 1.048576 <= 60));

    // One run left alone: the device mixes for 5 s after the start cue, then pauses.
    Child child({program});
    if (!waitForTitle(display, child, title))
        return 1;
    const auto shownAt = Clock::now();
    std::this_thread::sleep_for(500ms);
    const double beforePause = idlePercent(child, 4000ms);
    std::this_thread::sleep_until(shownAt + 6s);
    const double idle = idlePercent(child, 10s);
    row(QStringLiteral("9"), QStringLiteral("%1: idle 0.5-4.5 s after start (device mixing)").arg(label),
        QStringLiteral("%1 % of a core").arg(fixed(beforePause, 2)));
    row(QStringLiteral("9"), QStringLiteral("%1: idle 10 s, from 6 s after start").arg(label),
        QStringLiteral("%1 % of a core").arg(fixed(idle, 2)), QStringLiteral("< 0.5 %"), verdict(idle < 0.5));
    row(QStringLiteral("9"), QStringLiteral("%1: resident memory after idling").arg(label),
        QStringLiteral("%1 MiB").arg(fixed(child.residentMiB())));
    return 0;
}

int besideBare(XDisplay &display, const QString &label, int runs, const QString &program, const QString &bare)
{
    const QString programTitle = QStringLiteral("Clattern");
    const QString bareTitle = QStringLiteral("bare Qt window"); // as bench_bare_window names its window
    Samples programTimes, bareTimes;
    // Alternately, so that whatever else the machine does weighs on both alike.
    for (int i = 0; i < runs; ++i) {
        for (const bool isBare : {false, true}) {
            std::optional<double> shown;
            {
                Child child({isBare ? bare : program});
                shown = waitForTitle(display, child, isBare ? bareTitle : programTitle);
            }
            if (!shown) {
                row(QStringLiteral("8"), QStringLiteral("%1: error").arg(label),
                    QStringLiteral("%1 showed no window").arg(isBare ? bare : program));
                return 1;
            }
            std::fprintf(stderr, "%s: %.1f ms\n", qPrintable(isBare ? bare : program), *shown);
            (isBare ? bareTimes : programTimes).add(*shown);
            std::this_thread::sleep_for(200ms); // let the window manager forget the window
        }
    }
    const double ratio = programTimes.median() / bareTimes.median();
    row(QStringLiteral("8"), QStringLiteral("%1: start -> window shown, Clattern / bare QMainWindow + QPlainTextEdit").arg(label),
        QStringLiteral("median %1 / %2 ms, %3x (n=%4 each, interleaved)")
            .arg(fixed(programTimes.median()), fixed(bareTimes.median()), fixed(ratio, 2))
            .arg(runs),
        QStringLiteral("<= 1.2x"), verdict(ratio <= 1.2));
    return 0;
}

int besideSet(XDisplay &display, const QString &label, int runs, const QString &program, const QString &set)
{
    // A settings folder of each run's own: the default set's is empty.
    QTemporaryDir homes;
    const QString withDefault = homes.filePath(QStringLiteral("default")), withSet = homes.filePath(QStringLiteral("set"));
    QDir().mkpath(withDefault + QStringLiteral("/clattern"));
    QDir().mkpath(withSet + QStringLiteral("/clattern"));
    QFile conf(withSet + QStringLiteral("/clattern/clattern.conf"));
    if (!conf.open(QIODevice::WriteOnly) || conf.write(QStringLiteral("[sound]\nset=%1\n").arg(set).toUtf8()) < 0)
        return 1;
    conf.close();
    Samples times[2], resident[2];
    for (int i = 0; i < runs; ++i) {
        for (const bool chosen : {false, true}) {
            Child child({QStringLiteral("env"), QStringLiteral("XDG_CONFIG_HOME=") + (chosen ? withSet : withDefault), program});
            const std::optional<double> shown = waitForTitle(display, child, QStringLiteral("Clattern"));
            if (!shown) {
                row(QStringLiteral("14"), QStringLiteral("%1: error").arg(label), QStringLiteral("no window"));
                return 1;
            }
            times[chosen].add(*shown);
            std::this_thread::sleep_for(1s);
            resident[chosen].add(child.residentMiB());
        }
    }
    const double ratio = times[1].median() / times[0].median();
    row(QStringLiteral("14"), QStringLiteral("%1: start -> window shown, %2 chosen / the default set").arg(label, set),
        QStringLiteral("median %1 / %2 ms, %3x (n=%4 each, interleaved)")
            .arg(fixed(times[1].median()), fixed(times[0].median()), fixed(ratio, 2))
            .arg(runs),
        QStringLiteral("<= 1.05x"), verdict(ratio <= 1.05));
    row(QStringLiteral("14"), QStringLiteral("%1: resident memory 1 s after the window shows, %2 chosen / the default set").arg(label, set),
        QStringLiteral("median %1 / %2 MiB").arg(fixed(resident[1].median()), fixed(resident[0].median())));
    return 0;
}

int open(XDisplay &display, const QStringList &arguments)
{
    const QString file = QFileInfo(arguments.value(0)).absoluteFilePath();
    const int repeats = std::max(1, arguments.value(1).toInt());
    const QString label = QFileInfo(file).fileName();
    // Clattern titles a document without its ".txt"; FeatherPad keeps it.
    const QString titled = QFileInfo(file).completeBaseName();
    QStringList names, programs;
    for (int i = 2; i + 1 < arguments.size(); i += 2) {
        names << arguments[i];
        programs << arguments[i + 1];
    }
    std::vector<Samples> times(size_t(programs.size())), resident(size_t(programs.size())),
        settled(size_t(programs.size()));
    for (int round = 0; round < repeats; ++round) {
        for (qsizetype p = 0; p < programs.size(); ++p) {
            Child child({programs[p], file});
            if (const std::optional<double> shown = waitForTitle(display, child, titled)) {
                times[size_t(p)].add(*shown);
                resident[size_t(p)].add(child.residentMiB());
                // What the open leaves held, once whatever follows the title is done.
                std::this_thread::sleep_for(3s);
                settled[size_t(p)].add(child.residentMiB());
            }
        }
    }
    for (qsizetype p = 0; p < programs.size(); ++p) {
        const Samples &t = times[size_t(p)];
        if (t.isEmpty()) {
            row(QStringLiteral("6"), QStringLiteral("%1: %2").arg(label, names[p]),
                QStringLiteral("title never named the file within %1 s").arg(GiveUpAfter.count()));
            continue;
        }
        const bool compared = p == 0 && programs.size() > 1 && !times[1].isEmpty();
        row(QStringLiteral("6"), QStringLiteral("%1: %2, start -> title names the file").arg(label, names[p]),
            QStringLiteral("median %1 ms (n=%2), resident %3 MiB")
                .arg(fixed(t.median(), 0))
                .arg(t.count())
                .arg(fixed(resident[size_t(p)].median(), 0)),
            compared ? QStringLiteral("ahead of %1").arg(names[1]) : QString(),
            compared ? verdict(t.median() < times[1].median()) : Verdict::None);
        const bool bothSettled = compared && !settled[1].isEmpty();
        row(QStringLiteral("6"), QStringLiteral("%1: %2, resident 3 s after the title").arg(label, names[p]),
            QStringLiteral("median %1 MiB").arg(fixed(settled[size_t(p)].median(), 0)),
            bothSettled ? QStringLiteral("<= %1's").arg(names[1]) : QString(),
            bothSettled ? verdict(settled[0].median() <= settled[1].median()) : Verdict::None);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString mode = arguments.value(0);
    if (!arguments.isEmpty())
        arguments.removeFirst();

    XDisplay display;
    if (!display.isOpen()) {
        std::fputs("bench_launch: no X display\n", stderr);
        return 1;
    }
    if (mode == QLatin1String("startup") && arguments.size() == 2)
        return startup(display, arguments[0], arguments[1]);
    if (mode == QLatin1String("beside-bare") && arguments.size() == 4)
        return besideBare(display, arguments[0], std::max(1, arguments[1].toInt()), arguments[2], arguments[3]);
    if (mode == QLatin1String("beside-set") && arguments.size() == 4)
        return besideSet(display, arguments[0], std::max(1, arguments[1].toInt()), arguments[2], arguments[3]);
    if (mode == QLatin1String("open") && arguments.size() >= 4)
        return open(display, arguments);
    std::fputs("usage: bench_launch startup LABEL PROGRAM | beside-bare LABEL RUNS PROGRAM BARE\n"
               "     | beside-set LABEL RUNS PROGRAM SET\n"
               "     | open FILE REPEATS NAME PROGRAM [NAME PROGRAM ...]\n",
               stderr);
    return 2;
}
