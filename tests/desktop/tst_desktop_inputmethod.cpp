#include "DesktopSession.h"
#include "MixFile.h"
#include "TestFiles.h"

#include <QDirIterator>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

// Typing Japanese through a real input method: fcitx5 with Mozc on its own
// session bus, the X layout jp, the program in a Japanese locale. Mozc refuses
// to run as root, so when the test runs as root everything in the run (bus,
// input method, program) runs as "nobody" with a home folder of its own.
// The status bar is read as a screen reader reads it: through the
// accessibility bus (AT-SPI) that the session bus starts on demand.
class DesktopInputMethodTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typingThroughMozc();
    void characterCountThroughMozc();

private:
    QString missingPart() const;
    Desktop::Result runAsUser(const QString &program, const QStringList &arguments, int timeoutMs = 15000) const;
    void asUser(Desktop::Program &program) const;
    // An empty document in the user's home, the user's own.
    QString emptyDocument(const QString &name) const;
    // The program as the user runs it, through the input method, its sound
    // recorded to the file.
    void setUp(Desktop::Program &program, const QString &mixPath) const;
    // Turns Mozc on for the text area and starts its server with a key that is
    // then cancelled.
    void startMozc() const;
    // The names of the status bar's fields of the program with that process
    // id, from the accessibility tree; empty when they cannot be read.
    QStringList statusBarFields(qint64 pid) const;
    void endEverythingOfTheRun() const;

    Desktop::Session m_desktop;
    QTemporaryDir m_top;
    QString m_home;
    QProcessEnvironment m_environment;
    QStringList m_asUser; // the command that runs a program as the unprivileged user
    QString m_program;    // the copy of the program that the user runs
    std::unique_ptr<Desktop::Program> m_inputMethod;
};

QString DesktopInputMethodTest::missingPart() const
{
    QStringList missing = Desktop::missingTools({QStringLiteral("fcitx5"), QStringLiteral("fcitx5-remote"),
                                                 QStringLiteral("dbus-daemon"), QStringLiteral("setxkbmap"),
                                                 QStringLiteral("setpriv"), QStringLiteral("chown")});
    const QString qtPlugin = QLibraryInfo::path(QLibraryInfo::PluginsPath)
                             + QLatin1String("/platforminputcontexts/libfcitx5platforminputcontextplugin.so");
    for (const QString &file : {qtPlugin, QStringLiteral("/usr/share/fcitx5/addon/mozc.conf"),
                                QStringLiteral("/usr/lib/mozc/mozc_server")})
        if (!QFile::exists(file))
            missing << file;
    return missing.join(QLatin1String(", "));
}

