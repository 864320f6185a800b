#include "DesktopSession.h"

#include <QRandomGenerator>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

// Unsaved text survives the program being killed: the built program on a
// desktop of its own, typed into with real key presses, killed with SIGKILL
// while the typing goes on, and started again.
class DesktopRecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedProgramsTextIsRestored();
    void programsKeepTheirOwnCopies();
    void discardedTextIsNotOffered_data();
    void discardedTextIsNotOffered();

private:
    // A program on the desktop, in Japanese where the locale exists, with
    // recovery copies in the given folder and no sound device.
    std::unique_ptr<Desktop::Program> program(const QString &stateFolder, const QStringList &arguments = {}) const;
    QString mainWindow(const Desktop::Program &program) const;
    // The message box (offer or question) of that program, captioned "Clattern".
    QString messageBox(const Desktop::Program &program, int timeoutMs = 10000) const;
    QStringList copies(const QString &stateFolder) const;
    QStringList entries(const QString &stateFolder) const;

    Desktop::Session m_desktop;
    QString m_language;
};

// Sends characters one key press at a time from a thread of its own, noting
// when each has been delivered to the X server.
class Typist
{
public:
    Typist(const Desktop::Session &desktop, QString text) : m_desktop(desktop), m_text(std::move(text)) {}
    ~Typist() { stop(); }

