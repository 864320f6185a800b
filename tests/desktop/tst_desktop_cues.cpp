#include "DesktopSession.h"
#include "MixFile.h"

#include <QtTest>

// What a user hears: the built program on a desktop of its own (Xvfb + openbox),
// in a Japanese locale, driven by real X key presses and clicks, its sound
// recorded by the wave output (CLATTERN_AUDIO=wave). Cues are kept more than a
// key cue's length apart so that each one is heard on its own.
class DesktopCuesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cues_data();
    void cues();

private:
    Desktop::Session m_desktop;
};

void DesktopCuesTest::initTestCase()
{
    if (const QString why = m_desktop.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no desktop to run on: ") + why));
}

void DesktopCuesTest::cues_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("heard"); // between the start cue 4 and the closing cue 5

    QTest::newRow("typing keys") << QStringList{"a", "shift+b", "space", "Tab", "1"} << 0 << "0 0 0 0 0";
    QTest::newRow("caret keys") << QStringList{"Left", "Right", "Up", "Down", "Prior", "Next"} << 0
                                << "1 1 1 1 1 1";
    QTest::newRow("silent keys") << QStringList{"Home", "End", "Escape", "F2"} << 0 << "";
    QTest::newRow("enter") << QStringList{"Return"} << 0 << "2";
    QTest::newRow("erase keys") << QStringList{"BackSpace", "Delete"} << 0 << "3 3";
    QTest::newRow("click") << QStringList{} << 1 << "1";
    QTest::newRow("double click") << QStringList{} << 2 << "1 1";
    QTest::newRow("triple click") << QStringList{} << 3 << "1 1 1";
}

void DesktopCuesTest::cues()
{
    QFETCH(QStringList, keys);
    QFETCH(int, clicks);
    QFETCH(QString, heard);

    const QString mixPath = m_desktop.folder() + QStringLiteral("/mix-%1.wav").arg(QTest::currentDataTag());

    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    program.setEnv(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("wave"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO_FILE"), mixPath);
    program.setWorkingDirectory(m_desktop.folder());
    QVERIFY(program.start());
    const QString window = program.waitForWindow(QStringLiteral("Clattern"));
    QVERIFY2(!window.isEmpty(), qPrintable(program.describe()));
    QVERIFY(m_desktop.activate(window));
    QTest::qWait(700); // the start cue ends first

    // Key cues last up to 0.3 s, the click cue 0.2 s; Qt takes two presses
    // within 0.4 s as a double click.
    if (!keys.isEmpty())
        QVERIFY(m_desktop.keys(keys, 550));
    if (clicks > 0) {
        const std::optional<QRect> area = m_desktop.geometry(window);
        QVERIFY(area);
        QVERIFY(m_desktop.pointTo(window, QPoint(area->width() / 2, area->height() / 2)));
        QVERIFY(m_desktop.click(1, clicks, 300));
    }
    QTest::qWait(450);
    QVERIFY(m_desktop.keys({QStringLiteral("alt+F4")})); // openbox closes the window
    // Typed characters and Enter (cues 0 and 2) leave unsaved text: the
    // question comes before the closing cue, answered 保存しない.
    if (heard.contains(QLatin1Char('0')) || heard.contains(QLatin1Char('2'))) {
        QString question;
        QVERIFY(Desktop::waitUntil(
            [&] {
                question = m_desktop
                               .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--all"),
                                         QStringLiteral("--pid"), QString::number(program.pid()),
                                         QStringLiteral("--name"), QStringLiteral("^Clattern$")})
                               .out;
                return !question.isEmpty();
            },
            10000, 100));
        QVERIFY(m_desktop.activate(question.section(QLatin1Char('\n'), 0, 0)));
        QVERIFY(m_desktop.keys({QStringLiteral("alt+n")}));
    }
    QCOMPARE(program.waitForExit(), std::optional<int>(0));

    QString sequence;
    for (const MixFile::Heard &cue : MixFile::cuesHeard(MixFile::read(mixPath)))
        sequence += QString::number(cue.cue) + QLatin1Char(' ');
    QCOMPARE(sequence.trimmed(), (QLatin1String("4 ") + heard + QLatin1String(" 5")).simplified());
}

QTEST_GUILESS_MAIN(DesktopCuesTest)
#include "tst_desktop_cues.moc"
