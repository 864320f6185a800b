// The settings file, for any bytes it may hold (hand-edited, cut short, or
// written by another program): what is read is within the bounds the window
// relies on, and what is read stores and reads back as itself.

#include "FuzzProperty.h"
#include "settings/RecentFiles.h"
#include "settings/SoundSettings.h"
#include "settings/ViewSettings.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>

namespace {

bool IsFullPath(const QString &path)
{
    return QDir::isAbsolutePath(path)
        && std::none_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool SensibleSize(double size)
{
    return size > 0 && size <= 1000;
}

} // namespace

// As in the program, a QGuiApplication: a value stored as a QVariant may be
// of one of its types. Qt's warnings about the values it refuses are left unsaid.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // In memory where there is a place for it: every setting stored is synced.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/clattern-fuzz-XXXXXX")
                                                                          : QDir::tempPath() + QStringLiteral("/clattern-fuzz-XXXXXX"));
    static int run = 0;
    // A name of its own for each input: the settings files that Qt keeps open
    // are known by their names, and a file rewritten within the same tick could
    // be taken for the one before.
    const QString path = folder.filePath(QStringLiteral("clattern-%1.conf").arg(++run));
    {
        QFile file(path);
        Require(file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
                "the input is written");
    }
    {
        SoundSettings sound(path);
        const int volume = sound.volumePercent();
        Require(volume >= 0 && volume <= 100, "the volume is 0 to 100");
        sound.soundOn();
        sound.soundSet();

        ViewSettings view(sound.file());
        view.statusBarVisible();
        view.wrap();
        const int zoom = view.zoomPercent();
        Require(zoom >= ViewSettings::MinimumZoom && zoom <= ViewSettings::MaximumZoom, "the zoom is within its bounds");
        if (const std::optional<QFont> font = view.font()) {
            Require(!font->family().isEmpty(), "a font has a family");
            Require(font->pixelSize() > 0 ? SensibleSize(font->pixelSize()) : SensibleSize(font->pointSizeF()),
                    "a font's size is one the font dialog could give");
            view.setFont(*font);
            const std::optional<QFont> again = view.font();
            Require(again && again->toString() == font->toString(), "a font stored reads back as itself");
        }

        RecentFiles recent(sound.file());
        const QStringList files = recent.files();
        Require(files.size() <= RecentFiles::Capacity, "the recent list is within its length");
        for (qsizetype i = 0; i < files.size(); ++i) {
            Require(IsFullPath(files[i]), "a recent file is a full path");
            for (qsizetype j = 0; j < i; ++j)
                Require(QDir::cleanPath(files[i]) != QDir::cleanPath(files[j]), "a recent file is listed once");
        }
        if (!files.isEmpty()) {
            recent.add(files.back());
            const QStringList moved = recent.files();
            Require(moved.size() == files.size() && moved.front() == QDir::cleanPath(files.back()),
                    "a recent file chosen again goes to the top");
        }
    }
    QFile::remove(path);
    return 0;
}
