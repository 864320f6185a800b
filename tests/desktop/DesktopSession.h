#pragma once

// A desktop of its own for tests that use the built program as a person would:
// an X server (Xvfb) on a display it picks itself, the openbox window manager,
// real X input through xdotool (XTest), and the program as a separate process
// with its own environment, arguments and working folder.
//
//   Desktop::Session desktop;
//   if (const QString why = desktop.start(); !why.isEmpty())
//       QSKIP(qPrintable(why));
//   Desktop::Program program(desktop, CLATTERN_PROGRAM);
//   program.setEnv("LANG", "ja_JP.UTF-8");
//   QVERIFY(program.start());
//   const QString window = program.waitForWindow();
//   desktop.activate(window);
//   desktop.keys({"a", "Return"});
//   program.kill();                        // or close it: desktop.keys({"alt+F4"})

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QtEndian>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <optional>
#include <sys/types.h>

namespace Desktop {

// A helper program's end: exit code (-1 when it crashed or ran out of time) and output.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
    bool ok() const { return exitCode == 0; }
};

inline Result runTool(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment, int timeoutMs = 15000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    if (!process.waitForStarted(5000)) {
        result.err = program + QLatin1String(": ") + process.errorString();
        return result;
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        result.err = program + QLatin1String(" did not finish in time");
        return result;
    }
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    result.err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// The programs of those names that are not on the PATH, for a skip message.
inline QStringList missingTools(const QStringList &names)
{
    QStringList missing;
    for (const QString &name : names)
        if (QStandardPaths::findExecutable(name).isEmpty())
            missing << name;
    return missing;
}

// The text as a POSIX regular expression that matches it literally (xdotool
// takes names as patterns); other characters, Japanese ones too, stay as they are.
inline QString regexLiteral(const QString &text)
{
    QString pattern;
    for (const QChar c : text) {
        if (QStringView(u".[]{}()*+?^$|\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern;
}

inline QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Copies the program into `folder`, with the audio module that it loads from
// beside itself where the build has one; says whether every file copied.
inline bool copyProgram(const QString &program, const QString &folder)
{
    const QString module = QFileInfo(program).absolutePath() + QLatin1String("/clattern-audio.so");
    const QString to = folder + QLatin1Char('/');
    return QFile::copy(program, to + QFileInfo(program).fileName())
           && (!QFile::exists(module) || QFile::copy(module, to + QFileInfo(module).fileName()));
}

// Waits until the condition holds or the time is up; says whether it held.
template<typename Condition>
bool waitUntil(Condition condition, int timeoutMs, int stepMs = 50)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(stepMs);
    }
    return true;
}

// An X server with a window manager, and a private folder for the run's files.
class Session
{
public:
    struct Options
    {
        QSize screen{1280, 1024};
        int dpi = 96;
        bool windowManager = true;
        // Whether screenshot() can take the screen: Xvfb keeps it in a file.
        bool screenshots = false;
    };

    Session() : Session(Options{}) {}
    explicit Session(const Options &options) : m_options(options) {}
    ~Session() { stop(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Starts the X server and the window manager. Returns an empty string when
    // the desktop runs, otherwise why it cannot (for a skip or a failure message).
    QString start()
    {
        QStringList needed = {QStringLiteral("Xvfb"), QStringLiteral("xdotool"), QStringLiteral("xprop")};
        if (m_options.windowManager)
            needed << QStringLiteral("openbox");
        if (const QStringList missing = missingTools(needed); !missing.isEmpty())
            return QLatin1String("not installed: ") + missing.join(QLatin1String(", "));
        if (!m_folder.isValid())
            return QStringLiteral("no temporary folder");
        QDir(m_folder.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(folder() + QLatin1String("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Xvfb picks a free display and writes its number to the given descriptor.
        const QString numberFile = folder() + QLatin1String("/display");
        // xdotool holds a key down for half the pause after it: on a loaded
        // machine, long enough for the server's own key repeat (after 660 ms)
        // to type it twice. Keys repeat only after 10 s here.
        QString command =
            QStringLiteral("exec Xvfb -displayfd 3 -screen 0 %1x%2x24 -dpi %3 -ardelay 10000 -nolisten tcp -noreset")
                .arg(m_options.screen.width())
                .arg(m_options.screen.height())
                .arg(m_options.dpi);
        if (m_options.screenshots) {
            QDir(folder()).mkpath(QStringLiteral("screen"));
            command += QLatin1String(" -fbdir ") + shellQuoted(folder() + QLatin1String("/screen"));
        }
        command += QLatin1String(" 3>") + shellQuoted(numberFile);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(folder() + QLatin1String("/xvfb.log"));
        m_server.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        if (!m_server.waitForStarted(5000))
            return QLatin1String("Xvfb: ") + m_server.errorString();
        const auto displayNumber = [&] {
            QFile file(numberFile);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        if (!waitUntil([&] { return displayNumber().endsWith('\n') || m_server.state() == QProcess::NotRunning; },
                       15000)
            || !displayNumber().endsWith('\n'))
            return QLatin1String("Xvfb did not start: ") + log(QStringLiteral("xvfb.log"));
        m_display = QLatin1Char(':') + QString::fromLatin1(displayNumber().trimmed());

        if (m_options.windowManager) {
            m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
            m_windowManager.setStandardOutputFile(folder() + QLatin1String("/openbox.log"));
            m_windowManager.setProcessEnvironment(environment());
            m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            // openbox announces itself on the root window once it manages windows.
            const bool managing = waitUntil(
                [&] {
                    const Result check = tool(QStringLiteral("xprop"),
                                              {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                    return check.out.contains(QLatin1String("window id"))
                           || m_windowManager.state() == QProcess::NotRunning;
                },
                10000);
            if (!managing || m_windowManager.state() == QProcess::NotRunning)
                return QLatin1String("openbox did not start: ") + log(QStringLiteral("openbox.log"));
        }
        return {};
    }

    void stop()
    {
        for (QProcess *process : {&m_windowManager, &m_server}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    QString display() const { return m_display; }
    QSize screenSize() const { return m_options.screen; }
    // A folder of this session's own, removed with it.
    QString folder() const { return m_folder.path(); }
    QString log(const QString &name) const
    {
        QFile file(folder() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
    }

    // The environment of a process on this desktop: this display, X11 only, a
    // private runtime folder, no locale of the caller's beyond LANG, and no
    // session bus or session manager of the caller's (a bus address that leads
    // nowhere keeps D-Bus from starting one).
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"WAYLAND_DISPLAY", "SESSION_MANAGER", "XAUTHORITY", "QT_QPA_PLATFORM",
                                 "QT_IM_MODULE", "GTK_IM_MODULE", "XMODIFIERS", "CLATTERN_AUDIO", "CLATTERN_AUDIO_FILE", "LC_ALL",
                                 "LANGUAGE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder() + QLatin1String("/runtime"));
        // Recovery copies and settings of this run only: a copy left by an earlier
        // run would be offered, and its box would take the keys.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), folder() + QLatin1String("/state"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder() + QLatin1String("/config"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QLatin1String("unix:path=") + folder() + QLatin1String("/no-bus"));
        return environment;
    }

    // Runs an X client (xprop, setxkbmap, ...) on this display.
    Result tool(const QString &program, const QStringList &arguments, int timeoutMs = 15000) const
    {
        return runTool(program, arguments, environment(), timeoutMs);
    }
    Result xdotool(const QStringList &arguments, int timeoutMs = 15000) const
    {
        return tool(QStringLiteral("xdotool"), arguments, timeoutMs);
    }

    // Real input, as from the keyboard and mouse (XTest), to whatever has the focus.
    bool activate(const QString &window) const
    {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}).ok();
    }
    // Key names as xdotool knows them ("a", "shift+a", "Left", "Return", "alt+f").
    bool keys(const QStringList &names, int delayMs = 100) const
    {
        return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} + names)
            .ok();
    }
    bool type(const QString &text, int delayMs = 100) const
    {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text}).ok();
    }
    // Moves the pointer to a point of the window (its client area's coordinates).
    bool pointTo(const QString &window, const QPoint &at) const
    {
        // Not --sync: that waits for a move, and the pointer may be there already.
        const bool moved = xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                    QString::number(at.x()), QString::number(at.y())})
                               .ok();
        QThread::msleep(100);
        return moved;
    }
    // Button 1 left, 2 middle, 3 right; several clicks with the given pause between them.
    bool click(int button = 1, int repeat = 1, int delayMs = 100) const
    {
        return xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                        QStringLiteral("--delay"), QString::number(delayMs), QString::number(button)})
            .ok();
    }

    // The window's client area: position on the screen and size.
    std::optional<QRect> geometry(const QString &window) const
    {
        const Result result = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        if (!result.ok())
            return std::nullopt;
        QHash<QString, int> values;
        for (const QString &line : result.out.split(QLatin1Char('\n'))) {
            const QStringList pair = line.split(QLatin1Char('='));
            if (pair.size() == 2)
                values.insert(pair[0], pair[1].toInt());
        }
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }
    QString windowName(const QString &window) const
    {
        return xdotool({QStringLiteral("getwindowname"), window}).out;
    }
    // The screen as it shows now, or a null image when the session was started
    // without screenshots. Xvfb keeps the screen in a file in the X Window Dump
    // format: a header of 32-bit big-endian fields and the window's name, the
    // colour map, then the pixels (32 bits each at the depth of 24 used here).
    QImage screenshot() const
    {
        QFile file(folder() + QLatin1String("/screen/Xvfb_screen0"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray dump = file.readAll();
        constexpr qsizetype headerFields = 25;
        if (dump.size() < headerFields * 4)
            return {};
        const auto field = [&](int index) { return qFromBigEndian<quint32>(dump.constData() + 4 * index); };
        const quint32 headerSize = field(0), format = field(2), width = field(4), height = field(5),
                      byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12),
                      redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
        const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 12;
        constexpr quint32 zPixmap = 2, leastSignificantFirst = 0;
        if (format != zPixmap || bitsPerPixel != 32 || redMask != 0xff0000 || greenMask != 0xff00
            || blueMask != 0xff || dump.size() < start + qsizetype(bytesPerLine) * height)
            return {};
        QImage image(int(width), int(height), QImage::Format_RGB32);
        for (quint32 y = 0; y < height; ++y) {
            const char *row = dump.constData() + start + qsizetype(bytesPerLine) * y;
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
            for (quint32 x = 0; x < width; ++x) {
                const quint32 pixel = byteOrder == leastSignificantFirst ? qFromLittleEndian<quint32>(row + 4 * x)
                                                                         : qFromBigEndian<quint32>(row + 4 * x);
                line[x] = 0xff000000 | pixel;
            }
        }
        return image;
    }

    // One property of a window as xprop prints it ("_NET_WM_ALLOWED_ACTIONS", "WM_NORMAL_HINTS").
    QString property(const QString &window, const QString &name) const
    {
        return tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name}).out;
    }

private:
    Options m_options;
    QTemporaryDir m_folder;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};

// A program started on a session's desktop; killed when this object ends.
class Program
{
public:
    Program(const Session &session, const QString &executable)
        : Program(session.folder(), session.environment(), executable)
    {
        m_session = &session;
    }
    // On a desktop other than an X session's (Wayland): its output goes to the
    // folder; the window queries below are the X session's and not for it.
    Program(const QString &folder, const QProcessEnvironment &environment, const QString &executable)
        : m_folder(folder), m_executable(executable), m_environment(environment)
    {
        static int count = 0;
        m_outputName = QStringLiteral("program-%1").arg(++count);
    }
    ~Program() { kill(); }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    void setWorkingDirectory(const QString &folder) { m_workingDirectory = folder; }
    void setEnv(const QString &name, const QString &value) { m_environment.insert(name, value); }
    void unsetEnv(const QString &name) { m_environment.remove(name); }
    // The whole environment, to start it as another user or under a wrapper.
    QProcessEnvironment &environment() { return m_environment; }
    // Runs the executable through another program (setpriv, env ...): the
    // wrapper's arguments come first, then the executable and its arguments.
    // The wrapper must exec the program, so that windows carry the process id.
    void setWrapper(const QString &program, const QStringList &arguments)
    {
        m_wrapper = program;
        m_wrapperArguments = arguments;
    }

    bool start()
    {
        m_process.setProcessEnvironment(m_environment);
        if (!m_workingDirectory.isEmpty())
            m_process.setWorkingDirectory(m_workingDirectory);
        const QString base = m_folder + QLatin1Char('/') + m_outputName;
        m_process.setStandardOutputFile(base + QLatin1String(".out"));
        m_process.setStandardErrorFile(base + QLatin1String(".err"));
        m_process.setStandardInputFile(QProcess::nullDevice());
        if (m_wrapper.isEmpty())
            m_process.start(m_executable, m_arguments);
        else
            m_process.start(m_wrapper, m_wrapperArguments + QStringList{m_executable} + m_arguments);
        return m_process.waitForStarted(5000);
    }

    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // The first visible window of the program whose title contains the name
    // (any, when the name is empty); empty when none appeared in time.
    QString waitForWindow(const QString &name = {}, int timeoutMs = 15000) const
    {
        QStringList arguments = {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--all"),
                                 QStringLiteral("--pid"), QString::number(pid())};
        if (!name.isEmpty())
            arguments << QStringLiteral("--name") << regexLiteral(name);
        // One search at a time rather than xdotool's --sync: a search fails when
        // a window goes away while it looks (windows come and go at start-up).
        QString window;
        waitUntil(
            [&] {
                const Result found = m_session->xdotool(arguments, 5000);
                window = found.ok() ? found.out.section(QLatin1Char('\n'), 0, 0) : QString();
                return !window.isEmpty() || !isRunning();
            },
            timeoutMs, 100);
        return window;
    }

    // The program's visible windows: its main window, dialogs, open menus.
    QStringList visibleWindows() const
    {
        const Desktop::Result found = m_session->xdotool(
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid())});
        return found.out.isEmpty() ? QStringList() : found.out.split(QLatin1Char('\n'));
    }

    // Presses the keys (a menu's Alt key, say) and waits until one more window
    // of the program shows; whether one did.
    bool keysOpeningWindow(const QStringList &keys, int timeoutMs = 5000) const
    {
        const qsizetype before = visibleWindows().size();
        return m_session->keys(keys)
               && waitUntil([&] { return visibleWindows().size() > before; }, timeoutMs, 100);
    }

    // Waits for the program to end by itself; its exit code, or nothing when it
    // still runs or crashed.
    std::optional<int> waitForExit(int timeoutMs = 10000)
    {
        if (isRunning() && !m_process.waitForFinished(timeoutMs))
            return std::nullopt;
        if (m_process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return m_process.exitCode();
    }
    // Ends it at once, as a crash or the system would (no closing of any kind).
    void kill()
    {
        if (!isRunning())
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    void signal(int number) const { ::kill(pid_t(pid()), number); }

    QString standardError() const { return read(QStringLiteral(".err")); }
    // For a failure message: whether it still runs, how it ended, what it said.
    QString describe() const
    {
        QString state;
        if (isRunning())
            state = QStringLiteral("still running");
        else if (m_process.exitStatus() == QProcess::CrashExit)
            state = QStringLiteral("crashed");
        else
            state = QStringLiteral("ended with %1").arg(m_process.exitCode());
        return QFileInfo(m_executable).fileName() + QLatin1Char(' ') + state + QLatin1String("; stderr: ")
               + standardError().trimmed();
    }
    QString standardOutput() const { return read(QStringLiteral(".out")); }

private:
    QString read(const QString &suffix) const
    {
        QFile file(m_folder + QLatin1Char('/') + m_outputName + suffix);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    const Session *m_session = nullptr;
    QString m_folder;
    QString m_executable;
    QStringList m_arguments;
    QString m_workingDirectory;
    QProcessEnvironment m_environment;
    QString m_wrapper;
    QStringList m_wrapperArguments;
    QString m_outputName;
    QProcess m_process;
};

} // namespace Desktop
