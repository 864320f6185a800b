/*
 * Gives the settings classes INI text, or no file at all, and checks what they report, then makes
 * changes and checks what a later reader gets. Qt Test calls a data method first and runs the test
 * of the same name once per row, passing the columns by name through QFETCH. The tests work in
 * temporary directories, and the one that uses the default location first points the platform's
 * configuration variable at such a directory. Where something is kept, one object writes it and
 * another, built later, reads it back.
 */
#include "settings/RecentFiles.h"
#include "settings/SoundSettings.h"
#include "settings/ViewSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void keptAndRead_data();
    void keptAndRead();
    void userFileIsInTheConfigurationFolder();
    void viewSettings_data();
    void viewSettings();
    void recentFiles();
    void recentFilesFromADamagedFile();
    void chosenSoundSetIsKept();
};

namespace {

// Empty content still creates the file, with nothing in it. The QFile closes as it goes out of
// scope, so the bytes are written out before the caller opens the returned path.
QString settingsFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("clattern.conf"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

// What a run finds in the file, after an earlier run's changes (if any).
// What a run finds in the file, after an earlier run's changes (if any).
void SettingsTest::keptAndRead_data()
{
    QTest::addColumn<QByteArray>("content"); // "<folder>": a folder in the file's place
    QTest::addColumn<int>("savedOn");        // -1: the earlier run changed nothing
    QTest::addColumn<int>("savedVolume");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("volume");
    QTest::newRow("no file: defaults") << QByteArray() << -1 << -1 << true << 100;
    QTest::newRow("saved and restored") << QByteArray() << 0 << 35 << false << 35;
    // 0 is a real volume to save and must not be mistaken for the -1 that means no change.
    QTest::newRow("saved over a file") << QByteArray("[sound]\non=false\nvolume=60\n") << 1 << 0 << true << 0;
    QTest::newRow("volume above 100") << QByteArray("[sound]\nvolume=150\n") << -1 << -1 << true << 100;
    QTest::newRow("volume below 0") << QByteArray("[sound]\non=false\nvolume=-20\n") << -1 << -1 << false << 0;
    QTest::newRow("volume not a number") << QByteArray("[sound]\nvolume=loud\n") << -1 << -1 << true << 100;
    // Volume is clamped, not rejected: 400 comes back as 100, just as a stored -20 is read as 0.
    QTest::newRow("saved volume out of range") << QByteArray() << 1 << 400 << true << 100;
    // The explicit length is needed because the third byte is NUL, where a length taken from the C
    // string would end.
    QTest::newRow("not a settings file") << QByteArray("\xff\xfe\0garbage[[[\n=\n", 17) << -1 << -1 << true << 100;
    QTest::newRow("unreadable, unwritable") << QByteArray("<folder>") << -1 << -1 << true << 100;
}

void SettingsTest::keptAndRead()
{
    QFETCH(QByteArray, content);
    QFETCH(int, savedOn);
    QFETCH(int, savedVolume);
    QFETCH(bool, on);
    QFETCH(int, volume);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("clattern.conf"));
    if (content == "<folder>") {
        // A directory at this path can be neither read nor written as a file, even by a user whom
        // file permissions don't stop.
        QVERIFY(QDir().mkdir(path));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    if (savedOn >= 0) {
        SoundSettings earlier(path);
        earlier.setSoundOn(savedOn != 0);
        earlier.setVolumePercent(savedVolume);
        // Read from a copy, as a new run would: nothing this process keeps helps.
        const QString copy = dir.filePath(QStringLiteral("next-run.conf"));
        // The earlier object is still alive here, so the copy holds the changes only if the
        // setters have already written them out, without waiting for the destructor.
        QVERIFY(QFile::copy(path, copy));
        path = copy;
    }
    SoundSettings settings(path);
    QCOMPARE(settings.soundOn(), on);
    QCOMPARE(settings.volumePercent(), volume);
    // Changing it fails at worst silently.
    settings.setSoundOn(!on);
    settings.setVolumePercent(50);
}

void SettingsTest::userFileIsInTheConfigurationFolder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
#ifdef Q_OS_WIN
    const char *const folder = "APPDATA";
    const QString name = QStringLiteral("clattern/clattern.ini");
#else
    const char *const folder = "XDG_CONFIG_HOME";
    const QString name = QStringLiteral("clattern/clattern.conf");
#endif
    const QByteArray saved = qgetenv(folder);
    qputenv(folder, home.path().toLocal8Bit());
    SoundSettings().setVolumePercent(70);
    // Restored before the checks, because a failing QVERIFY returns at once and would leave later
    // tests with the temporary folder.
    qputenv(folder, saved);
    QFile file(home.filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("volume=70"));
}

void SettingsTest::viewSettings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("statusBar");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("font"); // the family, or "" for the program's own
    QTest::addColumn<int>("zoom");
    QTest::newRow("no file: defaults") << QByteArray() << true << false << "" << 100;
    // The font is quoted because QSettings splits an unquoted value at its commas and returns a
    // list, which is the case the last row tries.
    QTest::newRow("all set") << QByteArray("[view]\nstatusbar=false\nwrap=true\nfont=\"Noto Sans,14,-1,5,400,0,0,0,0,0\"\nzoom=150\n")
                             << false << true << "Noto Sans" << 150;
    // Zoom runs from 10 to 500, and a value outside is dropped for the default rather than clamped
    // as volume is: 9 and 501 both give 100.
    QTest::newRow("zoom at its limits") << QByteArray("[view]\nzoom=10\n") << true << false << "" << 10;
    QTest::newRow("zoom too small") << QByteArray("[view]\nzoom=9\n") << true << false << "" << 100;
    QTest::newRow("zoom too large") << QByteArray("[view]\nzoom=501\n") << true << false << "" << 100;
    QTest::newRow("zoom not a number") << QByteArray("[view]\nzoom=big\n") << true << false << "" << 100;
    QTest::newRow("switches not yes or no") << QByteArray("[view]\nstatusbar=maybe\nwrap=2\n") << true << false << "" << 100;
    QTest::newRow("font not a font") << QByteArray("[view]\nfont=@@@\n") << true << false << "" << 100;
    QTest::newRow("font without a family") << QByteArray("[view]\nfont=\",12,-1,5,400,0,0,0,0,0\"\n") << true << false << "" << 100;
    QTest::newRow("font of no size") << QByteArray("[view]\nfont=\"Noto Sans,0,-1,5,400,0,0,0,0,0\"\n") << true << false << "" << 100;
    QTest::newRow("font of a huge size") << QByteArray("[view]\nfont=\"Noto Sans,99999,-1,5,400,0,0,0,0,0\"\n") << true << false
                                         << "" << 100;
    // The point size of 12 would pass alone, so this row shows that the pixel size in the next
    // field is checked too.
    QTest::newRow("font of a sensible point size and a huge pixel size")
        << QByteArray("[view]\nfont=\"Noto Sans,12,5000,5,400,0,0,0,0,0\"\n") << true << false << "" << 100;
    QTest::newRow("font as a list") << QByteArray("[view]\nfont=a, b\n") << true << false << "" << 100;
}

