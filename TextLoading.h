#pragma once

#include "StatusProgress.h"
#include "documents/TextFileLoader.h"
#include "editing/DocumentFill.h"

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QStatusBar;

// Puts a file's text into the text area. A small file is read at once; a big
// one is read on another thread and shown as it arrives, a piece at a time,
// while a progress bar in the status bar shows how far it has come. Escape
// stops it and puts back the text that was there before; a file that cannot
// be read leaves that text untouched.
class TextLoading : public QObject
{
    Q_OBJECT

public:
    using Loaded = std::function<void(const TextFormat &format)>;

    TextLoading(QPlainTextEdit *memo, QStatusBar *statusBar, QObject *parent);
    ~TextLoading() override;

    // Files of at least this many bytes load behind the progress bar.
    void setThreshold(qint64 bytes) { m_threshold = bytes; }
    // How long each turn of putting the text in may take.
    void setSlice(std::chrono::milliseconds slice) { m_slice = slice; }

    // Runs loaded once the text is in the text area: before it returns for a
    // small file (throwing Failure when it cannot be read), else later (the
    // failure then shown in the error box).
    void load(const QString &path, Loaded loaded);
    bool isBusy() const { return m_busy; }
    // Stops a load under way, with the text of before put back at once.
    void cancel();

    // The text area's text as a file would hold it, line ends as '\n'.
    static QString TextOf(const QPlainTextEdit *memo);

signals:
    // While busy, the text area takes no keys and no command may run.
    void busyChanged(bool busy);

private:
    void pieceRead(const QString &text, qint64 bytesTaken, qint64 fileBytes);
    void fileRead(const TextFormat &format, const QString &failure);
    void startFill();
    void showProgress();
    void filled();
    void putBack();
    void begin();
    void end(const QString &message);

    QPlainTextEdit *m_memo;
    qint64 m_threshold = 1024 * 1024;
    std::chrono::milliseconds m_slice = DocumentFill::DefaultSlice;
    TextFileLoader m_reader;
    Loaded m_loaded;
    TextFormat m_format;
    std::unique_ptr<DocumentFill> m_fill;
    double m_bytesRead = 0; // the share of the file's bytes read so far
    // How often the window is painted while the text comes in.
    static constexpr std::chrono::milliseconds ShowEvery{200};
    QElapsedTimer m_sinceShown;
    bool m_busy = false;
    // What the text area held, put back when a fill is stopped.
    struct Before
    {
        QString text;
        bool modified = false;
        int caret = 0;
        int scroll = 0;
    } m_before;
    StatusProgress m_progress;
};
