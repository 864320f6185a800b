#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <optional>

namespace {

constexpr int MonitorRate = 44100;

bool runs(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray output(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(5000);
    return process.readAllStandardOutput().trimmed();
}

// Seconds into the recording of the first sound, if any (the null sink's
// monitor is exactly zero while nothing plays).
std::optional<double> firstSound(const QByteArray &raw)
{
    for (qsizetype i = 0; i + 2 <= raw.size(); i += 2)
        if (std::abs(qFromLittleEndian<qint16>(raw.constData() + i)) > 100)
            return double(i / 2) / MonitorRate;
    return std::nullopt;
}

} // namespace

// The built program on a private PulseAudio server (OpenAL Soft's pulse backend),
// typed at with real X key presses; the server's null sink is recorded through
// its monitor. The server is killed and a new one started on the same socket
// while the program runs: the keys are heard again.
class SoundServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keysAreHeardAgainAfterTheServerRestarts();

private:
    bool startServer();
    void startRecording();
    QByteArray stopRecording();
    void pressKeys(int count, int gapMs);

    QTemporaryDir m_dir;
    QString m_socket;
    QProcessEnvironment m_environment;
    QProcess m_server;
    QProcess m_recorder;
    QProcess m_program;
};

void SoundServerTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (run under xvfb-run)");
    for (const char *tool : {"pulseaudio", "pactl", "parec", "xdotool"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    QVERIFY(m_dir.isValid());
    const QString runtime = m_dir.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(runtime + QStringLiteral("/pulse")));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_socket = runtime + QStringLiteral("/native");

    // OpenAL Soft on its pulse backend only, never starting a server of its own.
    const QString conf = m_dir.filePath(QStringLiteral("alsoft.conf"));
    QFile confFile(conf);
    QVERIFY(confFile.open(QIODevice::WriteOnly));
    confFile.write("[general]\ndrivers = pulse\n[pulse]\nspawn-server = false\n");
    confFile.close();

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    m_environment.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    m_environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
    m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_socket);
    m_environment.insert(QStringLiteral("ALSOFT_CONF"), conf);
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server.setProcessEnvironment(m_environment);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_recorder.setProcessEnvironment(m_environment);
    m_program.setProcessEnvironment(m_environment);
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);

    if (!startServer())
        QSKIP("pulseaudio does not run here");
}

void SoundServerTest::cleanupTestCase()
{
    for (QProcess *process : {&m_program, &m_recorder, &m_server}) {
        process->kill();
        process->waitForFinished(3000);
    }
}

// A private server: its own runtime folder and socket, one null sink.
bool SoundServerTest::startServer()
{
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-level=error"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
                    QStringLiteral("--load=module-null-sink sink_name=cues")});
    if (!m_server.waitForStarted(5000))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && m_server.state() == QProcess::Running) {
        if (runs(QStringLiteral("pactl"), {QStringLiteral("info")}, m_environment))
            return true;
        QTest::qWait(20);
    }
    return false;
}

void SoundServerTest::startRecording()
{
    m_recorder.setStandardOutputFile(m_dir.filePath(QStringLiteral("monitor.raw")), QIODevice::Truncate);
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("-d"), QStringLiteral("cues.monitor"), QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                      QStringLiteral("--latency-msec=10")});
    QVERIFY(m_recorder.waitForStarted(5000));
    // A new server's monitor takes a moment to deliver.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_dir.filePath(QStringLiteral("monitor.raw"))).size() > 0, 5000);
}

QByteArray SoundServerTest::stopRecording()
{
    m_recorder.terminate();
    m_recorder.waitForFinished(3000);
    QFile file(m_dir.filePath(QStringLiteral("monitor.raw")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Real key presses (XTest) into the program's focused text area.
void SoundServerTest::pressKeys(int count, int gapMs)
{
    for (int i = 0; i < count; ++i) {
        QVERIFY(runs(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")}));
        QTest::qWait(gapMs);
    }
}

void SoundServerTest::keysAreHeardAgainAfterTheServerRestarts()
{
    m_program.start(QStringLiteral(CLATTERN_PROGRAM), {});
    QVERIFY(m_program.waitForStarted(5000));
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                             QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                             QStringLiteral("Clattern")});
    QVERIFY(search.waitForFinished(10000));
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0);
    QVERIFY2(!window.isEmpty(), "the program's window did not show");
    // No window manager: the focus is given by hand.
    QVERIFY(runs(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
    QTest::qWait(800); // the start cue ends

    startRecording();
    pressKeys(3, 150);
    QVERIFY2(firstSound(stopRecording()), "no key was heard through the first server");

    // The server goes without a word; keys meanwhile are skipped, long enough
    // for the program's retries to have grown apart.
    m_server.kill();
    QVERIFY(m_server.waitForFinished(5000));
    QTest::qWait(500);
    pressKeys(3, 500);
    QTest::qWait(1500);
    QCOMPARE(m_program.state(), QProcess::Running);

    QVERIFY2(startServer(), "the second server did not start");
    QElapsedTimer sinceUp;
    sinceUp.start();
    // Typing goes on; the program's stream is back on the new server within a second.
    qint64 streamBack = -1;
    while (streamBack < 0 && sinceUp.elapsed() < 3000) {
        pressKeys(1, 0);
        if (!output(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                              QStringLiteral("sink-inputs")},
                    m_environment)
                 .isEmpty())
            streamBack = sinceUp.elapsed();
        QTest::qWait(50);
    }
    qInfo("the program played on the new server %lld ms after it was up", streamBack);
    QVERIFY2(streamBack >= 0, "the program did not come back to the new server");
    QVERIFY(streamBack < 1000);

    // And the keys are heard.
    startRecording();
    pressKeys(3, 150);
    QVERIFY2(firstSound(stopRecording()), "no key was heard after the server came back");
    QCOMPARE(m_program.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(SoundServerTest)
#include "tst_soundserver.moc"
