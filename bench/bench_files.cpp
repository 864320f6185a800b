// Big files through the real main window (offscreen): Open from the command to
// the text shown, and Save, beside a plain read + decode and a plain write of
// the same bytes. Makes its files first, once, in the given folder.
//
//     bench_files FOLDER [--make-only]

#include "Application.h"
#include "BenchReport.h"
#include "BenchText.h"
#include "TextLoading.h"
#include "Unit6.h"
#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>
#include <QWindow>

#include <thread>

#include <unistd.h>

using namespace Bench;
using namespace std::chrono_literals;

namespace {

constexpr qint64 MB = 1000 * 1000;
const qint64 Sizes[] = {1 * MB, 10 * MB, 50 * MB, 100 * MB};

struct Encoding
{
    const char *name;  // in file names and rows
    const char *codec; // for QStringDecoder / QStringEncoder
};
const Encoding Encodings[] = {{"UTF-8", "UTF-8"}, {"CP932", "windows-31j"}};

QString fileName(const Encoding &encoding, qint64 size)
{
    return QStringLiteral("%1-%2MB.txt").arg(QString::fromLatin1(encoding.name).toLower().remove(u'-')).arg(size / MB);
}

// The first whole lines of bytes that fit in size.
QByteArray wholeLines(const QByteArray &bytes, qint64 size)
{
    const qsizetype lineEnd = bytes.lastIndexOf("\r\n", qsizetype(size) - 2);
    return bytes.left(lineEnd + 2);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file, unless it is there already. CP932 takes about two bytes a
// character where UTF-8 takes three, so one text of 1.5x the largest size
// fills both.
bool makeFiles(const QDir &folder)
{
    bool present = true;
    for (const Encoding &encoding : Encodings)
        for (qint64 size : Sizes)
            present = present && QFileInfo(folder.filePath(fileName(encoding, size))).size() > size * 9 / 10;
    if (present)
        return true;
    const QString text = japaneseText(Sizes[3] * 3 / 2);
    for (const Encoding &encoding : Encodings) {
        QStringEncoder encoder(encoding.codec);
        const QByteArray all = encoder(text);
        if (encoder.hasError())
            return false;
        for (qint64 size : Sizes)
            if (!writeFile(folder.filePath(fileName(encoding, size)), wholeLines(all, size)))
                return false;
    }
    return true;
}

// The first paint of a widget after arm(): when the text is shown.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    void arm() { m_painted.reset(); }
    std::optional<Clock::time_point> painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted)
            m_painted = Clock::now();
        return false;
    }

private:
    std::optional<Clock::time_point> m_painted;
};

// The longest the event loop went without turning, from start(): a timer due
// every millisecond notes how late it comes.
class StallWatch : public QObject
{
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto now = Clock::now();
            if (m_last)
                m_longest = std::max(m_longest, milliseconds(now - *m_last));
            m_last = now;
        });
    }
    void start()
    {
        m_last.reset();
        m_longest = 0;
        m_timer.start();
    }
    double longest() const { return m_longest; }

private:
    QTimer m_timer;
    std::optional<Clock::time_point> m_last;
    double m_longest = 0;
};

// Runs events until the watched widget has painted (or 10 s passed).
std::optional<Clock::time_point> waitForPaint(const PaintWatch &watch)
{
    const auto giveUp = Clock::now() + 10s;
    while (!watch.painted() && Clock::now() < giveUp) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!watch.painted())
            std::this_thread::sleep_for(100us);
    }
    return watch.painted();
}

