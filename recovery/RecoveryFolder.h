#pragma once

#include "recovery/RecoveryCopy.h"

#include <QLockFile>
#include <QString>
#include <memory>

// A recovery copy left by a program that no longer runs, held for this program
// (locked) while it decides what to do with it.
class OrphanedCopy
{
public:
    OrphanedCopy(QString file, RecoveryCopy copy, std::unique_ptr<QLockFile> lock);

    const QString &file() const { return m_file; }
    const RecoveryCopy &copy() const { return m_copy; }

    // Deletes the copy. Otherwise it stays for a later start.
    void remove();

private:
    QString m_file;
    RecoveryCopy m_copy;
    std::unique_ptr<QLockFile> m_lock;
};

// The folder of recovery copies: one file for each running program, each marked
// in use by a lock file beside it while its program runs.
class RecoveryFolder
{
public:
    explicit RecoveryFolder(QString path = standardPath());

    // $XDG_STATE_HOME/clattern, or ~/.local/state/clattern when that is not
    // set; on Windows %LOCALAPPDATA%\clattern.
    static QString standardPath();

    const QString &path() const { return m_path; }

    // A name no other program's copy has.
    QString newCopyPath() const;
    static QString lockPathFor(const QString &copyPath);

    // The newest whole copy whose program no longer runs, or null. Damaged and
    // foreign files are passed over and left alone; a copy with nothing worth
    // restoring is deleted on the way.
    std::unique_ptr<OrphanedCopy> claimNewestOrphan() const;

private:
    QString m_path;
};
