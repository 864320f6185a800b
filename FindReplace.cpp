/*
 * Carries a search command from a dialog to its result in the text area. A dialog's request first
 * passes takeQuery, then DocumentSearch makes the work and run executes it, handing the matches to
 * a closure that selects, replaces or reports. Work finished within the patience is handled at
 * once; otherwise m_run and m_finish hold it while the timer polls followRun, and endRun clears
 * both. A non-null m_run therefore means a search is pending, and the commands that search return
 * early.
 */
#include "FindReplace.h"

#include "FindDialog.h"
#include "GoToDialog.h"
#include "ReplaceDialog.h"
#include "editing/LineNumbers.h"
#include "sound/Cues.h"

#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextDocument>

FindReplace::FindReplace(QPlainTextEdit *memo, QStatusBar *statusBar, CuePlayer playCue, QWidget *dialogParent)
    : QObject(dialogParent)
    , Search(new DocumentSearch(memo->document(), this))
    , m_memo(memo)
    , m_statusBar(statusBar)
    , m_playCue(std::move(playCue))
    , m_dialogParent(dialogParent)
    , m_progress(statusBar, [this] { endRun(QStringLiteral("検索を中止しました。")); }, this)
{
    m_runTimer.setInterval(50);
    connect(&m_runTimer, &QTimer::timeout, this, &FindReplace::followRun);
}

void FindReplace::showFind()
{
    if (!FindDialog1) {
        FindDialog1 = new FindDialog(m_dialogParent);
        connect(FindDialog1, &FindDialog::findRequested, this,
                [this](const SearchQuery &query, SearchDirection direction) { findText(query, direction, FindDialog1); });
    }
    // The query moves over from the other dialog, which is then hidden, so the two are not on show
    // together; start may still replace the text with the selection.
    if (ReplaceDialog1 && ReplaceDialog1->isVisible()) {
        FindDialog1->setQuery(ReplaceDialog1->query());
        ReplaceDialog1->hide();
    }
    FindDialog1->start(selectedLineText());
}

void FindReplace::showReplace()
{
    if (!ReplaceDialog1) {
        ReplaceDialog1 = new ReplaceDialog(m_dialogParent);
        connect(ReplaceDialog1, &ReplaceDialog::findRequested, this,
                [this](const SearchQuery &query, SearchDirection direction) { findText(query, direction, ReplaceDialog1); });
        connect(ReplaceDialog1, &ReplaceDialog::replaceRequested, this, &FindReplace::replaceText);
        connect(ReplaceDialog1, &ReplaceDialog::replaceAllRequested, this, &FindReplace::replaceAllText);
        if (Search->hasQuery())
            ReplaceDialog1->setQuery(Search->query());
    }
    if (FindDialog1 && FindDialog1->isVisible()) {
        ReplaceDialog1->setQuery(FindDialog1->query());
        FindDialog1->hide();
    }
    ReplaceDialog1->start(selectedLineText());
}

