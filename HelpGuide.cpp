#include "HelpGuide.h"

#include "Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString guideViewer()
{
#ifdef Q_OS_WIN
    return QDir(qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"))).filePath(QStringLiteral("notepad.exe"));
#else
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
#endif
}

} // namespace

QString ProgramGuidePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("README.TXT"));
}

void ShowGuide(const QString &guide)
{
    const QString shown = QDir::toNativeSeparators(guide);
    if (!QFileInfo(guide).isFile())
        throw Failure(QStringLiteral("ヘルプのファイル %1 が見つかりません").arg(shown));
    const QString viewer = guideViewer();
    if (viewer.isEmpty() || !QProcess::startDetached(viewer, {guide}))
        throw Failure(QStringLiteral("ヘルプのファイル %1 を表示するプログラム %2 を起動できません")
                          .arg(shown, viewer.isEmpty() ? QStringLiteral("xdg-open") : QDir::toNativeSeparators(viewer)));
}