    void start()
    {
        m_thread = std::thread([this] {
            for (const QChar c : std::as_const(m_text)) {
                if (m_stopping)
                    return;
                if (!m_desktop.xdotool({QStringLiteral("type"), QString(c)}).ok())
                    return;
                const auto sentAt = std::chrono::steady_clock::now();
                {
                    std::lock_guard guard(m_mutex);
                    m_sent.push_back(sentAt);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        });
    }
    void stop()
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // How many characters had been sent by that moment.
    int sentBy(std::chrono::steady_clock::time_point moment) const
    {
        std::lock_guard guard(m_mutex);
        return int(std::count_if(m_sent.begin(), m_sent.end(), [&](auto sentAt) { return sentAt <= moment; }));
    }
    int sent() const
    {
        std::lock_guard guard(m_mutex);
        return int(m_sent.size());
    }

private:
    const Desktop::Session &m_desktop;
    const QString m_text;
    mutable std::mutex m_mutex;
    std::vector<std::chrono::steady_clock::time_point> m_sent;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

void DesktopRecoveryTest::initTestCase()
{
    if (const QString why = m_desktop.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no desktop to run on: ") + why));
    const Desktop::Result locales = Desktop::runTool(QStringLiteral("locale"), {QStringLiteral("-a")},
                                                     QProcessEnvironment::systemEnvironment());
    m_language = locales.out.contains(QLatin1String("ja_JP.utf8"), Qt::CaseInsensitive) ? QStringLiteral("ja_JP.UTF-8")
                                                                                         : QStringLiteral("C.UTF-8");
    QDir(m_desktop.folder()).mkpath(QStringLiteral("home"));
}

std::unique_ptr<Desktop::Program> DesktopRecoveryTest::program(const QString &stateFolder,
                                                               const QStringList &arguments) const
{
    auto started = std::make_unique<Desktop::Program>(m_desktop, QStringLiteral(CLATTERN_PROGRAM));
    started->setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    started->setEnv(QStringLiteral("LANG"), m_language);
    started->setEnv(QStringLiteral("HOME"), m_desktop.folder() + QLatin1String("/home"));
    started->setEnv(QStringLiteral("XDG_STATE_HOME"), stateFolder);
    started->setEnv(QStringLiteral("XDG_CONFIG_HOME"), m_desktop.folder() + QLatin1String("/home/config"));
    started->setEnv(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("null"));
    started->setWorkingDirectory(m_desktop.folder());
    started->setArguments(arguments);
    return started;
}

QString DesktopRecoveryTest::mainWindow(const Desktop::Program &program) const
{
    return program.waitForWindow(QStringLiteral(" -- Clattern !"));
}

QString DesktopRecoveryTest::messageBox(const Desktop::Program &program, int timeoutMs) const
{
    const QStringList arguments = {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--all"),
                                   QStringLiteral("--pid"), QString::number(program.pid()), QStringLiteral("--name"),
                                   QStringLiteral("^Clattern$")};
    QString box;
    Desktop::waitUntil(
        [&] {
            box = m_desktop.xdotool(arguments, 5000).out.section(QLatin1Char('\n'), 0, 0);
            return !box.isEmpty() || !program.isRunning();
        },
        timeoutMs, 100);
    return box;
}

QStringList DesktopRecoveryTest::entries(const QString &stateFolder) const
{
    return QDir(stateFolder + QLatin1String("/clattern")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList DesktopRecoveryTest::copies(const QString &stateFolder) const
{
    return QDir(stateFolder + QLatin1String("/clattern"))
        .entryList({QStringLiteral("*.clattern-recovery")}, QDir::Files, QDir::Name);
}

static QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void DesktopRecoveryTest::killedProgramsTextIsRestored()
{
    const QString state = m_desktop.folder() + QLatin1String("/state-killed");
    // "既存の文章。" and a line break in CP932 (not UTF-8), as Save writes them.
    const QByteArray original = QByteArray::fromHex("8ad591b682cc95b68fcd8142") + "\r\n";
    const QString document = m_desktop.folder() + QStringLiteral("/メモ.txt");
    {
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    const QString text = QStringLiteral("the quick brown fox jumps over the lazy dog and keeps on typing ").repeated(3);
    QByteArray saved = original;
    QByteArray leastExpected, mostExpected; // what a restore must bring back
    QRandomGenerator random(QRandomGenerator::global()->generate());

    // Four kills at random moments, each restored by the next start.
    constexpr int Rounds = 5;
    for (int round = 1; round <= Rounds; ++round) {
        // The second round starts as a new document: the name comes back with
        // the text. The others start with the file, which the restore replaces.
        const auto clattern = program(state, round == 2 ? QStringList() : QStringList{document});
        QVERIFY(clattern->start());
        if (round > 1) {
            // The killed program's copy is offered; 復元する is the default.
            const QString offer = messageBox(*clattern);
            QVERIFY2(!offer.isEmpty(), qPrintable(QStringLiteral("round %1: no offer").arg(round)));
            QVERIFY(m_desktop.activate(offer));
            QVERIFY(m_desktop.keys({QStringLiteral("Return")}));
        }
        const QString window = mainWindow(*clattern);
        QVERIFY2(!window.isEmpty(), qPrintable(clattern->describe()));
        if (round > 1) {
            // The document's name is back, unsaved, and Save through the menu
            // writes to its file in CP932 every character sent up to a
            // second before the kill, and nothing that was not sent.
            QTRY_COMPARE(m_desktop.windowName(window), QStringLiteral("*メモ -- Clattern !"));
            QVERIFY(m_desktop.activate(window));
            QVERIFY(clattern->keysOpeningWindow({QStringLiteral("alt+f")}));
            QVERIFY(m_desktop.keys({QStringLiteral("s")}));
            QTRY_VERIFY(fileBytes(document) != saved);
            saved = fileBytes(document);
            QVERIFY2(saved.startsWith(leastExpected) && mostExpected.startsWith(saved),
                     qPrintable(QStringLiteral("round %1: saved \"%2\", at least \"%3\"")
                                    .arg(round)
                                    .arg(QString::fromLatin1(saved.toHex()), QString::fromLatin1(leastExpected.toHex()))));
            QTRY_COMPARE(copies(state), QStringList()); // saved text keeps no copy
        }
        if (round == Rounds) {
            QVERIFY(m_desktop.keys({QStringLiteral("alt+F4")})); // saved: no question
            QCOMPARE(clattern->waitForExit(), std::optional<int>(0));
            QCOMPARE(entries(state), QStringList());
            break;
        }

        QVERIFY(m_desktop.activate(window));
        QVERIFY(m_desktop.keys({QStringLiteral("ctrl+End")}));
        Typist typist(m_desktop, text);
        typist.start();
        QTest::qWait(1200 + int(random.bounded(3000)));
        const auto killedAt = std::chrono::steady_clock::now();
        clattern->kill();
        typist.stop();
        const int needed = typist.sentBy(killedAt - std::chrono::seconds(1));
        QVERIFY(needed > 0);
        QCOMPARE(copies(state).size(), 1);
        leastExpected = saved + text.left(needed).toLatin1();
        mostExpected = saved + text.left(typist.sent()).toLatin1();
    }
}

void DesktopRecoveryTest::programsKeepTheirOwnCopies()
{
    const QString state = m_desktop.folder() + QLatin1String("/state-two");
    const auto first = program(state);
    QVERIFY(first->start());
    const QString firstWindow = mainWindow(*first);
    QVERIFY2(!firstWindow.isEmpty(), qPrintable(first->describe()));
    QVERIFY(m_desktop.activate(firstWindow));
    QVERIFY(m_desktop.type(QStringLiteral("alpha"), 50));
    QTest::qWait(1500);
    QCOMPARE(copies(state).size(), 1);

    // The running program's copy is not offered to the second one.
    const auto second = program(state);
    QVERIFY(second->start());
    const QString secondWindow = mainWindow(*second);
    QVERIFY2(!secondWindow.isEmpty(), qPrintable(second->describe()));
    QTest::qWait(1000);
    QVERIFY2(messageBox(*second, 500).isEmpty(), "a running program's copy was offered");
    QVERIFY(m_desktop.activate(secondWindow));
    QVERIFY(m_desktop.type(QStringLiteral("beta"), 50));
    QTest::qWait(1500);

    // Each keeps its own copy of its own text.
    const QStringList both = copies(state);
    QCOMPARE(both.size(), 2);
    QStringList texts;
    for (const QString &name : both) {
        const QByteArray bytes = fileBytes(state + QLatin1String("/clattern/") + name);
        texts << (bytes.endsWith("alpha") ? QStringLiteral("alpha") : bytes.endsWith("beta") ? QStringLiteral("beta") : QString());
    }
    texts.sort();
    QCOMPARE(texts, QStringList({QStringLiteral("alpha"), QStringLiteral("beta")}));

    // Closing each and answering 保存しない leaves nothing behind.
    for (Desktop::Program *clattern : {first.get(), second.get()}) {
        QVERIFY(m_desktop.activate(mainWindow(*clattern)));
        QVERIFY(m_desktop.keys({QStringLiteral("alt+F4")}));
        const QString question = messageBox(*clattern);
        QVERIFY(!question.isEmpty());
        QVERIFY(m_desktop.activate(question));
        QVERIFY(m_desktop.keys({QStringLiteral("alt+n")}));
        QCOMPARE(clattern->waitForExit(), std::optional<int>(0));
    }
    QCOMPARE(entries(state), QStringList());
}

void DesktopRecoveryTest::discardedTextIsNotOffered_data()
{
    QTest::addColumn<QString>("menuKey");
    QTest::addColumn<QString>("title"); // once the text is replaced
    QTest::newRow("New") << "n" << "新規文章 -- Clattern !";
    QTest::newRow("Open") << "o" << "other -- Clattern !";
}

// Unsaved text given up with 保存しない leaves no copy behind: a program
// killed afterwards offers nothing at the next start.
void DesktopRecoveryTest::discardedTextIsNotOffered()
{
    QFETCH(QString, menuKey);
    QFETCH(QString, title);
    const QString state = m_desktop.folder() + QLatin1String("/state-discarded-") + menuKey;
    const QString other = m_desktop.folder() + QLatin1String("/other.txt");
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the other file");
    }
    const auto first = program(state);
    QVERIFY(first->start());
    const QString window = mainWindow(*first);
    QVERIFY2(!window.isEmpty(), qPrintable(first->describe()));
    QVERIFY(m_desktop.activate(window));
    QVERIFY(m_desktop.type(QStringLiteral("typed"), 50));
    QTRY_COMPARE(copies(state).size(), 1);

    QVERIFY(first->keysOpeningWindow({QStringLiteral("alt+f")}));
    QVERIFY(m_desktop.keys({menuKey}));
    const QString question = messageBox(*first);
    QVERIFY2(!question.isEmpty(), "no question before the text was given up");
    QVERIFY(m_desktop.activate(question));
    QVERIFY(m_desktop.keys({QStringLiteral("alt+n")}));
    if (menuKey == u"o") {
        const QString dialog = first->waitForWindow(QStringLiteral("開く"), 10000);
        QVERIFY(!dialog.isEmpty());
        QVERIFY(m_desktop.type(other, 50));
        QVERIFY(m_desktop.keys({QStringLiteral("Return")}));
    }
    QTRY_COMPARE(m_desktop.windowName(window), title);
    QTest::qWait(1500); // past the moment a copy would be due
    QCOMPARE(copies(state), QStringList());
    first->kill();

    const auto second = program(state);
    QVERIFY(second->start());
    QVERIFY2(!mainWindow(*second).isEmpty(), qPrintable(second->describe()));
    QTest::qWait(1000);
    QVERIFY2(messageBox(*second, 500).isEmpty(), "a copy of the discarded text was offered");
    QCOMPARE(copies(state), QStringList());
}

QTEST_GUILESS_MAIN(DesktopRecoveryTest)
#include "tst_desktop_recovery.moc"
