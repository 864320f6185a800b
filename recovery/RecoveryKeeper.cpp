#include "recovery/RecoveryKeeper.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>

namespace {

// A pause in typing this long takes a copy; a second after the first change
// one is taken anyway, so that steady typing is never more than a second behind.
constexpr int PauseBeforeCopy = 300;  // ms
constexpr int LatestCopyAfter = 800;  // ms, leaving time to write it

} // namespace

RecoveryKeeper::RecoveryKeeper(RecoveryFolder folder, QTextDocument *document, Details details, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_details(std::move(details))
    , m_text(document)
{
    connect(&m_text, &TextSnapshot::finished, this, [this](const QStringList &lines) {
        if (isKeeping())
            post(m_details(), lines);
    });
    for (QTimer *timer : {&m_pause, &m_deadline}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &RecoveryKeeper::takeCopy);
    }
    m_pause.setInterval(PauseBeforeCopy);
    m_deadline.setInterval(LatestCopyAfter);
    m_writer = std::thread([this] { run(); });
}

RecoveryKeeper::~RecoveryKeeper()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

bool RecoveryKeeper::isKeeping() const
{
    std::lock_guard guard(m_mutex);
    return !m_failed;
}

QString RecoveryKeeper::copyPath() const
{
    std::lock_guard guard(m_mutex);
    return m_copyPath;
}

void RecoveryKeeper::textChanged()
{
    if (!isKeeping())
        return;
    m_pause.start();
    if (!m_deadline.isActive())
        m_deadline.start();
}

void RecoveryKeeper::stopTimers()
{
    m_pause.stop();
    m_deadline.stop();
}

void RecoveryKeeper::takeCopy()
{
    stopTimers();
    if (!isKeeping())
        return;
    {
        // A large copy still being written: the next one waits for it rather
        // than replace it, which would drop its lines on this thread.
        std::lock_guard guard(m_mutex);
        if (m_finished < m_posted) {
            m_pause.start();
            return;
        }
    }
    m_text.start();
}

void RecoveryKeeper::writeNow()
{
    stopTimers();
    if (!isKeeping())
        return;
    const quint64 number = post(m_details(), m_text.finishNow());
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_finished >= number; });
}

void RecoveryKeeper::discard()
{
    stopTimers();
    m_text.cancel();
    post(std::nullopt);
}

// Only the newest job counts: one not yet started is replaced.
quint64 RecoveryKeeper::post(std::optional<RecoveryCopy> copy, QStringList lines)
{
    quint64 number;
    {
        std::lock_guard guard(m_mutex);
        number = ++m_posted;
        m_pending = Job{number, std::move(copy), std::move(lines)};
    }
    m_wake.notify_one();
    return number;
}

void RecoveryKeeper::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_pending || m_stopping; });
            if (!m_pending)
                break;
            job = std::move(*m_pending);
            m_pending.reset();
        }
        perform(job);
        {
            std::lock_guard guard(m_mutex);
            m_finished = job.number;
        }
        m_done.notify_all();
    }
    if (m_lock)
        m_lock->unlock();
}

void RecoveryKeeper::perform(const Job &job)
{
    if (job.copy) {
        RecoveryCopy copy = *job.copy;
        copy.text = job.lines.join(QLatin1Char('\n'));
        if (IsWorthKeeping(copy)) {
            if (!isKeeping() || !write(copy))
                fail();
            return;
        }
        // Nothing worth restoring: the copy before it goes too.
    }
    if (m_copyExists) {
        QFile::remove(copyPath());
        m_copyExists = false;
    }
}

bool RecoveryKeeper::write(const RecoveryCopy &copy)
{
    if (!m_lock) {
        // The text may be private: the folder is the user's alone.
        if (!QDir().mkpath(m_folder.path()))
            return false;
        QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString path = m_folder.newCopyPath();
        auto lock = std::make_unique<QLockFile>(RecoveryFolder::lockPathFor(path));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            return false;
        m_lock = std::move(lock);
        std::lock_guard guard(m_mutex);
        m_copyPath = path;
    }
    QSaveFile file(copyPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = EncodeRecoveryCopy(copy);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    m_copyExists = true;
    return true;
}

void RecoveryKeeper::fail()
{
    {
        std::lock_guard guard(m_mutex);
        if (m_failed)
            return;
        m_failed = true;
    }
    QMetaObject::invokeMethod(this, [this] { emit writeFailed(m_folder.path()); }, Qt::QueuedConnection);
}
