// Key presses through the real main window (offscreen): the cost of one press
// in a 4 KiB and a 1 MiB document, and in 1 MiB with the status bar shown and
// hidden; then sustained typing at 50 keys a second, then what keeping the
// recovery copy of unsaved text adds to a key. With "--status-bar", only the
// status bar's figures.

#include "Application.h"
#include "BenchEvents.h"
#include "BenchReport.h"
#include "BenchText.h"
#include "Unit6.h"
#include "recovery/TextSnapshot.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

#include <thread>

using namespace Bench;
using namespace std::chrono_literals;

namespace {

// Typing goes on for a word or two in one line, then somewhere else: a line
// that only grows would measure the shaping of ever longer lines instead.
constexpr int KeysPerLine = 40;

void moveToAnotherLine(TForm1 &form, int index)
{
    QTextDocument *document = form.Memo1->document();
    const int blocks = document->blockCount();
    const int block = int((quint64(index / KeysPerLine) * 7919u + quint64(blocks) / 3) % quint64(blocks));
    const QTextBlock target = document->findBlockByNumber(block);
    QTextCursor cursor(target);
    cursor.setPosition(target.position() + target.length() / 2);
    form.Memo1->setTextCursor(cursor);
}

// One letter key pressed and released on the text area, through the window's
// event filter (Memo1KeyDown) and the text area's own key handling (the
// insertion). Returns how long the press took.
Clock::duration pressLetter(TForm1 &form, int index)
{
    const int letter = index % 26;
    const QString text(QChar(u'a' + letter));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + letter, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + letter, Qt::NoModifier, text);
    const auto before = Clock::now();
    QApplication::sendEvent(form.Memo1, &press);
    const auto taken = Clock::now() - before;
    QApplication::sendEvent(form.Memo1, &release);
    return taken;
}

struct KeyFigures
{
    Samples handled; // the press alone
    Samples painted; // the press and the repaint it asked for (offscreen)
};

// The index-th letter, on a line of its own every KeysPerLine, its times added
// to figures (none while warming up); then the rest of the 10 ms between keys.
void pressTimed(TForm1 &form, int index, KeyFigures *figures)
{
    if (index % KeysPerLine == 0) {
        moveToAnotherLine(form, index);
        QCoreApplication::processEvents();
    }
    const auto next = Clock::now() + 10ms;
    const auto before = Clock::now();
    const Clock::duration taken = pressLetter(form, index);
    QCoreApplication::processEvents(); // the repaint the insertion asked for
    const auto painted = Clock::now();
    if (figures) {
        figures->handled.add(microseconds(taken));
        figures->painted.add(microseconds(painted - before));
    }
    runUntil(next);
}

void measureKeyPresses(TForm1 &form, const QString &documentLabel)
{
    constexpr int WarmUp = 20;
    constexpr int Presses = 500;
    const int cuesBefore = form.DXWaveList1.playCount(CueKey);
    const int charactersBefore = form.Memo1->document()->characterCount();

    KeyFigures figures;
    for (int i = 0; i < WarmUp + Presses; ++i)
        pressTimed(form, i, i >= WarmUp ? &figures : nullptr);
    const Samples &handled = figures.handled;
    const int typed = form.Memo1->document()->characterCount() - charactersBefore;
    const int cues = form.DXWaveList1.playCount(CueKey) - cuesBefore;

    Samples keyDown;
    for (int i = 0; i < 200; ++i) {
        const auto next = Clock::now() + 10ms;
        const auto before = Clock::now();
        form.Memo1KeyDown('A' + i % 26, Qt::NoModifier);
        keyDown.add(microseconds(Clock::now() - before));
        runUntil(next);
    }

    const bool big = documentLabel.contains(QLatin1String("MiB"));
    row(QStringLiteral("3"), QStringLiteral("key press in %1: Memo1KeyDown + insertion").arg(documentLabel),
        medianAndP99(handled, QStringLiteral("us")), big ? QStringLiteral("<= 200 us p99") : QString(),
        big ? verdict(handled.percentile(99) <= 200.0) : Verdict::None);
    row(QStringLiteral("3"), QStringLiteral("key press in %1: ... + repaint (offscreen)").arg(documentLabel),
        medianAndP99(figures.painted, QStringLiteral("us")));
    if (!big)
        return;
    row(QStringLiteral("3"), QStringLiteral("Memo1KeyDown alone (cue started)"),
        medianAndP99(keyDown, QStringLiteral("us")));
    row(QStringLiteral("3"), QStringLiteral("check: characters typed / cues started"),
        QStringLiteral("%1 / %2 of %3").arg(typed).arg(cues).arg(WarmUp + Presses));
}