void FindReplace::showGoTo()
{
    GoToDialog dialog(m_memo->textCursor().blockNumber() + 1, m_memo->document()->blockCount(), m_dialogParent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    showMatch(LineStart(m_memo->document(), dialog.lineNumber()));
}

void FindReplace::findAgain(SearchDirection direction)
{
    if (m_run)
        return;
    if (!Search->hasQuery()) {
        showFind();
        return;
    }
    run(Search->findWork(m_memo->textCursor(), direction), [this](const QList<TextMatch> &found) {
        if (found.isEmpty())
            reportNotFound();
        else
            showMatch(Search->selecting(found.first()));
    });
}

void FindReplace::run(SearchWork work, Finish finish)
{
    auto run = std::make_unique<SearchRun>(std::move(work), Search->text().size());
    // A quick search ends here: finish is called before run returns, and m_run is never set.
    // Callers therefore cannot assume, after calling run, that the search is still pending or
    // already done.
    if (m_patience > std::chrono::milliseconds::zero() && run->waitFor(m_patience)) {
        finish(run->matches());
        return;
    }
    m_run = std::move(run);
    m_finish = std::move(finish);
    // An expression's progress shows only between its matches: a busy bar.
    m_progress.show(QStringLiteral("検索しています… Esc キーで中止します。"), Search->query().regularExpression ? 0 : 1000);
    m_runTimer.start();
}

void FindReplace::followRun()
{
    if (!m_run->hasEnded()) {
        m_progress.setValue(m_run->permille());
        return;
    }
    // The matches and the closure are taken out first because endRun destroys the run and empties
    // m_finish. finish is called last, when m_run is already null, so isSearching is false by
    // then.
    const QList<TextMatch> found = m_run->matches();
    const Finish finish = std::move(m_finish);
    // The run searched the copy made for it; an edit since marks it stale.
    if (Search->textChanged()) {
        endRun(QStringLiteral("検索の間に文章が変わったため、検索を中止しました。"));
        return;
    }
    endRun(QString());
    finish(found);
}

// Also the way out for Escape and for a stale text: the pending finish is then dropped without
// being called, so nothing is selected or replaced.
void FindReplace::endRun(const QString &message)
{
    m_runTimer.stop();
    m_progress.hide(message);
    m_run.reset();
    m_finish = nullptr;
}

// The selection, when it lies on one line, is what the user means to find.
QString FindReplace::selectedLineText() const
{
    // selectedText marks a block break with U+2029, not "\n". An empty result leaves the dialog's
    // text as it was.
    const QString selected = m_memo->textCursor().selectedText();
    return selected.contains(QChar::ParagraphSeparator) ? QString() : selected;
}

bool FindReplace::takeQuery(const SearchQuery &query, QWidget *asking)
{
    // An empty error means the query was taken; passing it on also clears the message of an
    // earlier refusal.
    const QString error = Search->setQuery(query);
    if (auto *dialog = qobject_cast<FindDialog *>(asking))
        dialog->showError(error);
    else if (auto *dialog = qobject_cast<ReplaceDialog *>(asking))
        dialog->showError(error);
    return error.isEmpty();
}

void FindReplace::findText(const SearchQuery &query, SearchDirection direction, QWidget *asking)
{
    // m_run is tested first: a running search still needs its own query, which reportNotFound
    // quotes when it ends.
    if (!m_run && takeQuery(query, asking))
        findAgain(direction);
}

// A replacement is typed text: the typing cue, once; a match only found is a caret move.
void FindReplace::replaceText(const SearchQuery &query, const QString &replacement)
{
    if (m_run || !takeQuery(query, ReplaceDialog1))
        return;
    QTextCursor after = m_memo->textCursor();
    // after is a copy of the text area's cursor, and the next search starts from it. When nothing
    // was replaced, the command amounts to a plain find forward.
    const bool replaced = Search->replaceSelection(after, replacement);
    if (replaced)
        m_playCue(CueKey);
    // replaced is captured by value, since the closure may run long after this method has
    // returned.
    run(Search->findWork(after, SearchDirection::Forward), [this, replaced](const QList<TextMatch> &found) {
        if (found.isEmpty()) {
            m_memo->ensureCursorVisible();
            reportNotFound();
            return;
        }
        m_memo->setTextCursor(Search->selecting(found.first()));
        m_memo->ensureCursorVisible();
        m_statusBar->clearMessage();
        if (!replaced)
            m_playCue(CueMove);
    });
}

void FindReplace::replaceAllText(const SearchQuery &query, const QString &replacement)
{
    if (m_run || !takeQuery(query, ReplaceDialog1))
        return;
    // The matches hold for the text as it was searched; followRun drops them after an edit, so a
    // late result still fits the document here.
    run(Search->findAllWork(), [this, replacement](const QList<TextMatch> &matches) {
        if (matches.isEmpty()) {
            reportNotFound();
            return;
        }
        QTextCursor caret = m_memo->textCursor();
        const qsizetype count = Search->replaceMatches(matches, replacement, &caret);
        m_memo->setTextCursor(caret);
        m_statusBar->showMessage(QStringLiteral("%1 個置換しました。").arg(count));
        m_playCue(CueKey);
    });
}

void FindReplace::showMatch(const QTextCursor &match)
{
    m_memo->setTextCursor(match);
    m_memo->ensureCursorVisible();
    m_statusBar->clearMessage();
    m_playCue(CueMove);
}

void FindReplace::reportNotFound()
{
    m_statusBar->showMessage(QStringLiteral("\"%1\" が見つかりません。").arg(Search->query().pattern));
}
