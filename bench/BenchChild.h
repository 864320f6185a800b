/*
 * Starts a program and measures it from outside through /proc, by its pid. The constructor stamps
 * the start time and spawns; the measuring calls read /proc afresh, so processor use over a span
 * is the difference of two readings. A pid of 0 marks a failed start, which the destructor and
 * isRunning() check first.
 */
#pragma once

#include "BenchReport.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <csignal>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Bench {

// Processor time of all threads of a process so far, in seconds.
inline double processorSeconds(pid_t pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        // A thread can end between listing and opening; it then adds nothing. The first field is
        // nanoseconds run: 2500000000 adds 2.5 s.
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

// A program started for watching from outside; ended (SIGTERM, then SIGKILL)
// when this goes.
class Child
{
public:
    explicit Child(const QStringList &command)
    {
        std::vector<QByteArray> arguments;
        for (const QString &argument : command)
            arguments.push_back(QFile::encodeName(argument));
        std::vector<char *> argv;
        for (QByteArray &argument : arguments)
            argv.push_back(argument.data());
        // The pointers lead into `arguments`, which must stay alive and unchanged until the spawn;
        // the null ends the list.
        argv.push_back(nullptr);
        started = Clock::now();
        if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
    }
    ~Child()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 300; ++i) { // up to 3 s
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // With WNOHANG, 0 means still running; a finished child is reaped by this call.
    bool isRunning() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

    double residentMiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        // The figure is in kB: "VmRSS: 20480 kB" gives 20 MiB.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        return 0;
    }

    double processorSeconds() const { return Bench::processorSeconds(m_pid); }
    pid_t pid() const { return m_pid; }

    Clock::time_point started;

private:
    pid_t m_pid = 0;
};

} // namespace Bench
