/*
 * Runs the built program on a desktop of its own and ends that desktop's session while typed text
 * is unsaved, checking that a recovery copy is on disk by the time the program reports it is done.
 * The test thread plays the user; a second thread plays the session manager and handles the ICE
 * connection. Requests travel to that thread as single bytes through a pipe, and the client's
 * answers come back in a mutex-guarded record which the test polls. The order matters: the client
 * has to register before it is told to save, and answer before it is told to die.
 */
#include "DesktopSession.h"
#include "MixFile.h"

#include <QtTest>

#ifdef HAVE_XSMP
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// A session manager of the test's own, speaking XSMP over a private ICE
// socket: it lets one client register and, when asked, tells it the session
// ends (SaveYourself, then Die), noting what the client answers and what was
// in the state folder at the moment it said it was done.
class SessionManager
{
public:
    explicit SessionManager(QString stateFolder) : m_stateFolder(std::move(stateFolder)) {}
    ~SessionManager() { stop(); }

    // Listens and starts the manager's thread; returns why it cannot, or nothing.
    QString start()
    {
        // These handlers are global to the process. As both simply return, a lost connection shows
        // up as a failed result of IceProcessMessages, which process() then handles.
        IceSetIOErrorHandler([](IceConn) {}); // the default one exits the process
        IceSetErrorHandler([](IceConn, Bool, int, unsigned long, int, int, IcePointer) {});
        char error[256] = {};
        // Makes XSMP known to ICE before a client can connect. The this pointer comes back as data
        // in newClient, which passes it on to the other callbacks.
        if (!SmsInitialize("clattern-test", "1.0", &SessionManager::newClient, this, &SessionManager::anyHost,
                           sizeof error, error))
            return QLatin1String("SmsInitialize: ") + QString::fromLocal8Bit(error);
        int count = 0;
        if (!IceListenForConnections(&count, &m_listeners, sizeof error, error) || count == 0)
            return QLatin1String("IceListenForConnections: ") + QString::fromLocal8Bit(error);
        // The first connection string with the local/ prefix becomes the address, so one like
        // "local/box:@/tmp/.ICE-unix/77" is taken and "tcp/box:4000" is passed over. The string
        // belongs to the caller, hence the free once it is converted.
        for (int i = 0; i < count; ++i) {
            IceSetHostBasedAuthProc(m_listeners[i], &SessionManager::anyHost);
            char *id = IceGetListenConnectionString(m_listeners[i]);
            const QString networkId = QString::fromLocal8Bit(id);
            std::free(id);
            // Only the local socket: nothing of this test is reachable over TCP.
            if (networkId.startsWith(QLatin1String("local/")) && m_address.isEmpty())
                m_address = networkId;
        }
        m_listenerCount = count;
        if (m_address.isEmpty())
            return QStringLiteral("ICE offers no local socket");
        if (::pipe(m_wake) != 0)
            return QStringLiteral("no pipe");
        // Comes last because run() reads the listeners, their count and the pipe without a lock.
        // They have to be set before the thread exists and stay unchanged until stop() has joined
        // it.
        m_thread = std::thread([this] { run(); });
        return {};
    }

    // The value of SESSION_MANAGER for the client.
    QString address() const { return m_address; }

    // This and die() only queue a byte and return before the client has been told anything; the
    // caller has to watch state() for the effect.
    void saveYourself() { command('s'); }
    void die() { command('d'); }

    // What the client has done so far. The manager's thread fills it in while the test reads
    // copies of it.
    struct State
    {
        bool registered = false;
        bool saveDone = false;
        bool saveSucceeded = false;
        QByteArray copyWhenDone; // the recovery copies in the folder when it said done
        bool closed = false;
        QStringList log;
    };
    // Returns a whole copy taken under the lock, so the fields of one snapshot belong together.
    // Two calls may see different moments.
    State state() const
    {
        std::lock_guard guard(m_mutex);
        return m_state;
    }

private:
    void stop()
    {
        if (!m_thread.joinable())
            return;
        command('q');
        // The thread still polls the pipe and the listeners until it has read the 'q', so they are
        // released only after the join.
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        if (m_listeners)
            IceFreeListenObjs(m_listenerCount, m_listeners);
    }
    void command(char c) { [[maybe_unused]] const auto written = ::write(m_wake[1], &c, 1); }
    // Takes the mutex itself, and the mutex is not recursive: a caller that already holds it would
    // deadlock. That is why the callbacks note first and lock afterwards.
    void note(const QString &event)
    {
        std::lock_guard guard(m_mutex);
        m_state.log << event;
    }

