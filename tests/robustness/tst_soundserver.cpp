#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Both servers' recorders take the program's own rate, mono; the ALSA file has
// its stereo float samples as written.
constexpr int Rate = 48000;

void startProcess(QProcess &process, const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment)
{
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
}

bool runs(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    startProcess(process, program, arguments, environment);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray output(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    startProcess(process, program, arguments, environment);
    process.waitForFinished(5000);
    return process.readAllStandardOutput();
}

bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > milliseconds)
            return false;
        QTest::qWait(20);
    }
    return true;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(3000);
}

} // namespace

// Where the program's cues go and how the test hears them: a private sound
// server whose null sink "cues" is recorded through its monitor, or an ALSA
// device that writes into a file. Every helper program and the program under
// test share its environment, so nothing reaches the machine's own services.
class Destination
{
public:
    explicit Destination(const QString &dir)
        : m_dir(dir)
    {
        const QString runtime = path(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE",
                                 "DBUS_SESSION_BUS_ADDRESS", "ALSA_CONFIG_PATH"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    virtual ~Destination() = default;

    // Why it cannot run here, or empty once it runs (a server answers).
    virtual QString start() = 0;
    // Set by start() where what failed runs on the test's own configuration
    // wherever its programs are installed: the test's fault, not the machine's.
    bool failedOnItsOwnSetUp = false;
    // Since the server last started answering.
    const QElapsedTimer &up() const { return m_up; }
    // The server killed without a word, for a later start(); false where there is none.
    virtual bool kill() { return false; }
    // Whether the program has a stream on the server.
    virtual bool programConnected() { return false; }
    // The sink has suspended, or the device takes no more samples.
    virtual bool resting() = 0;

    // False when nothing arrives to listen to.
    virtual bool startListening() = 0;
    // The loudest sample heard since startListening, 0 to 1.
    virtual double stopListening() = 0;

    QString path(const QString &name) const { return m_dir + u'/' + name; }

    QProcessEnvironment environment;

protected:
    // A recorder writing raw 16-bit samples to its standard output.
    bool startRecorder(const QString &program, const QStringList &arguments)
    {
        const QString file = path(QStringLiteral("monitor.raw"));
        m_recorder.setStandardOutputFile(file, QIODevice::Truncate);
        startProcess(m_recorder, program, arguments, environment);
        // A new server's monitor takes a moment to deliver.
        return m_recorder.waitForStarted(5000) && waitUntil([&] { return QFileInfo(file).size() > 0; }, 5000);
    }

    double stopRecorder()
    {
        m_recorder.terminate();
        m_recorder.waitForFinished(3000);
        QFile file(path(QStringLiteral("monitor.raw")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray raw = file.readAll();
        int peak = 0;
        for (qsizetype i = 0; i + 2 <= raw.size(); i += 2)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(raw.constData() + i))));
        return peak / 32768.0;
    }

    QProcess m_recorder;
    QElapsedTimer m_up;

private:
    QString m_dir;
};

// PulseAudio with a null sink that suspends a second after it falls idle
// (module-suspend-on-idle as desktops load it, with a shorter wait than their
// five seconds so the check waits mostly on the program's own pause).
class PulseServer final : public Destination
{
public:
    explicit PulseServer(const QString &dir)
        : Destination(dir)
    {
        QDir().mkpath(path(QStringLiteral("run/pulse")));
        m_socket = path(QStringLiteral("run/native"));
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), path(QStringLiteral("run/pulse")));
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_socket);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~PulseServer() override
    {
        stop(m_recorder);
        stop(m_server);
    }

    QString start() override
    {
        for (const char *tool : {"pulseaudio", "pactl", "parec"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
        startProcess(m_server, QStringLiteral("pulseaudio"),
                     {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-level=error"),
                      QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
                      QStringLiteral("--load=module-null-sink sink_name=cues"),
                      QStringLiteral("--load=module-suspend-on-idle timeout=1")},
                     environment);
        m_server.waitForStarted(5000);
        const bool answers = waitUntil(
            [this] {
                return m_server.state() != QProcess::Running
                       || runs(QStringLiteral("pactl"), {QStringLiteral("info")}, environment);
            },
            10000);
        if (!answers || m_server.state() != QProcess::Running)
            return QStringLiteral("pulseaudio does not run here");
        m_up.start();
        return {};
    }

    bool kill() override
    {
        stop(m_server);
        return true;
    }

    bool programConnected() override
    {
        return !output(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                 QStringLiteral("sink-inputs")},
                       environment)
                    .trimmed()
                    .isEmpty();
    }

    // "<index>\tcues\tmodule-null-sink.c\t<format>\tSUSPENDED"
    bool resting() override
    {
        const QByteArray sinks = output(QStringLiteral("pactl"),
                                        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")},
                                        environment);
        for (const QByteArray &line : sinks.split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split('\t');
            if (fields.size() >= 5 && fields[1] == "cues")
                return fields.last() == "SUSPENDED";
        }
        return false;
    }

    bool startListening() override
    {
        return startRecorder(QStringLiteral("parec"),
                      {QStringLiteral("-d"), QStringLiteral("cues.monitor"), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(Rate),
                       QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
    }
    double stopListening() override { return stopRecorder(); }

private:
    QString m_socket;
    QProcess m_server;
};

// PipeWire with WirePlumber to link streams (it wants a session bus: one of
// its own) and a null sink "cues" in the server's own configuration, so a
// restarted server has it at once. WirePlumber suspends it a second after it
// falls idle instead of the usual five, as for PulseAudio.
//
// WirePlumber runs on a configuration of the test's own, without device
// monitors: the machine's cards stay out of the private server, and without
// the Bluetooth monitor it asks for no logind seat monitor, which a system
// without systemd-logind (a fresh minimal Debian) cannot give it. Where the
// test may (as root), WirePlumber sees an empty /run/systemd, as on such a
// system, so that every machine tries that path.
class PipeWireServer final : public Destination
{
public:
    explicit PipeWireServer(const QString &dir)
        : Destination(dir)
    {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + path(QStringLiteral("run/bus")));
        for (QProcess *process : {&m_bus, &m_server, &m_sessionManager})
            process->setProcessChannelMode(QProcess::MergedChannels);
    }
    ~PipeWireServer() override
    {
        stop(m_recorder);
        stop(m_sessionManager);
        stop(m_server);
        stop(m_bus);
    }

    QString start() override
    {
        for (const char *tool : {"pipewire", "wireplumber", "dbus-daemon", "pw-cli", "pw-dump", "pw-metadata", "pw-record"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
        if (m_bus.state() == QProcess::NotRunning) {
            if (!writeConfiguration())
                return QStringLiteral("could not write the PipeWire configuration");
            startProcess(m_bus, QStringLiteral("dbus-daemon"),
                         {QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--address=") + environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"))},
                         environment);
            if (!waitUntil([this] { return QFileInfo::exists(path(QStringLiteral("run/bus"))); }, 5000))
                return QStringLiteral("dbus-daemon does not run here");
        }
        startProcess(m_server, QStringLiteral("pipewire"), {}, environment);
        m_server.waitForStarted(5000);
        const bool answers = waitUntil(
            [this] {
                return m_server.state() != QProcess::Running
                       || runs(QStringLiteral("pw-cli"), {QStringLiteral("info"), QStringLiteral("0")}, environment);
            },
            10000);
        if (!answers || m_server.state() != QProcess::Running)
            return QStringLiteral("pipewire does not run here: ") + QString::fromLocal8Bit(m_server.readAll());
        m_up.start();
        // Streams wait, unlinked, until the session manager is up and has taken
        // the sink as the default.
        startSessionManager();
        const bool linking = waitUntil(
            [this] {
                return m_sessionManager.state() == QProcess::NotRunning
                       || output(QStringLiteral("pw-metadata"), {QStringLiteral("0"), QStringLiteral("default.audio.sink")},
                                 environment)
                              .contains("\"cues\"");
            },
            10000);
        failedOnItsOwnSetUp = !linking || m_sessionManager.state() == QProcess::NotRunning;
        if (failedOnItsOwnSetUp)
            return QStringLiteral("wireplumber does not run here: ") + QString::fromLocal8Bit(m_sessionManager.readAll());
        return {};
    }

    bool kill() override
    {
        stop(m_sessionManager);
        stop(m_server);
        return true;
    }

    bool programConnected() override { return nodeStates().contains(QStringLiteral("clattern")); }

    // WirePlumber suspends a sink once nothing has run into it for its timeout.
    bool resting() override { return nodeStates().value(QStringLiteral("cues")) == QStringLiteral("suspended"); }

    // A native recorder: one through the pulse protocol would hold the graph's
    // quantum at its own.
    bool startListening() override
    {
        return startRecorder(QStringLiteral("pw-record"),
                      {QStringLiteral("--target"), QStringLiteral("cues"), QStringLiteral("--rate=%1").arg(Rate),
                       QStringLiteral("--channels=1"), QStringLiteral("--format=s16"), QStringLiteral("-")});
    }
    double stopListening() override { return stopRecorder(); }

private:
    bool writeConfiguration()
    {
        return writeFile(QStringLiteral("config/pipewire/pipewire.conf.d/cues.conf"),
                         "context.objects = [\n"
                         "  { factory = adapter\n"
                         "    args = { factory.name = support.null-audio-sink node.name = cues\n"
                         "             media.class = Audio/Sink audio.position = [ FL FR ]\n"
                         "             session.suspend-timeout-seconds = 1 } }\n"
                         "]\n")
               // WirePlumber 0.4 reads these after its own files of the same folders.
               && writeFile(QStringLiteral("config/wireplumber/main.lua.d/80-no-devices.lua"),
                            "alsa_monitor.enabled = false\n"
                            "v4l2_monitor.enabled = false\n"
                            "libcamera_monitor.enabled = false\n")
               && writeFile(QStringLiteral("config/wireplumber/bluetooth.lua.d/80-no-bluetooth.lua"),
                            "bluez_monitor.enabled = false\n");
    }

    bool writeFile(const QString &name, const QByteArray &text)
    {
        QFile file(path(name));
        return QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    void startSessionManager()
    {
        // A mount namespace of its own: the empty /run/systemd is WirePlumber's alone.
        const auto seatless = [](const char *then) {
            return QStringList{QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("mount -t tmpfs tmpfs /run/systemd && ") + QLatin1String(then)};
        };
        if (m_hideSystemd < 0)
            m_hideSystemd = QFileInfo(QStringLiteral("/run/systemd")).isDir()
                            && runs(QStringLiteral("unshare"), seatless("true"), environment);
        if (!m_hideSystemd) {
            startProcess(m_sessionManager, QStringLiteral("wireplumber"), {}, environment);
            return;
        }
        qInfo("wireplumber sees an empty /run/systemd");
        startProcess(m_sessionManager, QStringLiteral("unshare"), seatless("exec wireplumber"), environment);
    }

    // Node name to state (running, idle, suspended…) as pw-dump shows them.
    QHash<QString, QString> nodeStates()
    {
        QHash<QString, QString> states;
        const QJsonArray objects =
            QJsonDocument::fromJson(output(QStringLiteral("pw-dump"), {}, environment)).array();
        for (const QJsonValue &object : objects) {
            if (object[QLatin1String("type")].toString() != QLatin1String("PipeWire:Interface:Node"))
                continue;
            const QJsonValue info = object[QLatin1String("info")];
            states.insert(info[QLatin1String("props")][QLatin1String("node.name")].toString(),
                          info[QLatin1String("state")].toString());
        }
        return states;
    }

    QProcess m_bus;
    QProcess m_server;
    QProcess m_sessionManager;
    int m_hideSystemd = -1; // not yet asked
};

// No card here: the program's ALSA output opens a default device of the test's
// own configuration, ALSA's file plugin, which writes the raw samples it is
// given to a file and hands them on to the null device.
class AlsaFile final : public Destination
{
public:
    explicit AlsaFile(const QString &dir)
        : Destination(dir)
        , m_mix(path(QStringLiteral("mix.raw")))
    {
        environment.insert(QStringLiteral("ALSA_CONFIG_PATH"), path(QStringLiteral("asound.conf")));
    }

    QString start() override
    {
        QFile conf(path(QStringLiteral("asound.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return QStringLiteral("could not write the ALSA configuration");
        conf.write("pcm.!default {\n"
                   "  type file\n"
                   "  slave.pcm { type null }\n"
                   "  file \"" + m_mix.toUtf8() + "\"\n"
                   "  format \"raw\"\n"
                   "}\n");
        conf.close();
        // Whether this alsa-lib takes the configuration, asked in a child so that
        // the test's own ALSA state is left alone.
        const QByteArray reason = output(QCoreApplication::applicationFilePath(),
                                         {QStringLiteral("--open-alsa-default")}, environment);
        QFile::remove(m_mix);
        return reason == "opened" ? QString()
                                  : QStringLiteral("ALSA's file plugin does not open here: ") + QString::fromUtf8(reason);
    }

    // The output drops the device once the program rests: the file stops growing.
    bool resting() override
    {
        const qint64 before = QFileInfo(m_mix).size();
        QTest::qWait(300);
        return QFileInfo(m_mix).size() == before;
    }

    bool startListening() override
    {
        // The file is made once the program's device opens.
        const bool opened = waitUntil([this] { return QFileInfo::exists(m_mix); }, 5000);
        m_heardFrom = QFileInfo(m_mix).size();
        return opened;
    }

    double stopListening() override
    {
        QFile file(m_mix);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_heardFrom - m_heardFrom % 4))
            return 0;
        const QByteArray raw = file.readAll();
        float peak = 0;
        for (qsizetype i = 0; i + 4 <= raw.size(); i += 4)
            peak = std::max(peak, std::abs(qFromLittleEndian<float>(raw.constData() + i)));
        return peak;
    }

private:
    QString m_mix;
    qint64 m_heardFrom = 0;
};

// The built program on each output with real X key presses (XTest): its clicks
// are heard, it lets the sink suspend once it rests, it is heard again after the
// rest, and where there is a server, one killed and started again on the same
// socket has the program's stream back within a second and its clicks heard.
class SoundServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void clicksAreHeardTheSinkRestsAndTheServerComesBack_data();
    void clicksAreHeardTheSinkRestsAndTheServerComesBack();
    void withoutItsAudioModuleTheProgramRunsSilently();

private:
    void startProgram(const QString &program = QStringLiteral(CLATTERN_PROGRAM));
    void pressKeys(int count, int gapMs);
    bool clicksHeard();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Destination> m_destination;
    QProcess m_program;
    QElapsedTimer m_sinceLastKey;
};

void SoundServerTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (run under xvfb-run)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
}

void SoundServerTest::cleanup()
{
    stop(m_program);
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_destination.reset();
    m_dir.reset();
}

void SoundServerTest::clicksAreHeardTheSinkRestsAndTheServerComesBack_data()
{
    QTest::addColumn<QString>("output"); // CLATTERN_AUDIO
    QTest::newRow("PulseAudio") << QStringLiteral("pulse");
    QTest::newRow("PipeWire") << QStringLiteral("pipewire");
    QTest::newRow("ALSA") << QStringLiteral("alsa");
}

void SoundServerTest::clicksAreHeardTheSinkRestsAndTheServerComesBack()
{
    QFETCH(QString, output);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    if (output == QLatin1String("pulse"))
        m_destination = std::make_unique<PulseServer>(m_dir->path());
    else if (output == QLatin1String("pipewire"))
        m_destination = std::make_unique<PipeWireServer>(m_dir->path());
    else
        m_destination = std::make_unique<AlsaFile>(m_dir->path());
    if (const QString reason = m_destination->start(); !reason.isEmpty()) {
        if (m_destination->failedOnItsOwnSetUp)
            QFAIL(qPrintable(reason));
        QSKIP(qPrintable(reason));
    }
    m_destination->environment.insert(QStringLiteral("CLATTERN_AUDIO"), output);
    startProgram();
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(clicksHeard(), "no key was heard at first");

    // Recording keeps a sink awake, so nothing listens while the program rests.
    QVERIFY2(waitUntil([this] { return m_destination->resting(); }, 10000),
             "the sink did not rest while the program was idle");
    qInfo("resting %lld ms after the last key", m_sinceLastKey.elapsed());

    QVERIFY2(clicksHeard(), "no key was heard after a rest");

    if (!m_destination->kill())
        return;
    // The server goes without a word; keys meanwhile are skipped, long enough
    // for the program's retries to have grown apart.
    QTest::qWait(500);
    pressKeys(3, 500);
    QTest::qWait(1500);
    QCOMPARE(m_program.state(), QProcess::Running);

    const QString reason = m_destination->start();
    QVERIFY2(reason.isEmpty(), qPrintable(QStringLiteral("the second server did not start: ") + reason));
    const QElapsedTimer &sinceUp = m_destination->up();
    // Typing goes on; the program's stream is back on the new server within a second.
    qint64 streamBack = -1;
    while (streamBack < 0 && sinceUp.elapsed() < 3000) {
        pressKeys(1, 0);
        if (m_destination->programConnected())
            streamBack = sinceUp.elapsed();
        QTest::qWait(50);
    }
    qInfo("the program played on the new server %lld ms after it was up", streamBack);
    QVERIFY2(streamBack >= 0, "the program did not come back to the new server");
    QVERIFY(streamBack < 1000);

    QVERIFY2(clicksHeard(), "no key was heard after the server came back");
    QCOMPARE(m_program.state(), QProcess::Running);
}

// A broken install: the program alone, without the audio module it loads from
// beside itself. It starts and takes keys as with no sound device, and says
// once why there is no sound.
void SoundServerTest::withoutItsAudioModuleTheProgramRunsSilently()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_destination = std::make_unique<AlsaFile>(m_dir->path());
    if (const QString reason = m_destination->start(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    m_destination->environment.insert(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("alsa"));
    const QString alone = m_dir->path() + QLatin1String("/alone");
    QVERIFY(QDir().mkpath(alone));
    QVERIFY(QFile::copy(QStringLiteral(CLATTERN_PROGRAM), alone + QLatin1String("/clattern")));
    m_program.setProcessChannelMode(QProcess::SeparateChannels);
    startProgram(alone + QLatin1String("/clattern"));
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(!clicksHeard(), "keys were heard with no audio module");
    QCOMPARE(m_program.state(), QProcess::Running);
    stop(m_program);
    const QString said = QString::fromLocal8Bit(m_program.readAllStandardError());
    QCOMPARE(said.count(QLatin1String("clattern: no sound: ")), 1);
    QVERIFY2(said.contains(QLatin1String("clattern-audio.so")), qPrintable(said));
}

void SoundServerTest::startProgram(const QString &program)
{
    m_program.setProcessEnvironment(m_destination->environment);
    m_program.start(program, {});
    QVERIFY(m_program.waitForStarted(5000));
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                             QStringLiteral("Clattern")});
    QVERIFY(search.waitForFinished(10000));
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0);
    QVERIFY2(!window.isEmpty(), "the program's window did not show");
    // No window manager: the focus is given by hand.
    QVERIFY(runs(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window},
                 m_destination->environment));
    QTest::qWait(800); // the start cue ends
}

// Real key presses into the program's focused text area.
void SoundServerTest::pressKeys(int count, int gapMs)
{
    for (int i = 0; i < count; ++i) {
        QVERIFY(runs(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")},
                     m_destination->environment));
        m_sinceLastKey.start();
        QTest::qWait(gapMs);
    }
}

// Three keys, listened to. The null sink's monitor and the ALSA file are
// exactly silent while nothing plays.
bool SoundServerTest::clicksHeard()
{
    if (!m_destination->startListening()) {
        qWarning("nothing arrived to listen to");
        return false;
    }
    pressKeys(3, 150);
    const double peak = m_destination->stopListening();
    qInfo("peak %.3f", peak);
    return peak > 0.003;
}

// The check of the ALSA configuration, in a child of the test: prints "opened"
// or why not.
int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--open-alsa-default") == 0) {
        snd_pcm_t *pcm = nullptr;
        const int result = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
        if (result < 0) {
            std::fputs(snd_strerror(result), stdout);
            return 1;
        }
        snd_pcm_close(pcm);
        std::fputs("opened", stdout);
        return 0;
    }
    QCoreApplication application(argc, argv);
    SoundServerTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soundserver.moc"
