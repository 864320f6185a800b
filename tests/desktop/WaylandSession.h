#pragma once

// A Wayland desktop of the test's own: sway on its headless backend (no screen,
// no input devices, no XWayland), keys through the virtual-keyboard protocol
// (wtype), windows seen as sway sees them (swaymsg's tree). sway refuses to run
// as root, so when the test runs as root the compositor, its tools and the
// program all run as "nobody", in a home folder of their own.
//
//   Desktop::WaylandSession wayland;
//   if (const QString why = wayland.start(); !why.isEmpty())
//       QSKIP(qPrintable(why));
//   Desktop::Program program(wayland.folder(), wayland.environment(), wayland.runnable(CLATTERN_PROGRAM));
//   wayland.asUser(program);
//   QVERIFY(program.start());
//   const auto window = wayland.waitForWindow(program.pid(), "Clattern");
//   wayland.keys({"Left"});  wayland.type("abc");  wayland.keys({"alt+F4"});

#include "DesktopSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <pwd.h>
#include <unistd.h>

namespace Desktop {

// A top-level window as the compositor shows it.
struct WaylandWindow
{
    qint64 pid = 0;
    QString title;
    QString shell; // "xdg_shell" for a native Wayland window
    bool visible = false;
};

class WaylandSession
{
public:
    WaylandSession() = default;
    ~WaylandSession() { stop(); }
    WaylandSession(const WaylandSession &) = delete;
    WaylandSession &operator=(const WaylandSession &) = delete;

