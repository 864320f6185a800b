#include "settings/SoundSettings.h"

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
    void chosenSoundSetIsKept();
};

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
    QTest::newRow("saved over a file") << QByteArray("[sound]\non=false\nvolume=60\n") << 1 << 0 << true << 0;
    QTest::newRow("volume above 100") << QByteArray("[sound]\nvolume=150\n") << -1 << -1 << true << 100;
    QTest::newRow("volume below 0") << QByteArray("[sound]\non=false\nvolume=-20\n") << -1 << -1 << false << 0;
    QTest::newRow("volume not a number") << QByteArray("[sound]\nvolume=loud\n") << -1 << -1 << true << 100;
    QTest::newRow("saved volume out of range") << QByteArray() << 1 << 400 << true << 100;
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
    qputenv(folder, saved);
    QFile file(home.filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("volume=70"));
}

void SettingsTest::chosenSoundSetIsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clattern.conf"));
    QCOMPARE(SoundSettings(path).soundSet(), QString()); // Clattern's own by default
    SoundSettings(path).setSoundSet(QStringLiteral("user/My Pack"));
    QCOMPARE(SoundSettings(path).soundSet(), QStringLiteral("user/My Pack"));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_settings.moc"
