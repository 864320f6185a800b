#pragma once

#include <QFile>
#include <QtTest>

// Whole files read and written by the tests.
namespace TestFiles {

// The variable that names the folder holding the recovery folder.
#ifdef Q_OS_WIN
constexpr const char *StateHome = "LOCALAPPDATA";
#else
constexpr const char *StateHome = "XDG_STATE_HOME";
#endif

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace TestFiles