    // Starts sway. Returns an empty string when it runs, otherwise why it cannot.
    QString start()
    {
        if (const QStringList missing = missingTools({QStringLiteral("sway"), QStringLiteral("swaymsg"),
                                                     QStringLiteral("wtype"), QStringLiteral("setpriv"),
                                                     QStringLiteral("chown")});
            !missing.isEmpty())
            return QLatin1String("not installed: ") + missing.join(QLatin1String(", "))
                   + QLatin1String(" (install sway wtype)");
        const QString plugin =
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + QLatin1String("/platforms/libqwayland-generic.so");
        if (!QFile::exists(plugin))
            return QLatin1String("Qt's Wayland platform is not installed (qt6-wayland): no ") + plugin;
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            if (!nobody)
                return QStringLiteral("running as root and there is no user \"nobody\" to run sway as (it refuses root)");
            m_asUser = {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                        QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups")};
        }
        if (!m_top.isValid())
            return QStringLiteral("no temporary folder");

        // A home the user owns, inside a folder it may pass through, with a
        // runtime folder that only it may enter (Wayland's socket goes there).
        QFile::setPermissions(m_top.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                                | QFile::ExeOther);
        m_home = m_top.path() + QLatin1String("/home");
        QDir().mkpath(m_home + QLatin1String("/run"));
        QFile::setPermissions(m_home + QLatin1String("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // One output of a known size; the compositor's own close key, as
        // desktops have one; no XWayland, so every window is a Wayland one.
        // Keys repeat only after a long hold: a busy machine may keep a press
        // and its release apart longer than the usual delay.
        QFile config(m_home + QLatin1String("/sway.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write sway's configuration");
        config.write("xwayland disable\n"
                     "output HEADLESS-1 resolution 1280x1024\n"
                     "bindsym Alt+F4 kill\n"
                     "input type:keyboard repeat_delay 30000\n");
        config.close();
        if (!m_asUser.isEmpty()
            && !runTool(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:"), m_home},
                        QProcessEnvironment::systemEnvironment())
                    .ok())
            return QStringLiteral("cannot give the home folder to nobody");

        QProcessEnvironment compositor;
        compositor.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        compositor.insert(QStringLiteral("HOME"), m_home);
        compositor.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        compositor.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        compositor.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        compositor.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        m_compositor.setProcessEnvironment(compositor);
        m_compositor.setProcessChannelMode(QProcess::MergedChannels);
        m_compositor.setStandardOutputFile(m_home + QLatin1String("/sway.log"));
        const QStringList command = m_asUser + QStringList{QStringLiteral("sway"), QStringLiteral("-c"),
                                                           m_home + QLatin1String("/sway.conf")};
        m_compositor.start(command.front(), command.mid(1));
        if (!m_compositor.waitForStarted(5000))
            return QLatin1String("sway: ") + m_compositor.errorString();
        const bool answering = waitUntil(
            [&] {
                return m_compositor.state() == QProcess::NotRunning
                       || (!waylandSocket().isEmpty() && swaymsg({QStringLiteral("-t"), QStringLiteral("get_version")}).ok());
            },
            15000, 100);
        if (!answering || m_compositor.state() == QProcess::NotRunning)
            return QLatin1String("sway did not start: ") + log();

        // A keyboard that stays, as a user's does. Each wtype brings a virtual
        // keyboard of its own and takes it away again; were it the only one,
        // the seat would gain and lose its keyboard with every key, and a
        // client that had not yet bound the new one would miss the press.
        m_keyboard.setProcessEnvironment(environment());
        const QStringList holder = m_asUser + QStringList{QStringLiteral("wtype"), QStringLiteral("-s"),
                                                          QStringLiteral("86400000")};
        m_keyboard.start(holder.front(), holder.mid(1));
        if (!m_keyboard.waitForStarted(5000))
            return QLatin1String("wtype: ") + m_keyboard.errorString();
        return {};
    }

    void stop()
    {
        for (QProcess *process : {&m_keyboard, &m_compositor}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    // The user's home: the program's files, its mix and its output go here.
    QString folder() const { return m_home; }
    QString log() const
    {
        QFile file(m_home + QLatin1String("/sway.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
    }

    // The environment of a program on this desktop: Qt on Wayland, no X
    // display, folders of the run's own, no session bus of the caller's.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "QT_IM_MODULE", "GTK_IM_MODULE",
                                 "XMODIFIERS", "CLATTERN_AUDIO", "CLATTERN_AUDIO_FILE", "LC_ALL", "LANGUAGE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandSocket());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        environment.insert(QStringLiteral("HOME"), m_home);
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home + QLatin1String("/state"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QLatin1String("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QLatin1String("/cache"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QLatin1String("unix:path=") + m_home + QLatin1String("/no-bus"));
        // Under the sanitizers, no EGL driver (glvnd finds no vendor): Mesa's,
        // loaded and unloaded again as Qt's platform sets up, takes the last
        // pointers to what it allocated with it, and the leak check would count
        // that the program's. The program's windows are drawn in shared memory
        // either way.
        if (environment.contains(QStringLiteral("LSAN_OPTIONS")))
            environment.insert(QStringLiteral("__EGL_VENDOR_LIBRARY_FILENAMES"), m_home + QLatin1String("/no-egl-vendor.json"));
        return environment;
    }

    // Runs the program as the session's user (through setpriv when run as root).
    void asUser(Program &program) const
    {
        if (m_asUser.isEmpty())
            return;
        program.setWrapper(m_asUser.front(), m_asUser.mid(1));
        // Under the sanitizers, the leak suppressions the program reads at its
        // end, from a folder the user can surely read.
        static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
        QString leakOptions = program.environment().value(QStringLiteral("LSAN_OPTIONS"));
        if (const QRegularExpressionMatch found = suppressions.match(leakOptions); found.hasMatch()) {
            const QString copy = m_top.path() + QLatin1String("/leaks.supp");
            if (!QFile::exists(copy))
                QFile::copy(found.captured(1), copy);
            program.setEnv(QStringLiteral("LSAN_OPTIONS"), leakOptions.replace(found.captured(1), copy));
        }
    }
    // A copy of the program (with the module it loads from beside itself)
    // that the user can surely run: the build may lie in a folder closed to it.
    QString runnable(const QString &executable) const
    {
        if (m_asUser.isEmpty())
            return executable;
        const QString copy = m_top.path() + QLatin1Char('/') + QFileInfo(executable).fileName();
        if (!QFile::exists(copy))
            copyProgram(executable, m_top.path());
        return copy;
    }
    // Makes a file of the test's the user's own.
    bool giveToUser(const QString &path) const
    {
        return m_asUser.isEmpty()
               || runTool(QStringLiteral("chown"), {QStringLiteral("nobody:"), path},
                          QProcessEnvironment::systemEnvironment())
                      .ok();
    }

    Result tool(const QString &program, const QStringList &arguments, int timeoutMs = 15000) const
    {
        QProcessEnvironment environment = this->environment();
        if (m_asUser.isEmpty())
            return runTool(program, arguments, environment, timeoutMs);
        return runTool(m_asUser.front(), m_asUser.mid(1) + QStringList{program} + arguments, environment, timeoutMs);
    }
    Result swaymsg(const QStringList &arguments) const
    {
        return tool(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), ipcSocket()} + arguments, 5000);
    }

    // Key names as xkb knows them, with modifiers before a "+" ("a", "Left",
    // "Return", "alt+F4", "shift+b"), each pressed and released in turn.
    bool keys(const QStringList &names, int delayMs = 100) const
    {
        for (const QString &name : names) {
            QStringList arguments;
            QStringList parts = name.split(QLatin1Char('+'));
            const QString key = parts.takeLast();
            for (const QString &modifier : std::as_const(parts))
                arguments << QStringLiteral("-M") << modifier;
            arguments << QStringLiteral("-k") << key;
            for (const QString &modifier : std::as_const(parts))
                arguments << QStringLiteral("-m") << modifier;
            if (!tool(QStringLiteral("wtype"), arguments).ok())
                return false;
            QThread::msleep(delayMs);
        }
        return true;
    }
    bool type(const QString &text) const { return tool(QStringLiteral("wtype"), {text}).ok(); }

    // The top-level windows of a process that the compositor shows, dialogs too.
    QList<WaylandWindow> windowsOf(qint64 pid) const
    {
        QList<WaylandWindow> found;
        const Result tree = swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")});
        if (tree.ok())
            collect(QJsonDocument::fromJson(tree.out.toUtf8()).object(), pid, found);
        return found;
    }
    // The first visible window of the process whose title contains the text.
    std::optional<WaylandWindow> waitForWindow(const Program &program, const QString &title,
                                               int timeoutMs = 15000) const
    {
        std::optional<WaylandWindow> window;
        waitUntil(
            [&] {
                for (const WaylandWindow &shown : windowsOf(program.pid()))
                    if (shown.visible && shown.title.contains(title))
                        window = shown;
                return window || !program.isRunning();
            },
            timeoutMs, 100);
        return window;
    }

private:
    QString runtimeFolder() const { return m_home + QLatin1String("/run"); }
    // The compositor's sockets in the runtime folder: Wayland's, and its own
    // for swaymsg, named after its process.
    QString waylandSocket() const
    {
        const QStringList sockets =
            QDir(runtimeFolder()).entryList({QStringLiteral("wayland-*")}, QDir::System | QDir::Files, QDir::Name);
        for (const QString &name : sockets)
            if (!name.endsWith(QLatin1String(".lock")))
                return name;
        return {};
    }
    QString ipcSocket() const
    {
        const QStringList sockets = QDir(runtimeFolder()).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
        return sockets.isEmpty() ? QString() : runtimeFolder() + QLatin1Char('/') + sockets.front();
    }

    static void collect(const QJsonObject &node, qint64 pid, QList<WaylandWindow> &found)
    {
        if (node.value(QStringLiteral("pid")).toInteger() == pid)
            found.append({pid, node.value(QStringLiteral("name")).toString(),
                          node.value(QStringLiteral("shell")).toString(), node.value(QStringLiteral("visible")).toBool()});
        for (const char *children : {"nodes", "floating_nodes"})
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
                collect(child.toObject(), pid, found);
    }

    QTemporaryDir m_top;
    QString m_home;
    QStringList m_asUser; // the command that runs a program as the unprivileged user
    QProcess m_compositor;
    QProcess m_keyboard;
};

} // namespace Desktop
