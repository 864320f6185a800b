#include "sound/RealtimeThread.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <algorithm>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Below the sound servers' own threads (rtkit grants them 20 at most, and
// PipeWire's data threads ask for 88 where they may) but above every ordinary one.
constexpr int Priority = 10;

// A real-time thread that never sleeps would freeze the machine's other work:
// the kernel stops one that runs 200 ms without blocking. rtkit grants nothing
// to a process without such a limit.
constexpr rlim_t MostRealtimeMicroseconds = 200'000;

bool limitRealtimeRun()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= MostRealtimeMicroseconds)
        return true;
    limit.rlim_cur = limit.rlim_max = MostRealtimeMicroseconds;
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

constexpr int CallTimeoutMs = 1000;

QDBusMessage rtkitCall(const QString &interface, const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.RealtimeKit1"),
                                          QStringLiteral("/org/freedesktop/RealtimeKit1"), interface, method);
}

} // namespace

bool AskRtkitForRealtime(long long thread)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    // The highest priority rtkit grants; where it does not say, what it grants by default.
    int priority = Priority;
    QDBusMessage get = rtkitCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.RealtimeKit1") << QStringLiteral("MaxRealtimePriority");
    const QDBusMessage most = bus.call(get, QDBus::Block, CallTimeoutMs);
    if (most.type() == QDBusMessage::ErrorMessage
        && most.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return false; // no rtkit on this bus
    if (most.type() == QDBusMessage::ReplyMessage && !most.arguments().isEmpty())
        priority = std::min(priority, most.arguments().constFirst().value<QDBusVariant>().variant().toInt());
    if (priority < 1 || !limitRealtimeRun())
        return false;
    QDBusMessage make = rtkitCall(QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("MakeThreadRealtime"));
    make << QVariant::fromValue(quint64(thread)) << QVariant::fromValue(quint32(priority));
    return bus.call(make, QDBus::Block, CallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool RaiseThreadToRealtime()
{
    if (!limitRealtimeRun())
        return false;
    // SCHED_RESET_ON_FORK: a program started from this thread starts as an ordinary one.
    sched_param parameters{};
    parameters.sched_priority = Priority;
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters) == 0)
        return true;
    return AskRtkitForRealtime(gettid());
}
