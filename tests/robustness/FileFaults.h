#pragma once

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtTest>

#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Files and file systems that misbehave, for the robustness tests.
namespace FileFaults {

using TestFiles::readFile;
using TestFiles::writeFile;

// Everything in a folder, hidden files too: a save must leave no temporary file.
inline QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

inline mode_t modeOf(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

inline bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

constexpr uid_t NobodyId = 65534;

// Root reads and writes past every permission bit. While this lives, this
// thread's file access is checked as the unprivileged user "nobody"; the
// file-system ids are per thread, so the rest of the process keeps its rights.
// For anyone else it changes nothing.
class AsUnprivileged
{
public:
    AsUnprivileged()
        : m_switched(::geteuid() == 0)
    {
        if (m_switched) {
            ::setfsgid(NobodyId);
            ::setfsuid(NobodyId);
        }
    }
    ~AsUnprivileged()
    {
        if (m_switched) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    AsUnprivileged(const AsUnprivileged &) = delete;
    AsUnprivileged &operator=(const AsUnprivileged &) = delete;

    // Gives path to the user the block above acts as (only needed as root).
    static bool own(const QString &path)
    {
        return ::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), NobodyId, NobodyId) == 0;
    }

private:
    bool m_switched;
};

// A tmpfs of a few kilobytes mounted on a folder, for a disk that fills up.
// Mounting needs root (or a mount namespace of one's own); isMounted() says
// whether it worked, and errorString() why not.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &folder, int kilobytes)
        : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        if (::mount("clattern-test", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString errorString() const { return m_error; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace FileFaults