void DesktopInputMethodTest::initTestCase()
{
    if (const QString missing = missingPart(); !missing.isEmpty())
        QSKIP(qPrintable(QLatin1String("no input method to type with (install fcitx5 fcitx5-mozc "
                                       "fcitx5-frontend-qt6 dbus x11-xkb-utils): missing ")
                         + missing));
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("running as root and there is no user \"nobody\" to run Mozc as (it refuses root)");
        m_asUser = {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                    QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups")};
    }
    if (const QString why = m_desktop.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no desktop to run on: ") + why));
    QVERIFY(m_desktop.tool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("jp")}).ok());

    // A home the user owns, inside a folder it may pass through.
    QVERIFY(m_top.isValid());
    QFile::setPermissions(m_top.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                            | QFile::ExeOther);
    m_home = m_top.path() + QLatin1String("/home");
    QVERIFY(QDir().mkpath(m_home + QLatin1String("/.config/fcitx5")));
    QVERIFY(QDir().mkpath(m_home + QLatin1String("/run")));
    QFile::setPermissions(m_home + QLatin1String("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Mozc, after the Japanese keyboard, in the only group.
    QFile profile(m_home + QLatin1String("/.config/fcitx5/profile"));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write("[Groups/0]\nName=Default\nDefault Layout=jp\nDefaultIM=mozc\n\n"
                  "[Groups/0/Items/0]\nName=keyboard-jp\nLayout=\n\n"
                  "[Groups/0/Items/1]\nName=mozc\nLayout=\n\n"
                  "[GroupOrder]\n0=Default\n");
    profile.close();
    if (!m_asUser.isEmpty())
        QVERIFY(Desktop::runTool(QStringLiteral("chown"),
                                 {QStringLiteral("-R"), QStringLiteral("nobody:"), m_home},
                                 QProcessEnvironment::systemEnvironment())
                    .ok());

    // A copy the user can surely run: the build may lie in a folder closed to it.
    m_program = m_top.path() + QLatin1Char('/') + QFileInfo(QStringLiteral(CLATTERN_PROGRAM)).fileName();
    QVERIFY(Desktop::copyProgram(QStringLiteral(CLATTERN_PROGRAM), m_top.path()));

    m_environment = m_desktop.environment();
    m_environment.insert(QStringLiteral("HOME"), m_home);
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QLatin1String("/.config"));
    m_environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home + QLatin1String("/.local/state"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QLatin1String("/.local/share"));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QLatin1String("/.cache"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QLatin1String("/run"));
    m_environment.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));

    // A session bus of the run's own.
    const Desktop::Result bus = runAsUser(
        QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                        QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1"),
                                        QLatin1String("--address=unix:path=") + m_home + QLatin1String("/run/bus")});
    QVERIFY2(bus.ok(), qPrintable(bus.err));
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.out.section(QLatin1Char('\n'), 0, 0));

    m_inputMethod = std::make_unique<Desktop::Program>(m_desktop, QStringLiteral("fcitx5"));
    asUser(*m_inputMethod);
    QVERIFY(m_inputMethod->start());
    QVERIFY2(Desktop::waitUntil([&] { return runAsUser(QStringLiteral("fcitx5-remote"), {}).ok(); }, 15000),
             qPrintable(m_inputMethod->standardError()));
}

void DesktopInputMethodTest::cleanupTestCase()
{
    endEverythingOfTheRun();
}

Desktop::Result DesktopInputMethodTest::runAsUser(const QString &program, const QStringList &arguments,
                                                  int timeoutMs) const
{
    if (m_asUser.isEmpty())
        return Desktop::runTool(program, arguments, m_environment, timeoutMs);
    return Desktop::runTool(m_asUser.front(), m_asUser.mid(1) + QStringList{program} + arguments, m_environment,
                            timeoutMs);
}

void DesktopInputMethodTest::asUser(Desktop::Program &program) const
{
    program.environment() = m_environment;
    if (!m_asUser.isEmpty())
        program.setWrapper(m_asUser.front(), m_asUser.mid(1));
}

// The bus, the input method and the Mozc server it started on its own: every
// process that has this run's home.
void DesktopInputMethodTest::endEverythingOfTheRun() const
{
    if (m_home.isEmpty())
        return;
    const QByteArray mark = "HOME=" + m_home.toLocal8Bit();
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        bool isNumber = false;
        const int pid = processes.fileName().toInt(&isNumber);
        if (!isNumber || pid == ::getpid())
            continue;
        QFile environ(folder + QLatin1String("/environ"));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            ::kill(pid, SIGKILL);
    }
}

QString DesktopInputMethodTest::emptyDocument(const QString &name) const
{
    const QString document = m_home + QLatin1Char('/') + name;
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.close();
    if (!m_asUser.isEmpty()
        && !Desktop::runTool(QStringLiteral("chown"), {QStringLiteral("nobody:"), document},
                             QProcessEnvironment::systemEnvironment())
                .ok())
        return {};
    return document;
}

