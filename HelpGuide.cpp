#include "HelpGuide.h"

#include "Application.h"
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

QString cannotStart(const QString &guide, const QString &viewer)
{
    return QStringLiteral("ヘルプのファイル %1 を表示するプログラム %2 を起動できません")
        .arg(QDir::toNativeSeparators(guide), viewer.isEmpty() ? QStringLiteral("xdg-open") : QDir::toNativeSeparators(viewer));
}

#ifndef Q_OS_WIN
// Watches a started viewer until it ends. The process has no parent: a viewer
// still open when the program ends stays open (a QProcess deleted kills it),
// and its output goes where the program's own goes rather than to a pipe that
// would close under it.
void reportFailureOnExit(QProcess *process, const QString &guide)
{
    QObject::connect(process, &QProcess::finished, process, [process, guide](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status == QProcess::NormalExit && exitCode == 0)
            return;
        const QString failed = status == QProcess::NormalExit
                                   ? QStringLiteral("終了コード %1 で失敗しました").arg(exitCode)
                                   : QStringLiteral("異常終了しました");
        ShowErrorBox(QStringLiteral("ヘルプのファイル %1 を表示するプログラム %2 が%3")
                         .arg(QDir::toNativeSeparators(guide), process->program(), failed));
    });
}
#endif

} // namespace

QString ProgramGuidePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("README.TXT"));
}

void ShowGuide(const QString &guide)
{
    if (!QFileInfo(guide).isFile())
        throw Failure(QStringLiteral("ヘルプのファイル %1 が見つかりません").arg(QDir::toNativeSeparators(guide)));
    const QString viewer = guideViewer();
    if (viewer.isEmpty())
        throw Failure(cannotStart(guide, viewer));
#ifdef Q_OS_WIN
    if (!QProcess::startDetached(viewer, {guide}))
        throw Failure(cannotStart(guide, viewer));
#else
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Only until the program has been started, which is at once.
    process->start(viewer, {guide});
    if (!process->waitForStarted()) {
        delete process;
        throw Failure(cannotStart(guide, viewer));
    }
    reportFailureOnExit(process, guide);
#endif
}
