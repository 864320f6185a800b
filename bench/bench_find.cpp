// Find and replace through the real main window (offscreen) in 10 MB of
// Japanese text: 次を検索 (F3) to the one match at the very end, just after an
// edit (the search's copy of the text is made again) and with nothing edited
// since; すべて置換 of 100,000 matches, the paints it causes, and its Undo.
// Then a regular expression that takes long over the same text: when its
// progress shows, how long the window stalls while it runs, and Escape.

#include "Application.h"
#include "BenchEvents.h"
#include "BenchReport.h"
#include "BenchText.h"
#include "FindDialog.h"
#include "FindReplace.h"
#include "ReplaceDialog.h"
#include "Unit6.h"

#include <QKeyEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QThreadPool>
#include <QWindow>

#include <thread>

using namespace Bench;
using namespace std::chrono_literals;

namespace {

// Counts the text area's paints.
class PaintCounter : public QObject
{
public:
    // Set back to 0 before each replacement round, so one round's paints don't run into the next.
    int paints = 0;

protected:
    // Returning false lets the event go on to the viewport, so counting doesn't keep the text from
    // being drawn.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Stands alone on the document's last line; the checks below compare the selection with it
// exactly.
const QString Marker = QStringLiteral("目印の言葉");

// Takes 40 turns that alternate between edited (even i) and untouched (odd i), so each case gets
// 20 samples under the same conditions. The dialog's own click only sets the query; the samples
// come from the menu command.
void measureFindNext(TForm1 &form, const QString &label, bool regularExpression, bool caseSensitive)
{
    form.FindMenu->trigger();
    FindDialog *dialog = form.FindReplace1->FindDialog1;
    // The expression's first alternative spells out the marker, so a hit selects the same text in
    // both modes and one check serves for both.
    dialog->FindText->setText(regularExpression ? QStringLiteral("目印の(言葉|文字)") : Marker);
    dialog->RegularExpressionBox->setChecked(regularExpression);
    dialog->CaseSensitiveBox->setChecked(caseSensitive);
    dialog->WrapAroundBox->setChecked(false);
    dialog->FindNextButton->click(); // the query is kept for F3
    dialog->hide();

    constexpr int Rounds = 20;
    Samples afterEdit, unchanged;
    bool allFound = true;
    for (int i = 0; i < 2 * Rounds; ++i) {
        // The previous hit left the cursor at the end, and wrapping is off: without this move the
        // next search would have nothing left to find.
        form.Memo1->moveCursor(QTextCursor::Start);
        const bool edited = i % 2 == 0;
        if (edited) {
            // Typing a character and deleting it again counts as an edit but leaves the text as it
            // was, so both cases search the same characters.
            form.Memo1->insertPlainText(QStringLiteral("x"));
            form.Memo1->textCursor().deletePreviousChar();
        }
        // Work queued by the cursor move and the edit is done before the clock starts, so it isn't
        // charged to the search.
        QCoreApplication::processEvents();
        const auto before = Clock::now();
        form.FindNextMenu->trigger();
        while (form.FindReplace1->isSearching()) // gone on behind the progress bar
            runUntil(Clock::now() + 1ms);
        QCoreApplication::processEvents(); // the scroll and repaint to the match
        (edited ? afterEdit : unchanged).add(milliseconds(Clock::now() - before));
        // One miss in any round fails the verdict of both rows, since a quick search that finds
        // nothing is no result.
        allFound = allFound && form.Memo1->textCursor().selectedText() == Marker;
    }
    const QString what = QStringLiteral("10 MB Japanese text, F3 to the match at the end, %1").arg(label);
    row(QStringLiteral("12"), what + QStringLiteral(", just after an edit"),
        medianAndP99(afterEdit, QStringLiteral("ms")) + (allFound ? QString() : QStringLiteral(" (NOT FOUND)")),
        QStringLiteral("<= 50 ms"), verdict(allFound && afterEdit.percentile(99) <= 50.0));
    row(QStringLiteral("12"), what + QStringLiteral(", nothing edited since the last search"),
        medianAndP99(unchanged, QStringLiteral("ms")), QStringLiteral("<= 50 ms"),
        verdict(allFound && unchanged.percentile(99) <= 50.0));
}

// Every 33rd or so character gets a star: 100,000 of them in 10 MB.
QString textWithStars(const QString &text, int stars)
{
    // Cuts the text into equal pieces with a star after each. The division rounds down, so what is
    // left over is added at the end: 3,300,050 characters and 100,000 stars give pieces of 33 and
    // a tail of 50. A stars of 0 would divide by zero.
    QString starred;
    starred.reserve(text.size() + stars);
    const qsizetype step = text.size() / stars;
    for (int i = 0; i < stars; ++i) {
        starred += QStringView(text).sliced(i * step, step);
        starred += u'★';
    }
    starred += QStringView(text).sliced(stars * step);
    return starred;
}

// Replaces the whole document, marker line included, so the searches for the marker have to be
// done before this runs.
void measureReplaceAll(TForm1 &form, const QString &text)
{
    constexpr int Stars = 100000;
    const QString starred = textWithStars(text, Stars);
    // setPlainText also clears the undo history, so the first replacement is the only step an Undo
    // can take back.
    form.Memo1->setPlainText(starred);
    runUntil(Clock::now() + 500ms);

    form.ReplaceMenu->trigger();
    ReplaceDialog *dialog = form.FindReplace1->ReplaceDialog1;
    dialog->FindText->setText(QStringLiteral("★"));
    // A different star of the same length: the text keeps its size, and no replaced star matches
    // again.
    dialog->ReplaceText->setText(QStringLiteral("☆"));
    dialog->RegularExpressionBox->setChecked(false);

    PaintCounter counter;
    // A plain-text area draws on its viewport, so that is where paint events arrive, not at Memo1
    // itself.
    form.Memo1->viewport()->installEventFilter(&counter);
    constexpr int Rounds = 3;
    Samples replaced, painted, undone;
    int paintsDuring = 0;
    bool allReplaced = true, allRestored = true;
    for (int i = 0; i < Rounds; ++i) {
        counter.paints = 0;
        const auto before = Clock::now();
        dialog->ReplaceAllButton->click();
        while (form.FindReplace1->isSearching())
            runUntil(Clock::now() + 1ms);
        // Taken before events are run again: the paints counted so far are those made during the
        // replacement, and the repaint that follows falls only into the painted time.
        const auto done = Clock::now();
        paintsDuring += counter.paints;
        QCoreApplication::processEvents();
        const auto shown = Clock::now();
        replaced.add(milliseconds(done - before));
        painted.add(milliseconds(shown - before));
        // The count in the message has to equal Stars; changing that constant means changing this
        // text too.
        allReplaced = allReplaced && form.statusBar()->currentMessage() == QStringLiteral("100000 個置換しました。");

        const auto undoBefore = Clock::now();
        // A single undo call, which also puts the stars back for the next round. The comparison
        // with the starred text comes after the clock has stopped.
        form.Memo1->undo();
        QCoreApplication::processEvents();
        undone.add(milliseconds(Clock::now() - undoBefore));
        allRestored = allRestored && form.MemoText() == starred;
    }
    form.Memo1->viewport()->removeEventFilter(&counter);
    dialog->hide();

    row(QStringLiteral("12"), QStringLiteral("すべて置換 of 100,000 matches in 10 MB, until the window has repainted"),
        medianAndP99(painted, QStringLiteral("ms"), 0) + (allReplaced ? QString() : QStringLiteral(" (COUNT WRONG)")),
        QStringLiteral("<= 1 s"), verdict(allReplaced && painted.max() <= 1000.0));
    row(QStringLiteral("12"), QStringLiteral("すべて置換 of 100,000 matches: the replacing alone"),
        medianAndP99(replaced, QStringLiteral("ms"), 0));
    row(QStringLiteral("12"), QStringLiteral("すべて置換 of 100,000 matches: paints before it returns; one Undo restores the text"),
        QStringLiteral("%1 paints; %2").arg(paintsDuring).arg(allRestored ? QStringLiteral("restored") : QStringLiteral("NOT restored")),
        QStringLiteral("0 paints; restored"), verdict(paintsDuring == 0 && allRestored));
    row(QStringLiteral("12"), QStringLiteral("Undo of that すべて置換, until repainted"), medianAndP99(undone, QStringLiteral("ms"), 0));
}

// Runs the event loop until done() or the deadline; returns the longest time
// between two turns of it.
double longestStall(const std::function<bool()> &done, Clock::time_point deadline)
{
    // Stays 0 if done() holds at once. The 200 us sleep falls between two readings, so even an
    // idle loop reports a little over 0.2 ms.
    double longest = 0;
    auto last = Clock::now();
    while (!done() && Clock::now() < deadline) {
        QCoreApplication::processEvents();
        const auto now = Clock::now();
        longest = std::max(longest, milliseconds(now - last));
        last = now;
        std::this_thread::sleep_for(200us);
    }
    return longest;
}

// An expression that backtracks over each line: about a second over 10 MB.
void measureLongSearch(TForm1 &form)
{
    form.Memo1->moveCursor(QTextCursor::Start);
    form.FindMenu->trigger();
    FindDialog *dialog = form.FindReplace1->FindDialog1;
    dialog->RegularExpressionBox->setChecked(true);
    dialog->CaseSensitiveBox->setChecked(false);
    dialog->WrapAroundBox->setChecked(false);
    const auto searching = [&form] { return form.FindReplace1->isSearching(); };
    const auto statusBarShowsProgress = [&form] {
        // The bar may not exist or may be hidden, and either counts as no progress shown.
        const auto *bar = form.statusBar()->findChild<QProgressBar *>();
        return bar && bar->isVisible();
    };

    // To its end: the match on the last line.
    dialog->FindText->setText(QStringLiteral("(?:.)*(?:.)*") + Marker);
    auto before = Clock::now();
    dialog->FindNextButton->click();
    // How long the click itself held the window. The stall below is measured only after the click
    // returns, so this wait is not part of it, while the total includes both.
    const double inPlace = milliseconds(Clock::now() - before);
    // Read before any events run; a search that ended within the click also counts as not shown.
    const bool shown = searching() && statusBarShowsProgress();
    const double stall = longestStall([&] { return !searching(); }, Clock::now() + 120s);
    const double total = milliseconds(Clock::now() - before);
    // The leading wildcards don't cross a line break and the marker has its line to itself, so
    // they match nothing and the selection is the marker alone.
    const bool found = form.Memo1->textCursor().selectedText() == Marker;
    row(QStringLiteral("12"), QStringLiteral("10 MB, an expression that takes long: the window waits for it, then its progress shows"),
        fixed(inPlace, 0) + QStringLiteral(" ms") + (shown ? QString() : QStringLiteral(" (NO PROGRESS BAR)")),
        QStringLiteral("a progress bar"), verdict(shown));
    row(QStringLiteral("12"), QStringLiteral("10 MB, an expression that takes long: the window's longest stall while it runs"),
        fixed(stall, 0) + QStringLiteral(" ms of ") + fixed(total, 0) + QStringLiteral(" ms") + (found ? QString() : QStringLiteral(" (NOT FOUND)")));

    // Cancelled: Escape half a second in; the window is free at once, and the
    // expression's last attempt runs on alone.
    form.Memo1->moveCursor(QTextCursor::Start);
    // Nothing follows the marker in the text, so the added X rules out a match there and the
    // search can't end early on it.
    dialog->FindText->setText(QStringLiteral("(?:.)*(?:.)*目印の言葉X"));
    dialog->FindNextButton->click();
    runUntil(Clock::now() + 500ms);
    // Without this, a search that had ended by itself before Escape would pass as cancelled.
    const bool stillSearching = searching();
    before = Clock::now();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent returns only once the key has been handled, so the time and the state read next
    // are those after the cancelling.
    QCoreApplication::sendEvent(form.Memo1, &escape);
    const double escaped = milliseconds(Clock::now() - before);
    const bool cancelled = stillSearching && !searching()
                           && form.statusBar()->currentMessage() == QStringLiteral("検索を中止しました。");
    // Blocks until the pool's threads are idle, so the abandoned attempt can't slow the
    // replacement measured next. Its time runs from the same start as Escape's.
    QThreadPool::globalInstance()->waitForDone();
    const double runOn = milliseconds(Clock::now() - before);
    row(QStringLiteral("12"), QStringLiteral("10 MB, an expression that takes long: Escape to the search cancelled"),
        fixed(escaped, 1) + QStringLiteral(" ms") + (cancelled ? QString() : QStringLiteral(" (NOT CANCELLED)")),
        QStringLiteral("cancelled"), verdict(cancelled));
    row(QStringLiteral("12"), QStringLiteral("10 MB, an expression that takes long: its last attempt, given up, ends after"),
        fixed(runOn, 0) + QStringLiteral(" ms"));
    dialog->hide();
}

} // namespace

int main(int argc, char *argv[])
{
    ClatternApplication application(argc, argv);
    TForm1 form;
    form.FormCreate({});
    form.show();
    // Paint timings need a window that is really exposed; the handle is tested first because it
    // can be null until the window is created. After 5 s the run goes on regardless.
    const auto shownBy = Clock::now() + 5s;
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && Clock::now() < shownBy)
        runUntil(Clock::now() + 10ms);

    const QString text = DecodeText(japaneseText(10 * 1000 * 1000).toUtf8()).text;
    // The marker goes on a line of its own at the very end, so a search from the start has to
    // cross all of the text.
    form.Memo1->setPlainText(text + u'\n' + Marker);
    runUntil(Clock::now() + 500ms);
    measureFindNext(form, QStringLiteral("case ignored (the default)"), false, false);
    measureFindNext(form, QStringLiteral("case kept"), false, true);
    measureFindNext(form, QStringLiteral("regular expression"), true, false);
    measureLongSearch(form);

    // Gets the text without the marker line, and comes last because the searches above need that
    // line.
    measureReplaceAll(form, text);
    form.Memo1->document()->setModified(false); // no question at the end
    return 0;
}
