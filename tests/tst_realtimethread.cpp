#include "sound/RealtimeThread.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

// rtkit as the test's own system bus offers it: says the highest priority it
// grants, and grants or refuses as told, noting what it was asked.
class FakeRtkit : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ maxRealtimePriority)

public:
    int maxRealtimePriority() const { return 5; }

    bool refuses = false;
    qulonglong askedThread = 0;
    uint askedPriority = 0;

public slots:
    void MakeThreadRealtime(qulonglong thread, uint priority)
    {
        askedThread = thread;
        askedPriority = priority;
        if (refuses)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
    }
};

class RealtimeThreadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rtkitIsAskedForTheThread_data();
    void rtkitIsAskedForTheThread();

private:
    // What AskRtkitForRealtime answers on a thread of its own (as an output's
    // thread asks), the event loop meanwhile serving the fake rtkit.
    static bool askFromAThread(long long &threadId);

    QTemporaryDir m_dir;
    QProcess m_bus;
};

void RealtimeThreadTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed");
    // A bus of the test's own stands for the system bus.
    const QString address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + address});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY(QFile::exists(m_dir.filePath(QStringLiteral("bus"))));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
}

void RealtimeThreadTest::cleanupTestCase()
{
    m_bus.kill();
    m_bus.waitForFinished();
}

bool RealtimeThreadTest::askFromAThread(long long &threadId)
{
    std::atomic<int> answer{-1};
    std::thread asking([&] {
        threadId = gettid();
        answer = AskRtkitForRealtime(threadId) ? 1 : 0;
    });
    while (answer < 0) // each call gives up after a second
        QTest::qWait(10);
    asking.join();
    return answer == 1;
}

void RealtimeThreadTest::rtkitIsAskedForTheThread_data()
{
    QTest::addColumn<QString>("rtkit"); // none, grants, refuses
    QTest::addColumn<bool>("granted");
    QTest::newRow("a bus without rtkit") << QStringLiteral("none") << false;
    QTest::newRow("rtkit grants") << QStringLiteral("grants") << true;
    QTest::newRow("rtkit refuses") << QStringLiteral("refuses") << false;
}

// Whatever the answer, nothing is said: the program plays on as it was.
void RealtimeThreadTest::rtkitIsAskedForTheThread()
{
    QFETCH(QString, rtkit);
    QFETCH(bool, granted);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

    FakeRtkit fake;
    fake.refuses = rtkit == QLatin1String("refuses");
    QDBusConnection service = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                                            QStringLiteral("rtkit-") + rtkit);
    QVERIFY(service.isConnected());
    if (rtkit != QLatin1String("none")) {
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &fake,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));
    }

    long long threadId = 0;
    QCOMPARE(askFromAThread(threadId), granted);
    if (rtkit != QLatin1String("none")) {
        QCOMPARE(fake.askedThread, qulonglong(threadId));
        QCOMPARE(fake.askedPriority, uint(fake.maxRealtimePriority()));
        // rtkit grants nothing to a process whose real-time threads may run unchecked.
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_RTTIME, &limit), 0);
        QVERIFY(limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 200'000);
    }

    service.unregisterService(QStringLiteral("org.freedesktop.RealtimeKit1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/RealtimeKit1"));
    QDBusConnection::disconnectFromBus(service.name());
}

QTEST_GUILESS_MAIN(RealtimeThreadTest)
#include "tst_realtimethread.moc"
