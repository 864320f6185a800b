#include "DesktopSession.h"
#include "MixFile.h"
#include "soundpacks/KeyCodes.h"
#include "soundpacks/SoundPack.h"

#include <QtTest>

// A set chosen as a user chooses it: the built program on a desktop of its
// own, サウンド → 音の種類 opened with real keys, the typing heard in the wave
// output's recording and told apart by the set's own takes.
class DesktopSoundSetsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chosenSetPlaysItsKeysAndHolds();
    void packAddedThroughTheFolderDialogPlays();

private:
    // What was heard after the start cue and before the closing cue: the set's
    // keys by name, or "cue N" for one of Clattern's cues.
    QStringList heard(const QString &mixPath) const;
    using Action = std::function<bool(const Desktop::Program &)>;
    // state: the folder, in the desktop's, of the program's data and settings.
    QString run(const QString &tag, const QStringList &beforeTyping, const QStringList &typing,
                const Action &action = {}, const QString &state = QStringLiteral("data"));

    Desktop::Session m_desktop;
    std::vector<std::vector<float>> m_sounds; // the cues, then each take of the set
    QStringList m_names;
};

void DesktopSoundSetsTest::initTestCase()
{
    if (const QString why = m_desktop.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no desktop to run on: ") + why));
    for (int cue = 0; cue < CueCount; ++cue) {
        m_sounds.push_back(MixFile::clipSamples(cue, 48000));
        m_names << QStringLiteral("cue %1").arg(cue);
    }
    // The typewriter, first of the sets that come with the program.
    const QString folder = QFileInfo(QStringLiteral(CLATTERN_PROGRAM)).absolutePath() + QStringLiteral("/sounds/typewriter");
    SoundPack pack;
    PackError error;
    QVERIFY2(LoadSoundPack(folder, 48000, pack, error), qPrintable(error.message()));
    for (std::size_t s = 0; s < pack.bank->sounds.size(); ++s)
        for (const SoundSamples &take : pack.bank->sounds[s]) {
            m_sounds.push_back(take.left);
            m_names << CodeNameForPackKey(pack.keys.keyOfSound[s]);
        }
}

QStringList DesktopSoundSetsTest::heard(const QString &mixPath) const
{
    QStringList names;
    for (const MixFile::Heard &sound : MixFile::soundsHeard(MixFile::read(mixPath), m_sounds))
        names << (sound.cue < 0 ? QStringLiteral("?") : m_names[sound.cue]);
    return names;
}

// Starts the program, presses `beforeTyping`, does `action`, then presses each
// of `typing` on its own, closes it without saving, and returns what was heard.
QString DesktopSoundSetsTest::run(const QString &tag, const QStringList &beforeTyping, const QStringList &typing,
                                  const Action &action, const QString &state)
{
    const QString mixPath = m_desktop.folder() + QStringLiteral("/mix-%1.wav").arg(tag);
    Desktop::Program program(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    program.setEnv(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("wave"));
    program.setEnv(QStringLiteral("CLATTERN_AUDIO_FILE"), mixPath);
    program.setEnv(QStringLiteral("XDG_DATA_HOME"), m_desktop.folder() + QLatin1Char('/') + state);
    if (state != QLatin1String("data"))
        program.setEnv(QStringLiteral("XDG_CONFIG_HOME"), m_desktop.folder() + QLatin1Char('/') + state + QStringLiteral("-config"));
    program.setWorkingDirectory(m_desktop.folder());
    if (!program.start())
        return QStringLiteral("not started");
    const QString window = program.waitForWindow(QStringLiteral("Clattern"));
    if (window.isEmpty() || !m_desktop.activate(window))
        return program.describe();
    QTest::qWait(1200); // the start cue ends, and a set chosen before is decoded
    if (!beforeTyping.isEmpty()) {
        m_desktop.keys(beforeTyping, 300);
        QTest::qWait(1000); // decoding
    }
    if (action && !action(program))
        return QStringLiteral("action failed: ") + program.describe();
    m_desktop.keys(typing, 1300); // the carriage return lasts 1.1 s
    QTest::qWait(1300);
    m_desktop.keys({QStringLiteral("alt+F4")});
    // The typed text is unsaved: answered 保存しない.
    QString question;
    Desktop::waitUntil(
        [&] {
            question = m_desktop
                           .xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--all"),
                                     QStringLiteral("--pid"), QString::number(program.pid()), QStringLiteral("--name"),
                                     QStringLiteral("^Clattern$")})
                           .out;
            return !question.isEmpty();
        },
        10000, 100);
    m_desktop.activate(question.section(QLatin1Char('\n'), 0, 0));
    m_desktop.keys({QStringLiteral("alt+n")});
    if (program.waitForExit() != std::optional<int>(0))
        return program.describe();
    return heard(mixPath).join(QLatin1Char(' '));
}