void SettingsTest::viewSettings()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, statusBar);
    QFETCH(bool, wrap);
    QFETCH(QString, font);
    QFETCH(int, zoom);
    QTemporaryDir dir;
    // The directory is declared before the QSettings object and so is removed after it, once any
    // pending write is done.
    QSettings file(settingsFile(dir, content), QSettings::IniFormat);
    const ViewSettings view(file);
    QCOMPARE(view.statusBarVisible(), statusBar);
    QCOMPARE(view.wrap(), wrap);
    // With no font stored this yields a null QString, which compares equal to the "" in the rows.
    QCOMPARE(view.font() ? view.font()->family() : QString(), font);
    QCOMPARE(view.zoomPercent(), zoom);
}

// Newest first, each file once, at most ten, kept for the next run.
void SettingsTest::recentFiles()
{
    QTemporaryDir dir;
    const QString path = settingsFile(dir, {});
    // The root is "/" on Unix and a drive on Windows, so paths built from it are absolute on both.
    const QString root = QDir::rootPath();
    {
        QSettings file(path, QSettings::IniFormat);
        RecentFiles recent(file);
        // Twelve additions to a list of ten push out 1 and 2, leaving 12 down to 3.
        for (int i = 1; i <= 12; ++i)
            recent.add(root + QStringLiteral("docs/%1.txt").arg(i));
        // The cleaned path matches the existing entry, so 5 moves to the front instead of
        // appearing twice.
        recent.add(root + QStringLiteral("docs/./5.txt")); // again, spelt another way
        recent.add(QStringLiteral("relative.txt"));       // not a full path: not kept
        // Removing 11 leaves nine entries: 5, 12, 10, 9, 8, 7, 6, 4, 3. The dropped 1 and 2 don't
        // return to fill the gap.
        recent.remove(root + QStringLiteral("docs/11.txt"));
    }
    QSettings file(path, QSettings::IniFormat);
    RecentFiles recent(file);
    QStringList expected;
    for (int i : {5, 12, 10, 9, 8, 7, 6, 4, 3})
        expected << root + QStringLiteral("docs/%1.txt").arg(i);
    QCOMPARE(recent.files(), expected);
    recent.clear();
    QCOMPARE(recent.files(), QStringList());
}

void SettingsTest::recentFilesFromADamagedFile()
{
    QTemporaryDir dir;
    const QString root = QDir::rootPath();
    // Of the six entries just two survive: the relative path, the blank and the repeated a.txt are
    // dropped, and so is the path where QSettings turns the escape into a real tab character.
    const QByteArray content = "[recent]\nfiles=" + root.toUtf8() + "a.txt, not a path, , " + root.toUtf8()
                               + "a.txt, \"" + root.toUtf8() + "tab\\there\", " + root.toUtf8() + "b.txt\n";
    QSettings file(settingsFile(dir, content), QSettings::IniFormat);
    QCOMPARE(RecentFiles(file).files(), (QStringList{root + QStringLiteral("a.txt"), root + QStringLiteral("b.txt")}));
}

void SettingsTest::chosenSoundSetIsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clattern.conf"));
    QCOMPARE(SoundSettings(path).soundSet(), QString()); // Clattern's own by default
    // The temporary is destroyed at the end of this statement, so the next object reads what this
    // one left in the file.
    SoundSettings(path).setSoundSet(QStringLiteral("user/My Pack"));
    QCOMPARE(SoundSettings(path).soundSet(), QStringLiteral("user/My Pack"));
}

// Fonts need a GUI application object, which QTEST_MAIN can create and the guiless variant can't.
QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
