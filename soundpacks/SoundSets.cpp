/*
 * Lists the sound packs of two folders, turns ids back into paths and imports new packs. An id is
 * a folder's prefix plus the pack's directory name, so list(), find() and addPack() have to agree
 * on that form. Nothing is cached: list() scans the disk at every call.
 */
#include "soundpacks/SoundSets.h"

#include "soundpacks/SoundPack.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString BuiltInPrefix = QStringLiteral("builtin/");
const QString UserPrefix = QStringLiteral("user/");

QList<SoundSetEntry> packsIn(const QString &folder, const QString &prefix)
{
    QList<SoundSetEntry> entries;
    // An empty path would make QDir mean the current directory, whose subfolders would then be
    // offered as packs.
    if (folder.isEmpty())
        return entries;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(name);
        if (QFileInfo::exists(QDir(path).filePath(QStringLiteral("config.json"))))
            entries.append({prefix + name, SoundPackName(path), path});
    }
    // The entries arrive in the order of their directory names, and the stable sort keeps that
    // order among packs with equal display names.
    std::stable_sort(entries.begin(), entries.end(), [](const SoundSetEntry &a, const SoundSetEntry &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return entries;
}

// Copies the folder's files and folders; links are not followed, so nothing
// outside the pack comes along.
bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isSymLink())
            continue;
        const QString target = QDir(to).filePath(entry.fileName());
        // The first failure ends the copy and leaves what is already written; addPack() removes
        // it. QFile::copy does not overwrite, so an existing target file counts as a failure.
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

SoundSets::SoundSets(QString builtInFolder, QString userFolder)
    : m_builtInFolder(std::move(builtInFolder))
    , m_userFolder(std::move(userFolder))
{
}

SoundSets SoundSets::installed()
{
    return SoundSets(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sounds")), userSoundFolder());
}

QString SoundSets::userSoundFolder()
{
#ifdef Q_OS_WIN
    // Read here, not asked of the shell, as the settings' own folder is.
    QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty())
        appData = QDir::home().filePath(QStringLiteral("AppData/Roaming"));
    return QDir(appData).filePath(QStringLiteral("clattern/sounds"));
#else
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("clattern/sounds"));
#endif
}

QList<SoundSetEntry> SoundSets::list() const
{
    return packsIn(m_builtInFolder, BuiltInPrefix) + packsIn(m_userFolder, UserPrefix);
}

SoundSetEntry SoundSets::find(const QString &id) const
{
    QString folder;
    if (id.startsWith(BuiltInPrefix))
        folder = m_builtInFolder;
    else if (id.startsWith(UserPrefix))
        folder = m_userFolder;
    // Everything after the first slash: "user/a/b" gives "a/b", which the next check refuses, and
    // an id without a slash gives an empty name.
    const QString name = id.section(QLatin1Char('/'), 1);
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
        || name.contains(QLatin1Char('\\')))
        return {id, {}, {}};
    // Whether the pack still exists is not checked here: the id of a deleted one gets a path too,
    // with the folder's name as its name.
    const QString path = QDir(folder).filePath(name);
    return {id, SoundPackName(path), path};
}

bool SoundSets::addPack(const QString &from, SoundSetEntry &added, PackError &error) const
{
    const QFileInfo source(from);
    // Filled in before anything can fail, so it is set on success too; the return value tells the
    // outcome.
    error = PackError{source.fileName(), QStringLiteral("config.json"), {}};
    if (!QFileInfo::exists(QDir(from).filePath(QStringLiteral("config.json")))) {
        error.reason = QStringLiteral("フォルダーに config.json がありません");
        return false;
    }
    // Empty when the path ends in a slash.
    QString base = source.fileName();
    if (base.isEmpty())
        base = QStringLiteral("pack");
    QString name = base;
    // The number goes onto base, not onto the last try: with "Foo" and "Foo (2)" taken, the result
    // is "Foo (3)".
    for (int n = 2; QFileInfo::exists(QDir(m_userFolder).filePath(name)); ++n)
        name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    const QString target = QDir(m_userFolder).filePath(name);
    if (!copyFolder(from, target)) {
        // The name was free when chosen, so this removes just the partial copy.
        QDir(target).removeRecursively();
        error.file = target;
        error.reason = QStringLiteral("サウンド フォルダーに写せません");
        return false;
    }
    added = {UserPrefix + name, SoundPackName(target), target};
    return true;
}