    // Everything ICE happens on this thread.
    void run()
    {
        for (;;) {
            // The list is rebuilt on each turn because the connection comes and goes. Slot 0 is
            // the pipe, slots 1 to m_listenerCount are the listeners, and a connection, if there
            // is one, is last: with two listeners it sits at index 3.
            std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}};
            for (int i = 0; i < m_listenerCount; ++i)
                watched.push_back({IceGetListenConnectionNumber(m_listeners[i]), POLLIN, 0});
            if (m_ice)
                watched.push_back({IceConnectionNumber(m_ice), POLLIN, 0});
            // After a failure, such as an interrupting signal, the revents fields say nothing, so
            // the turn is dropped. A plain timeout returns 0 and falls through with nothing marked
            // ready.
            if (::poll(watched.data(), watched.size(), 200) < 0)
                continue;
            if (watched[0].revents & POLLIN) {
                char c = 0;
                // One byte is taken per turn. Poll reports the pipe again while more are waiting,
                // so queued commands are carried out in the order they were sent.
                if (::read(m_wake[0], &c, 1) == 1) {
                    if (c == 'q')
                        break;
                    perform(c);
                }
            }
            for (int i = 0; i < m_listenerCount; ++i)
                if (watched[1 + i].revents & POLLIN)
                    accept(m_listeners[i]);
            if (m_ice && (watched.back().revents & (POLLIN | POLLHUP | POLLERR)))
                process();
        }
        if (m_ice)
            IceCloseConnection(m_ice);
    }

    // Carries out one command on the manager's thread. With no client the command is noted and
    // dropped, not kept for later, so the test has to wait for registration first.
    void perform(char c)
    {
        if (!m_client) {
            note(QStringLiteral("no client for '%1'").arg(c));
            return;
        }
        if (c == 's') {
            note(QStringLiteral("SaveYourself(global, shutdown, interact any)"));
            // A global save with shutdown set is how a client learns that the session is ending;
            // the last argument says it need not hurry.
            SmsSaveYourself(m_client, SmSaveGlobal, True, SmInteractStyleAny, False);
        } else if (c == 'd') {
            note(QStringLiteral("Die"));
            SmsDie(m_client);
        }
        // The loop goes back to sleep in poll after this, so anything still buffered has to go out
        // now.
        IceFlush(SmsGetIceConnection(m_client));
    }

    void accept(IceListenObj listener)
    {
        IceAcceptStatus status;
        IceConn connection = IceAcceptConnection(listener, &status);
        if (!connection || status != IceAcceptSuccess) {
            note(QStringLiteral("accept failed"));
            return;
        }
        if (m_ice) { // one client is all this test has
            IceCloseConnection(connection);
            return;
        }
        m_ice = connection;
        // Setting up the connection takes several messages, handled here until the status leaves
        // pending. If processing fails midway the status is still not accepted, and the connection
        // is dropped below as rejected.
        while (IceConnectionStatus(m_ice) == IceConnectPending)
            if (IceProcessMessages(m_ice, nullptr, nullptr) != IceProcessMessagesSuccess)
                break;
        note(QStringLiteral("connection %1").arg(IceConnectionStatus(m_ice) == IceConnectAccepted ? "accepted"
                                                                                                   : "rejected"));
        if (IceConnectionStatus(m_ice) != IceConnectAccepted) {
            IceCloseConnection(m_ice);
            // Back to null so that run() stops polling the closed connection and a later one can
            // be accepted.
            m_ice = nullptr;
        }
    }

    // Lets ICE read what has arrived, which is where the Sms callbacks get called. Any result but
    // success means the connection is over and is taken down here.
    void process()
    {
        if (IceProcessMessages(m_ice, nullptr, nullptr) == IceProcessMessagesSuccess)
            return;
        note(QStringLiteral("connection ended"));
        // Still set only if the client went away without a CloseConnection message;
        // closeConnection() has otherwise cleaned it up and cleared it.
        if (m_client)
            SmsCleanUp(m_client);
        m_client = nullptr;
        // Without this, closing could try to negotiate the shutdown with a peer that is no longer
        // there.
        IceSetShutdownNegotiation(m_ice, False);
        IceCloseConnection(m_ice);
        m_ice = nullptr;
        std::lock_guard guard(m_mutex);
        m_state.closed = true;
    }

    // Joins the contents of the recovery copies into one array. A missing folder or a file that
    // cannot be opened adds nothing, so an empty result can mean no copy or an empty one.
    QByteArray copiesOnDisk() const
    {
        QByteArray all;
        const QDir folder(m_stateFolder + QLatin1String("/clattern"));
        for (const QString &name : folder.entryList({QStringLiteral("*.clattern-recovery")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    // Used both for the XSMP protocol and for each listener, so the client connects without
    // needing any authentication data.
    static Bool anyHost(char *) { return True; }

    // Called by ICE when a client sets up XSMP on the connection, before it registers. From here
    // on perform() has someone to talk to.
    static Status newClient(SmsConn client, SmPointer data, unsigned long *mask, SmsCallbacks *callbacks, char **)
    {
        auto *self = static_cast<SessionManager *>(data);
        self->m_client = client;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
                | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
                | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
                | SmsGetPropertiesProcMask;
        // Each bit set in the mask has its callback filled in here, with self as the data it is
        // handed. A bit added to the mask needs its entry too.
        callbacks->register_client = {&SessionManager::registerClient, self};
        callbacks->interact_request = {&SessionManager::interactRequest, self};
        callbacks->interact_done = {&SessionManager::interactDone, self};
        callbacks->save_yourself_request = {&SessionManager::saveYourselfRequest, self};
        callbacks->save_yourself_phase2_request = {&SessionManager::phase2Request, self};
        callbacks->save_yourself_done = {&SessionManager::saveYourselfDone, self};
        callbacks->close_connection = {&SessionManager::closeConnection, self};
        callbacks->set_properties = {&SessionManager::setProperties, self};
        callbacks->delete_properties = {&SessionManager::deleteProperties, self};
        callbacks->get_properties = {&SessionManager::getProperties, self};
        // A nonzero status accepts the client.
        return 1;
    }
    static Status registerClient(SmsConn client, SmPointer data, char *previousId)
    {
        auto *self = static_cast<SessionManager *>(data);
        char *id = previousId ? previousId : SmsGenerateClientID(client); // ours to free either way
        SmsRegisterClientReply(client, id);
        std::free(id);
        self->note(QStringLiteral("RegisterClient"));
        std::lock_guard guard(self->m_mutex);
        self->m_state.registered = true;
        return 1;
    }
    // The client may ask to talk to the user: it may, at once.
    static void interactRequest(SmsConn client, SmPointer data, int)
    {
        static_cast<SessionManager *>(data)->note(QStringLiteral("InteractRequest"));
        SmsInteract(client);
    }
    static void interactDone(SmsConn, SmPointer data, Bool cancel)
    {
        static_cast<SessionManager *>(data)->note(QStringLiteral("InteractDone(cancel %1)").arg(bool(cancel)));
    }
    static void saveYourselfRequest(SmsConn, SmPointer data, int, Bool, int, Bool, Bool)
    {
        static_cast<SessionManager *>(data)->note(QStringLiteral("SaveYourselfRequest"));
    }
    static void phase2Request(SmsConn client, SmPointer data)
    {
        static_cast<SessionManager *>(data)->note(QStringLiteral("SaveYourselfPhase2Request"));
        // Phase two is meant to wait until the other clients have saved. There is just one client
        // here, so it is granted at once.
        SmsSaveYourselfPhase2(client);
    }
    static void saveYourselfDone(SmsConn, SmPointer data, Bool success)
    {
        auto *self = static_cast<SessionManager *>(data);
        // Read first, inside the callback, so it shows the folder at the time of the answer. The
        // test sees saveDone and these bytes together because both are set under one lock below.
        const QByteArray copies = self->copiesOnDisk();
        self->note(QStringLiteral("SaveYourselfDone(success %1)").arg(bool(success)));
        std::lock_guard guard(self->m_mutex);
        self->m_state.saveDone = true;
        self->m_state.saveSucceeded = success;
        self->m_state.copyWhenDone = copies;
    }
    static void closeConnection(SmsConn client, SmPointer data, int count, char **reasons)
    {
        auto *self = static_cast<SessionManager *>(data);
        self->note(QStringLiteral("CloseConnection"));
        SmFreeReasons(count, reasons);
        SmsCleanUp(client);
        // Keeps process() from cleaning up the same client a second time when the connection ends.
        self->m_client = nullptr;
    }
    // The properties are handed over to this callback, so it frees each one and then the array.
    // None are kept, which is why getProperties() answers with zero of them.
    static void setProperties(SmsConn, SmPointer, int count, SmProp **properties)
    {
        for (int i = 0; i < count; ++i)
            SmFreeProperty(properties[i]);
        std::free(properties);
    }
    static void deleteProperties(SmsConn, SmPointer, int count, char **names)
    {
        for (int i = 0; i < count; ++i)
            std::free(names[i]);
        std::free(names);
    }
    static void getProperties(SmsConn client, SmPointer) { SmsReturnProperties(client, 0, nullptr); }

    const QString m_stateFolder;
    QString m_address;
    IceListenObj *m_listeners = nullptr;
    int m_listenerCount = 0;
    // run() polls and reads [0]; command() writes to [1].
    int m_wake[2] = {-1, -1};
    // This and m_client are touched by the manager's thread alone, so they need no lock.
    IceConn m_ice = nullptr;
    SmsConn m_client = nullptr;
    std::thread m_thread;
    // Guards m_state and nothing else.
    mutable std::mutex m_mutex;
    State m_state;
};

} // namespace
#endif

// The end of the desktop session for real: the built program registered with
// a session manager (XSMP), which ends the session while text is unsaved.
class DesktopLogoutTest : public QObject
{
    Q_OBJECT

private slots:
    void copyIsWrittenBeforeTheProgramAgrees();
};

// Types text, ends the session before the periodic copy is due, and then checks in turn the
// client's answer, the copy at that moment, the exit, the files left and the sound.
void DesktopLogoutTest::copyIsWrittenBeforeTheProgramAgrees()
{
#ifndef HAVE_XSMP
    QSKIP("built without libSM/libICE (Debian: libsm-dev): no session manager to end the session");
#else
    Desktop::Session desktop;
    if (const QString why = desktop.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no desktop to run on: ") + why));
    std::signal(SIGPIPE, SIG_IGN); // a client gone while the manager writes to it
    const QString state = desktop.folder() + QLatin1String("/state");
    SessionManager manager(state);
    if (const QString why = manager.start(); !why.isEmpty())
        QSKIP(qPrintable(QLatin1String("no session manager: ") + why));

    const QString mixPath = desktop.folder() + QLatin1String("/mix.wav");
    QDir(desktop.folder()).mkpath(QStringLiteral("home"));

    // Declared after the desktop and the manager, so it is destroyed before them, also when a
    // failed check returns early.
    Desktop::Program clattern(desktop, QStringLiteral(CLATTERN_PROGRAM));
    clattern.setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")); // its session management
    // The variable in which libSM looks for its session manager; this leads the program to the
    // test's own one.
    clattern.setEnv(QStringLiteral("SESSION_MANAGER"), manager.address());
    clattern.setEnv(QStringLiteral("HOME"), desktop.folder() + QLatin1String("/home"));
    clattern.setEnv(QStringLiteral("XDG_STATE_HOME"), state);
    clattern.setEnv(QStringLiteral("CLATTERN_AUDIO"), QStringLiteral("wave"));
    clattern.setEnv(QStringLiteral("CLATTERN_AUDIO_FILE"), mixPath);
    clattern.setEnv(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    clattern.setWorkingDirectory(desktop.folder());
    QVERIFY(clattern.start());
    const QString window = clattern.waitForWindow(QStringLiteral(" -- Clattern !"));
    QVERIFY2(!window.isEmpty(), qPrintable(clattern.describe()));
    QTRY_VERIFY2(manager.state().registered, qPrintable(manager.state().log.join(QLatin1String(", "))));
    QVERIFY(desktop.activate(window));
    QTest::qWait(600); // the start cue ends first

    // Ended well within the second a copy may wait for after typing.
    QVERIFY(desktop.type(QStringLiteral("unsaved words"), 30));
    // Kept short on purpose: if the ordinary delayed copy had time to be written, finding the text
    // on disk would no longer show that the save request caused it.
    QTest::qWait(100);
    manager.saveYourself();
    QTRY_VERIFY2_WITH_TIMEOUT(manager.state().saveDone, qPrintable(manager.state().log.join(QLatin1String(", "))),
                              10000);
    // Checked apart from saveDone, since a client may also answer that its save failed.
    QVERIFY(manager.state().saveSucceeded);
    QVERIFY2(manager.state().copyWhenDone.endsWith("unsaved words"),
             qPrintable(QLatin1String("copy when done: ") + QString::fromUtf8(manager.state().copyWhenDone)));

    // The program ends at once, with no question and no closing cue, and its
    // copy waits for the next start (its lock is gone with it).
    manager.die();
    // An empty optional does not equal one holding 0, so a missing exit code fails as well as a
    // nonzero one.
    QCOMPARE(clattern.waitForExit(5000), std::optional<int>(0));
    const QDir folder(state + QLatin1String("/clattern"));
    // Hidden files are listed too, so a leftover lock file would raise the count above one. The
    // size check returns on failure, so constFirst() below is not reached with an empty list.
    const QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 1);
    QVERIFY(left.constFirst().endsWith(QLatin1String(".clattern-recovery")));
    // Cues 4 and 7 would give "4 7 ". The space after each number keeps a first cue such as 41
    // from passing as 4. The recording is read only now that the program has exited.
    QString sequence;
    for (const MixFile::Heard &cue : MixFile::cuesHeard(MixFile::read(mixPath)))
        sequence += QString::number(cue.cue) + QLatin1Char(' ');
    // The start cue shows the sound was recorded; the closing cue 5 is not in it.
    QVERIFY2(sequence.startsWith(QLatin1String("4 ")) && !sequence.contains(QLatin1Char('5')),
             qPrintable(QLatin1String("heard: ") + sequence));
#endif
}

// The windows belong to the separate program, so the test process itself needs no GUI application
// object.
QTEST_GUILESS_MAIN(DesktopLogoutTest)
#include "tst_desktop_logout.moc"