void DesktopSoundSetsTest::chosenSetPlaysItsKeysAndHolds()
{
    // サウンド → 音の種類 → the second item, below 「Clattern（標準）」.
    const QStringList choose{QStringLiteral("alt+s"), QStringLiteral("k"), QStringLiteral("Down"), QStringLiteral("Return")};
    const QStringList typing{QStringLiteral("a"), QStringLiteral("space"), QStringLiteral("Return")};
    QCOMPARE(run(QStringLiteral("before"), {}, typing), QStringLiteral("cue 4 cue 0 cue 0 cue 2 cue 5"));
    QCOMPARE(run(QStringLiteral("chosen"), choose, typing), QStringLiteral("cue 4 KeyA Space Enter cue 5"));
    // The next start keeps the choice; Backspace has a sound of its own, Delete plays the same.
    QCOMPARE(run(QStringLiteral("next start"), {}, {QStringLiteral("a"), QStringLiteral("BackSpace"), QStringLiteral("Delete")}),
             QStringLiteral("cue 4 KeyA Backspace Backspace cue 5"));
}

// パックを追加 in the real folder dialog: the pack is copied into the user's
// sound folder and chosen, and plays from the next key on.
void DesktopSoundSetsTest::packAddedThroughTheFolderDialogPlays()
{
    const QString builtIn = QFileInfo(QStringLiteral(CLATTERN_PROGRAM)).absolutePath() + QStringLiteral("/sounds/typewriter");
    const QString pack = m_desktop.folder() + QStringLiteral("/downloads/my pack");
    QVERIFY(QDir().mkpath(pack));
    for (const QString &name : QDir(builtIn).entryList(QDir::Files))
        QVERIFY(QFile::copy(builtIn + QLatin1Char('/') + name, pack + QLatin1Char('/') + name));

    const Action addPack = [&](const Desktop::Program &program) {
        // サウンド → パックを追加.
        if (!m_desktop.keys({QStringLiteral("alt+s"), QStringLiteral("a")}, 300))
            return false;
        const QString dialog = program.waitForWindow(QStringLiteral("パックを追加"), 10000);
        if (dialog.isEmpty() || !m_desktop.activate(dialog))
            return false;
        if (!m_desktop.type(pack, 60) || !m_desktop.keys({QStringLiteral("Return")}))
            return false;
        QTest::qWait(1500); // copied and decoded
        return true;
    };
    const QStringList typing{QStringLiteral("a"), QStringLiteral("space"), QStringLiteral("Return")};
    QCOMPARE(run(QStringLiteral("added"), {}, typing, addPack, QStringLiteral("added")),
             QStringLiteral("cue 4 KeyA Space Enter cue 5"));
    QVERIFY(QFileInfo::exists(m_desktop.folder() + QStringLiteral("/added/clattern/sounds/my pack/config.json")));
}

QTEST_GUILESS_MAIN(DesktopSoundSetsTest)
#include "tst_desktop_soundsets.moc"
