#include "recovery/RecoveryFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace {

const QString CopySuffix = QStringLiteral(".clattern-recovery");

// A lock is never taken for stale by its age: a program may run for days.
std::unique_ptr<QLockFile> lockFor(const QString &copyPath)
{
    auto lock = std::make_unique<QLockFile>(RecoveryFolder::lockPathFor(copyPath));
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

OrphanedCopy::OrphanedCopy(QString file, RecoveryCopy copy, std::unique_ptr<QLockFile> lock)
    : m_file(std::move(file))
    , m_copy(std::move(copy))
    , m_lock(std::move(lock))
{
}

void OrphanedCopy::remove()
{
    QFile::remove(m_file);
    m_lock->unlock();
}

RecoveryFolder::RecoveryFolder(QString path)
    : m_path(std::move(path))
{
}

QString RecoveryFolder::standardPath()
{
#ifdef Q_OS_WIN
    // Local, not roaming: a copy belongs to this machine's running programs.
    // %LOCALAPPDATA% is read here (not asked of the shell) so that tests can
    // point it elsewhere.
    QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (local.isEmpty() || QDir::isRelativePath(local))
        local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(local).filePath(QStringLiteral("clattern"));
#else
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(state).filePath(QStringLiteral("clattern"));
#endif
}

QString RecoveryFolder::newCopyPath() const
{
    // The time orders the names; the process id and a random part keep two
    // programs (or a reused process id) from ever sharing one.
    const QString name = QStringLiteral("%1-%2-%3%4")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmsszzz")))
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8), CopySuffix);
    return QDir(m_path).filePath(name);
}

QString RecoveryFolder::lockPathFor(const QString &copyPath)
{
    return copyPath + QStringLiteral(".lock");
}

std::unique_ptr<OrphanedCopy> RecoveryFolder::claimNewestOrphan() const
{
    const QDir folder(m_path);
    const QFileInfoList copies =
        folder.entryInfoList({QLatin1Char('*') + CopySuffix}, QDir::Files | QDir::Readable, QDir::Time);
    for (const QFileInfo &file : copies) {
        std::unique_ptr<QLockFile> lock = lockFor(file.filePath());
        if (!lock->tryLock(0))
            continue; // its program is running
        QByteArray bytes;
        {
            // Closed before a removal below: Windows deletes no file that is open.
            QFile in(file.filePath());
            if (!in.open(QIODevice::ReadOnly))
                continue;
            bytes = in.readAll();
        }
        std::optional<RecoveryCopy> copy = DecodeRecoveryCopy(bytes);
        if (copy && !IsWorthKeeping(*copy)) {
            OrphanedCopy(file.filePath(), std::move(*copy), std::move(lock)).remove();
            continue;
        }
        if (copy)
            return std::make_unique<OrphanedCopy>(file.filePath(), std::move(*copy), std::move(lock));
    }
    return nullptr;
}