// Chooses path in the file dialog as soon as it shows, notes when, and starts
// watching for stalls from there.
void answerDialog(QFileDialog *dialog, const QString &path, Clock::time_point *chosen, StallWatch *stalls)
{
    QTimer::singleShot(0, dialog, [=] {
        if (!dialog->isVisible()) {
            answerDialog(dialog, path, chosen, stalls);
            return;
        }
        // selectFile leaves the name field alone while it has the focus, as it
        // has once the dialog shows its last file.
        if (QWidget *focused = dialog->focusWidget())
            focused->clearFocus();
        dialog->selectFile(path);
        *chosen = Clock::now();
        stalls->start();
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
}

template<typename Step>
Samples timed(int repeats, Step step)
{
    Samples samples;
    for (int i = 0; i < repeats; ++i) {
        const auto before = Clock::now();
        step();
        samples.add(milliseconds(Clock::now() - before));
    }
    return samples;
}

QString describe(const Samples &samples)
{
    if (samples.count() == 1)
        return QStringLiteral("%1 ms").arg(fixed(samples.median(), 1));
    return QStringLiteral("median %1 ms (min %2, n=%3)")
        .arg(fixed(samples.median(), 1), fixed(samples.percentile(0), 1))
        .arg(samples.count());
}

class FileBench
{
public:
    FileBench(TForm1 &form, const QDir &folder)
        : m_form(form)
        , m_folder(folder)
        , m_paint(form.Memo1->viewport())
    {}

    void measure(const Encoding &encoding, qint64 size)
    {
        const QString path = m_folder.filePath(fileName(encoding, size));
        const QString label = QStringLiteral("%1 %2 MB").arg(QString::fromLatin1(encoding.name)).arg(size / MB);
        const int repeats = size >= 100 * MB ? 2 : 3;
        QFile original(path);
        original.open(QIODevice::ReadOnly);
        const QByteArray bytes = original.readAll();

        const Samples plainRead = timed(repeats, [&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            QStringDecoder decoder(encoding.codec);
            const QString text = decoder(file.readAll());
            Q_UNUSED(text);
        });
        const Samples load = timed(repeats, [&] { LoadTextFile(path); });

        Samples open, afterChoice, stalls;
        bool shown = true;
        double resident = 0, residentBefore = 0;
        for (int i = 0; i < repeats; ++i) {
            m_form.FileNewMenuClick();
            settle();
            // Only the first open counts for memory: later ones reuse what the
            // first freed.
            if (i == 0)
                residentBefore = residentMiB();
            Clock::time_point chosen;
            answerDialog(m_form.OpenDialog1, path, &chosen, &m_stalls);
            m_paint.arm();
            const auto before = Clock::now();
            m_form.FileOpenMenu->trigger();
            // A big file goes on loading once the command returns: shown once all of it is in.
            if (m_form.Loading->isBusy()) {
                const auto giveUp = Clock::now() + 60s;
                while (m_form.Loading->isBusy() && Clock::now() < giveUp)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                m_paint.arm();
                m_form.Memo1->viewport()->update();
            }
            const std::optional<Clock::time_point> painted = waitForPaint(m_paint);
            stalls.add(m_stalls.longest());
            shown = shown && painted && m_form.windowTitle().contains(QFileInfo(path).baseName())
                    && m_form.Memo1->document()->characterCount() > size / 4;
            if (painted) {
                open.add(milliseconds(*painted - before));
                afterChoice.add(milliseconds(*painted - chosen));
            }
            if (i == 0)
                resident = residentMiB();
        }

        const QString copy = m_folder.filePath(QStringLiteral("plain-write.tmp"));
        const Samples save = timed(repeats, [&] { m_form.FileSaveMenu->trigger(); });
        QFile saved(path);
        saved.open(QIODevice::ReadOnly);
        const bool sameBytes = saved.readAll() == bytes;
        const Samples plainWrite = timed(repeats, [&] { writeFile(copy, bytes); });
        const Samples syncedWrite = timed(repeats, [&] {
            QFile file(copy);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            file.flush();
            fsync(file.handle());
        });
        QFile::remove(copy);

        // Where the time of the largest goes: the parts of Open and Save alone.
        Samples fill, memoText, saveFile;
        if (size == Sizes[3]) {
            const QString text = LoadTextFile(path).text;
            fill = timed(1, [&] { m_form.Memo1->setPlainText(text); });
            QString held;
            memoText = timed(1, [&] { held = m_form.MemoText(); });
            const TextFormat format = m_form.DocumentFormat;
            saveFile = timed(1, [&] { SaveTextFile(copy, held, format); });
            QFile::remove(copy);
        }

        const bool largest = size == Sizes[3];
        const auto figure = QStringLiteral("5");
        row(figure, QStringLiteral("%1: plain read + decode").arg(label), describe(plainRead));
        row(figure, QStringLiteral("%1: LoadTextFile (read, normalise, decode)").arg(label), describe(load));
        row(figure, QStringLiteral("%1: Open command -> text shown").arg(label), describe(open),
            largest ? QStringLiteral("<= 2x read+decode") : QString(),
            largest ? verdict(open.median() <= 2 * plainRead.median()) : Verdict::None);
        row(figure, QStringLiteral("%1: ... of which after the file was chosen").arg(label), describe(afterChoice));
        const bool big = size >= 50 * MB;
        row(figure, QStringLiteral("%1: longest stall of the event loop, file chosen -> text shown").arg(label),
            QStringLiteral("max %1 ms (median of the opens %2)").arg(fixed(stalls.max(), 1), fixed(stalls.median(), 1)),
            big ? QStringLiteral("<= 100 ms") : QString(), big ? verdict(stalls.max() <= 100) : Verdict::None);
        row(figure, QStringLiteral("%1: Open / read+decode").arg(label),
            QStringLiteral("%1x").arg(fixed(open.median() / plainRead.median())));
        // Only a rough figure: the heap hands out again what earlier documents
        // freed, so the growth understates what a fresh process needs.
        row(figure, QStringLiteral("%1: resident after the first open (before)").arg(label),
            QStringLiteral("%1 MiB (%2 MiB)").arg(fixed(resident, 0), fixed(residentBefore, 0)));
        if (largest) {
            row(figure, QStringLiteral("%1: of Open, setPlainText alone").arg(label), describe(fill));
            row(QStringLiteral("7"), QStringLiteral("%1: of Save, MemoText / SaveTextFile alone").arg(label),
                QStringLiteral("%1 / %2").arg(describe(memoText), describe(saveFile)));
        }
        if (!shown)
            row(figure, QStringLiteral("%1: error").arg(label), QStringLiteral("text or title not shown"));

        row(QStringLiteral("7"), QStringLiteral("%1: plain write (write + fsync)").arg(label),
            QStringLiteral("%1 (%2)").arg(describe(plainWrite), describe(syncedWrite)));
        row(QStringLiteral("7"), QStringLiteral("%1: Save command (atomic)").arg(label), describe(save),
            QStringLiteral("<= 2x plain write"), verdict(save.median() <= 2 * plainWrite.median()));
        if (!sameBytes)
            row(QStringLiteral("7"), QStringLiteral("%1: error").arg(label), QStringLiteral("saved bytes differ"));
    }

private:
    static void settle()
    {
        const auto until = Clock::now() + 50ms;
        while (Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    TForm1 &m_form;
    QDir m_folder;
    PaintWatch m_paint;
    StallWatch m_stalls;
};

} // namespace

int main(int argc, char *argv[])
{
    ClatternApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: bench_files FOLDER [--make-only]\n", stderr);
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!folder.mkpath(QStringLiteral(".")) || !makeFiles(folder)) {
        row(QStringLiteral("5"), QStringLiteral("error"), QStringLiteral("cannot make the files"));
        return 1;
    }
    if (arguments.contains(QStringLiteral("--make-only")))
        return 0;

    TForm1 form;
    form.FormCreate({});
    form.show();
    const auto shownBy = Clock::now() + 5s;
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && Clock::now() < shownBy)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    WindowFixture::ErrorBoxes errors;
    FileBench bench(form, folder);
    for (const Encoding &encoding : Encodings)
        for (qint64 size : Sizes)
            bench.measure(encoding, size);
    for (const QString &text : std::as_const(errors.texts))
        row(QStringLiteral("5"), QStringLiteral("error box"), text);
    row(QStringLiteral("5"), QStringLiteral("peak resident of the whole run"),
        QStringLiteral("%1 MiB").arg(fixed(peakRssMiB(), 0)));
    return 0;
}
