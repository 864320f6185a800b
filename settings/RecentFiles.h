#pragma once

#include <QSettings>
#include <QStringList>

// The files last opened or saved, newest first, at most Capacity of them, kept
// with the other settings. An entry that is not a full path is dropped as it
// is read.
class RecentFiles
{
public:
    explicit RecentFiles(QSettings &file);

    static constexpr int Capacity = 10;

    QStringList files() const;
    // path goes to the top; the same file further down goes.
    void add(const QString &path);
    void remove(const QString &path);
    void clear();

private:
    void store(const QStringList &files);

    QSettings &m_file;
};