// The same presses with the status bar shown and hidden (表示 → ステータス
// バー), taking turns every 100 presses so that both meet the machine's load
// alike: what keeping the line, column and count in view adds to a key.
void measureStatusBar(TForm1 &form)
{
    constexpr int Turns = 10;
    constexpr int PressesPerTurn = 100;
    constexpr int WarmUp = 10; // of each turn, after the bar has come or gone
    KeyFigures shown, hidden;
    const bool wasShown = form.StatusBarMenu->isChecked();
    int index = 0;
    for (int turn = 0; turn < 2 * Turns; ++turn) {
        const bool show = turn % 2 == 0;
        if (form.StatusBarMenu->isChecked() != show)
            form.StatusBarMenu->trigger();
        runUntil(Clock::now() + 100ms);
        KeyFigures &figures = show ? shown : hidden;
        for (int i = 0; i < WarmUp + PressesPerTurn; ++i, ++index)
            pressTimed(form, index, i >= WarmUp ? &figures : nullptr);
    }
    if (form.StatusBarMenu->isChecked() != wasShown)
        form.StatusBarMenu->trigger();

    for (const auto &[figures, state] : {std::pair{&shown, QStringLiteral("shown")}, std::pair{&hidden, QStringLiteral("hidden")}}) {
        row(QStringLiteral("13"), QStringLiteral("key press in 1 MiB, status bar %1: Memo1KeyDown + insertion").arg(state),
            medianAndP99(figures->handled, QStringLiteral("us")));
        row(QStringLiteral("13"), QStringLiteral("key press in 1 MiB, status bar %1: ... + repaint (offscreen)").arg(state),
            medianAndP99(figures->painted, QStringLiteral("us")));
    }
    const double added = shown.handled.percentile(99) - hidden.handled.percentile(99);
    row(QStringLiteral("13"), QStringLiteral("status bar shown - hidden: key press p99 (median)"),
        QStringLiteral("%1 us (%2 us)")
            .arg(fixed(added))
            .arg(fixed(shown.handled.median() - hidden.handled.median())),
        QStringLiteral("<= 50 us"), verdict(added <= 50.0));
}

void measureSustainedTyping(TForm1 &form)
{
    constexpr int KeysPerSecond = 50;
    constexpr int Seconds = 20;
    constexpr int Keys = KeysPerSecond * Seconds;
    constexpr auto Interval = std::chrono::microseconds(1000000 / KeysPerSecond);
    runUntil(Clock::now() + 500ms); // earlier cues die away

    const int cuesBefore = form.DXWaveList1.playCount(CueKey);
    bool disconnected = false;
    size_t mostSounding = 0;
    Samples handled;

    const auto start = Clock::now();
    for (int i = 0; i < Keys; ++i) {
        if (i % KeysPerLine == 0)
            moveToAnotherLine(form, i);
        runUntil(start + i * Interval);
        handled.add(microseconds(pressLetter(form, i)));
        disconnected = disconnected || !form.DXSound1.isConnected();
        const std::vector<bool> sounding = form.DXWaveList1.soundingVoices(CueKey);
        mostSounding = std::max(mostSounding, size_t(std::count(sounding.begin(), sounding.end(), true)));
    }
    runUntil(start + Keys * Interval);
    const double seconds = milliseconds(Clock::now() - start) / 1000.0;

    const int cues = form.DXWaveList1.playCount(CueKey) - cuesBefore;
    row(QStringLiteral("4"), QStringLiteral("50 keys/s: keys pressed / cues started"),
        QStringLiteral("%1 / %2 in %3 s").arg(Keys).arg(cues).arg(fixed(seconds)),
        QStringLiteral("cues = keys"), verdict(cues == Keys));
    row(QStringLiteral("4"), QStringLiteral("50 keys/s: voices made / most sounding at once"),
        QStringLiteral("%1 / %2").arg(form.DXWaveList1.voiceCount(CueKey)).arg(mostSounding));
    row(QStringLiteral("4"), QStringLiteral("50 keys/s: %1 output lost while typing").arg(QString::fromLatin1(form.DXSound1.outputName())),
        disconnected ? QStringLiteral("yes") : QStringLiteral("no"), QStringLiteral("no"), verdict(!disconnected));
    row(QStringLiteral("4"), QStringLiteral("50 keys/s: key press (Memo1KeyDown + insertion)"),
        medianAndP99(handled, QStringLiteral("us")));
}