void DesktopInputMethodTest::setUp(Desktop::Program &program, const QString &mixPath) const
{
    asUser(program);
    // Under the sanitizers, the same for the leak suppressions that the program reads.
    static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
    QString leakOptions = m_environment.value(QStringLiteral("LSAN_OPTIONS"));
    if (const QRegularExpressionMatch found = suppressions.match(leakOptions); found.hasMatch()) {
        const QString copy = m_top.path() + QLatin1String("/leaks.supp");
        QVERIFY(QFile::exists(copy) || QFile::copy(found.captured(1), copy));
        program.setEnv(QStringLiteral("LSAN_OPTIONS"), leakOptions.replace(found.captured(1), copy));
    }
    program.setEnv(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("wave"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO_FILE"), mixPath);
    for (const char *name : {"QT_IM_MODULE", "GTK_IM_MODULE"})
        program.setEnv(QString::fromLatin1(name), QStringLiteral("fcitx"));
    program.setEnv(QStringLiteral("XMODIFIERS"), QStringLiteral("@im=fcitx"));
    program.setWorkingDirectory(m_home);
}

void DesktopInputMethodTest::startMozc() const
{
    // Mozc on for the text area (state 2: active).
    QVERIFY(runAsUser(QStringLiteral("fcitx5-remote"), {QStringLiteral("-o")}).ok());
    QVERIFY(Desktop::waitUntil([&] { return runAsUser(QStringLiteral("fcitx5-remote"), {}).out == "2"; }, 3000));

    // Mozc's server starts on the first key: give it time, then cancel that composition.
    QVERIFY(m_desktop.keys({QStringLiteral("a")}));
    QTest::qWait(1500);
    QVERIFY(m_desktop.keys({QStringLiteral("Escape")}));
    QTest::qWait(600);
}

QStringList DesktopInputMethodTest::statusBarFields(qint64 pid) const
{
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    static const QRegularExpression objectPath(QStringLiteral("objectpath '([^']*)'"));
    static const QRegularExpression busName(QStringLiteral("'(:[0-9.]+)'"));
    const auto call = [&](const QStringList &where, const QString &method, const QStringList &arguments = {}) {
        return runAsUser(QStringLiteral("gdbus"), QStringList{QStringLiteral("call")} + where
                                                      + QStringList{QStringLiteral("--method"), method} + arguments)
            .out;
    };
    const QString address = quoted.match(call({QStringLiteral("--session"), QStringLiteral("--dest"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("--object-path"),
                                               QStringLiteral("/org/a11y/bus")},
                                              QStringLiteral("org.a11y.Bus.GetAddress")))
                                .captured(1);
    if (address.isEmpty())
        return {};
    const auto on = [&](const QString &name, const QString &path) {
        return QStringList{QStringLiteral("--address"), address, QStringLiteral("--dest"), name,
                           QStringLiteral("--object-path"), path};
    };
    const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");

    // The program among the applications the registry knows.
    QString application;
    const QString registered = call(on(QStringLiteral("org.a11y.atspi.Registry"), root),
                                    QStringLiteral("org.a11y.atspi.Accessible.GetChildren"));
    for (const QRegularExpressionMatch &name : busName.globalMatch(registered)) {
        const QString owner = call(on(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")),
                                   QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                                   {name.captured(1)});
        if (owner == QStringLiteral("(uint32 %1,)").arg(pid))
            application = name.captured(1);
    }
    if (application.isEmpty())
        return {};

    const auto children = [&](const QString &path) {
        QStringList paths;
        const int count = call(on(application, path), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                               {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("ChildCount")})
                              .remove(QRegularExpression(QStringLiteral("[^0-9]")))
                              .toInt();
        for (int i = 0; i < count; ++i)
            paths << objectPath
                         .match(call(on(application, path), QStringLiteral("org.a11y.atspi.Accessible.GetChildAtIndex"),
                                     {QString::number(i)}))
                         .captured(1);
        return paths;
    };
    // application → main window → its status bar → the fields.
    for (const QString &window : children(root))
        for (const QString &part : children(window)) {
            if (call(on(application, part), QStringLiteral("org.a11y.atspi.Accessible.GetRoleName"))
                != QLatin1String("('status bar',)"))
                continue;
            QStringList fields;
            for (const QString &field : children(part))
                fields << quoted
                              .match(call(on(application, field), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                          {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")}))
                              .captured(1);
            return fields;
        }
    return {};
}

void DesktopInputMethodTest::typingThroughMozc()
{
    const QString document = emptyDocument(QStringLiteral("im.txt"));
    QVERIFY(!document.isEmpty());
    const QString mixPath = m_home + QLatin1String("/mix.wav");
    Desktop::Program program(m_desktop, m_program);
    setUp(program, mixPath);
    if (QTest::currentTestFailed())
        return;
    program.setArguments({document});
    QVERIFY(program.start());
    const QString window = program.waitForWindow(QStringLiteral("im -- Clattern !"));
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(m_desktop.activate(window));
    QTest::qWait(800); // the start cue ends; the text area's input context reaches fcitx5
    startMozc();
    if (QTest::currentTestFailed())
        return;

    // Romaji composes "にほん"; the cursor goes left and right inside the
    // composition; Enter commits. Every one of those keys is the input method's.
    // Keys go 0.6 s apart so that each cue (0.3 s) is heard on its own.
    QVERIFY(m_desktop.keys({"n", "i", "h", "o", "n", "n", "Left", "Left", "Right", "Right", "Return"}, 600));
    QTest::qWait(600);
    QVERIFY(program.keysOpeningWindow({QStringLiteral("alt+f")})); // 上書き保存 (Save) from the File menu
    QVERIFY(m_desktop.keys({QStringLiteral("s")}));
    QTest::qWait(1300); // the save cue ends first
    QVERIFY(m_desktop.keys({QStringLiteral("alt+F4")}));
    QCOMPARE(program.waitForExit(), std::optional<int>(0));

    QFile saved(document);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), QStringLiteral("にほん"));

    QString sequence;
    for (const MixFile::Heard &cue : MixFile::cuesHeard(MixFile::read(mixPath)))
        sequence += QString::number(cue.cue) + QLatin1Char(' ');
    // Start, "a" and Esc, six romaji keys, four cursor keys and the commit, Save, close.
    QCOMPARE(sequence.trimmed(), QStringLiteral("4 0 0 0 0 0 0 0 0 0 0 0 0 0 6 5"));
}

// "nihongo", Space (変換) and Enter commit 日本語: the status bar counts three
// characters, as a screen reader finds it.
void DesktopInputMethodTest::characterCountThroughMozc()
{
    if (const QStringList missing = Desktop::missingTools({QStringLiteral("gdbus")}); !missing.isEmpty())
        QSKIP("no gdbus to read the accessibility tree with (install libglib2.0-bin)");
    if (!QFile::exists(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service")))
        QSKIP("no accessibility bus for the session bus to start (install at-spi2-core)");
    const QString document = emptyDocument(QStringLiteral("count.txt"));
    QVERIFY(!document.isEmpty());
    Desktop::Program program(m_desktop, m_program);
    setUp(program, m_home + QLatin1String("/count.wav"));
    if (QTest::currentTestFailed())
        return;
    // As when a screen reader runs: Qt's bridge to the accessibility bus on.
    program.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    program.setArguments({document});
    QVERIFY(program.start());
    const QString window = program.waitForWindow(QStringLiteral("count -- Clattern !"));
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(m_desktop.activate(window));
    QStringList fields;
    QVERIFY2(Desktop::waitUntil(
                 [&] { return (fields = statusBarFields(program.pid())).contains(QStringLiteral("文字数 0")); }, 10000,
                 300),
             qPrintable(QLatin1String("status bar: ") + fields.join(u'|')));
    startMozc();
    if (QTest::currentTestFailed())
        return;

    QVERIFY(m_desktop.keys({"n", "i", "h", "o", "n", "g", "o", "space", "Return"}, 300));
    QVERIFY2(Desktop::waitUntil(
                 [&] { return (fields = statusBarFields(program.pid())).contains(QStringLiteral("文字数 3")); }, 10000,
                 300),
             qPrintable(QLatin1String("status bar: ") + fields.join(u'|')));

    QVERIFY(program.keysOpeningWindow({QStringLiteral("alt+f")})); // 上書き保存
    QVERIFY(m_desktop.keys({QStringLiteral("s")}));
    QTRY_COMPARE(TestFiles::readFile(document), QStringLiteral("日本語").toUtf8());
    QVERIFY(m_desktop.keys({QStringLiteral("alt+F4")}));
    QCOMPARE(program.waitForExit(), std::optional<int>(0));
}

QTEST_GUILESS_MAIN(DesktopInputMethodTest)
#include "tst_desktop_inputmethod.moc"
