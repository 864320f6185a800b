/*
 * Keeps a list of paths under one settings key and checks whatever is stored there each time it is
 * read. Adding and removing both start from the filtered result of files(), change it and write
 * the whole list back through store(), so a rejected or repeated entry leaves the settings at the
 * next change.
 */
#include "settings/RecentFiles.h"

#include <QDir>

#include <algorithm>

namespace {

const QString FilesKey = QStringLiteral("recent/files");

bool IsFullPath(const QString &entry)
{
    if (entry.isEmpty() || !QDir::isAbsolutePath(entry))
        return false;
    return std::none_of(entry.begin(), entry.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Two spellings of one file are one entry.
bool SameFile(const QString &a, const QString &b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

RecentFiles::RecentFiles(QSettings &file)
    : m_file(file)
{
}

QStringList RecentFiles::files() const
{
    const QVariant value = m_file.value(FilesKey);
    QStringList entries;
    // A list of one comes back from an INI file as a plain string, so both types are accepted.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QString)
        entries = value.toStringList();
    QStringList files;
    for (const QString &entry : std::as_const(entries)) {
        if (files.size() == Capacity)
            break;
        if (!IsFullPath(entry))
            continue;
        if (std::none_of(files.begin(), files.end(), [&](const QString &kept) { return SameFile(kept, entry); }))
            files << entry;
    }
    return files;
}

void RecentFiles::add(const QString &path)
{
    if (!IsFullPath(path))
        return;
    QStringList list = files();
    // Removed first, so that adding /b to /a, /b, /c gives /b, /a, /c.
    list.removeIf([&](const QString &kept) { return SameFile(kept, path); });
    list.prepend(QDir::cleanPath(path));
    store(list.mid(0, Capacity));
}

void RecentFiles::remove(const QString &path)
{
    QStringList list = files();
    list.removeIf([&](const QString &kept) { return SameFile(kept, path); });
    store(list);
}

void RecentFiles::clear()
{
    store({});
}

void RecentFiles::store(const QStringList &files)
{
    if (files.isEmpty())
        m_file.remove(FilesKey);
    else
        m_file.setValue(FilesKey, files);
    m_file.sync();
}