// Steady typing that never pauses, so that a recovery copy is taken every
// 0.8 s in the middle of it: how late each key is handled against when it was
// due, the copy's slices on the GUI thread included. With the copy off, the
// same typing shows what the text area alone costs.
void measureTypingWithRecoveryCopy(TForm1 &form, const QString &documentLabel, bool copyOn)
{
    constexpr int KeysPerSecond = 25;
    constexpr int Keys = KeysPerSecond * 12;
    constexpr auto Interval = std::chrono::microseconds(1000000 / KeysPerSecond);
    form.Memo1->document()->setModified(false);
    runUntil(Clock::now() + 300ms);

    Samples late;
    int copies = 0;
    QDateTime lastCopy;
    const auto start = Clock::now();
    for (int i = 0; i < Keys; ++i) {
        if (i % KeysPerLine == 0)
            moveToAnotherLine(form, i);
        const auto due = start + i * Interval;
        runUntil(due);
        pressLetter(form, i);
        late.add(microseconds(Clock::now() - due));
        const QDateTime written = QFileInfo(form.Recovery->copyPath()).lastModified();
        if (written.isValid() && written != lastCopy) {
            lastCopy = written;
            ++copies;
        }
    }
    runUntil(Clock::now() + 1500ms);
    const QString what = QStringLiteral("recovery copy %1, %2, %3 keys/s").arg(copyOn ? u"on" : u"off", documentLabel).arg(KeysPerSecond);
    row(QStringLiteral("11"), what + QStringLiteral(": key due -> handled"), medianAndP99(late, QStringLiteral("us")));
    if (!copyOn)
        return;
    row(QStringLiteral("11"), what + QStringLiteral(": copies written while typing"),
        QStringLiteral("%1 in %2 s").arg(copies).arg(Keys / KeysPerSecond), QStringLiteral(">= 1 a second"),
        verdict(copies >= Keys / KeysPerSecond));

    // One whole copy of the text on its own, a slice at a time.
    TextSnapshot snapshot(form.Memo1->document());
    bool done = false;
    QStringList copied; // dropped outside the measured slices
    QObject::connect(&snapshot, &TextSnapshot::finished, [&](const QStringList &lines) {
        copied = lines;
        done = true;
    });
    Samples slices;
    const auto began = Clock::now();
    snapshot.start();
    while (!done) {
        const auto before = Clock::now();
        QCoreApplication::processEvents();
        slices.add(microseconds(Clock::now() - before));
    }
    row(QStringLiteral("11"), QStringLiteral("recovery copy, %1: whole text copied on the GUI thread").arg(documentLabel),
        QStringLiteral("%1 ms in %2 slices of at most %3 ms")
            .arg(fixed(milliseconds(Clock::now() - began), 1))
            .arg(slices.count())
            .arg(fixed(slices.max() / 1000.0, 2)),
        QStringLiteral("no slice over 2 ms"), verdict(slices.max() <= 2000.0));
    form.Memo1->document()->setModified(false); // the copy goes
}

// The Japanese prose of that many bytes, as loading leaves it ('\n' line
// ends), settled in the text area.
void loadJapaneseText(TForm1 &form, qint64 utf8Bytes)
{
    form.Memo1->setPlainText(DecodeText(japaneseText(utf8Bytes).toUtf8()).text);
    runUntil(Clock::now() + 300ms);
}

} // namespace

int main(int argc, char *argv[])
{
    ClatternApplication application(argc, argv);
    TForm1 form;
    form.FormCreate({});
    form.show();
    const auto shownBy = Clock::now() + 5s;
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && Clock::now() < shownBy)
        runUntil(Clock::now() + 10ms);
    if (!form.SoundReady()) {
        row(QStringLiteral("3"), QStringLiteral("error"), QStringLiteral("no sound device"));
        return 1;
    }
    pollFinely();

    if (QCoreApplication::arguments().contains(QLatin1String("--status-bar"))) {
        loadJapaneseText(form, 1024 * 1024);
        measureStatusBar(form);
        return 0;
    }

    // The same lines in a small document show what the size of the document adds.
    for (const qint64 size : {qint64(4 * 1024), qint64(1024 * 1024)}) {
        loadJapaneseText(form, size);
        measureKeyPresses(form, size < 1024 * 1024 ? QStringLiteral("4 KiB") : QStringLiteral("1 MiB"));
    }
    measureStatusBar(form);
    measureSustainedTyping(form);

    // The recovery copy lands in a state folder of the benchmark's own (XDG_STATE_HOME).
    const auto load = [&](qint64 size) {
        loadJapaneseText(form, size);
        return size < 100 * 1000 * 1000 ? QStringLiteral("1 MiB") : QStringLiteral("100 MB");
    };
    const qint64 sizes[] = {qint64(1024 * 1024), qint64(100) * 1000 * 1000};
    for (const qint64 size : sizes)
        measureTypingWithRecoveryCopy(form, load(size), true);
    // The same typing with the recovery copy switched off.
    QObject::disconnect(form.Memo1->document(), nullptr, form.Recovery, nullptr);
    measureTypingWithRecoveryCopy(form, QStringLiteral("100 MB"), false);
    measureTypingWithRecoveryCopy(form, load(sizes[0]), false);
    return 0;
}
