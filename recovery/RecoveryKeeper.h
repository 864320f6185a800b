#pragma once

#include "recovery/RecoveryCopy.h"
#include "recovery/RecoveryFolder.h"
#include "recovery/TextSnapshot.h"

#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QLockFile;
class QTextDocument;

// Keeps this program's recovery copy of a document's unsaved text: copied on
// the GUI thread between events (once typing pauses, and at the latest a
// second after a change) and written atomically by a thread of its own, so
// that a key never waits for it.
class RecoveryKeeper : public QObject
{
    Q_OBJECT

public:
    // The document's details other than its text: name, title, format.
    using Details = std::function<RecoveryCopy()>;

    RecoveryKeeper(RecoveryFolder folder, QTextDocument *document, Details details, QObject *parent = nullptr);
    // Finishes what is being written; a copy still in the folder stays there.
    ~RecoveryKeeper() override;

    // The text changed and is not saved: a copy follows within a second.
    void textChanged();
    // Writes the copy before returning (the session is ending).
    void writeNow();
    // The text was saved or deliberately discarded: no copy is kept.
    void discard();

    // Where this program's copy goes; empty until the first copy.
    QString copyPath() const;
    // False once a copy could not be written: the rest of the run keeps none.
    bool isKeeping() const;

signals:
    void writeFailed(const QString &folder);

private:
    struct Job
    {
        quint64 number = 0;
        std::optional<RecoveryCopy> copy; // none: remove the copy
        QStringList lines;                // the copy's text
    };

    void stopTimers();
    void takeCopy();
    quint64 post(std::optional<RecoveryCopy> copy, QStringList lines = {});
    void run();
    void perform(const Job &job);
    bool write(const RecoveryCopy &copy);
    void fail();

    RecoveryFolder m_folder;
    Details m_details;
    TextSnapshot m_text;
    QTimer m_pause;    // restarted by each change
    QTimer m_deadline; // started by the first change after a copy

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<Job> m_pending;
    quint64 m_posted = 0;
    quint64 m_finished = 0;
    bool m_stopping = false;
    bool m_failed = false;
    QString m_copyPath;

    // Used by the writing thread only.
    std::unique_ptr<QLockFile> m_lock;
    bool m_copyExists = false;

    std::thread m_writer;
};
