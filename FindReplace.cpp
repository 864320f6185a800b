#include "FindReplace.h"

#include "FindDialog.h"
#include "GoToDialog.h"
#include "ReplaceDialog.h"
#include "editing/LineNumbers.h"
#include "sound/Cues.h"

#include <QPlainTextEdit>
#include <QStatusBar>

FindReplace::FindReplace(QPlainTextEdit *memo, QStatusBar *statusBar, CuePlayer playCue, QWidget *dialogParent)
    : QObject(dialogParent)
    , Search(new DocumentSearch(memo->document(), this))
    , m_memo(memo)
    , m_statusBar(statusBar)
    , m_playCue(std::move(playCue))
    , m_dialogParent(dialogParent)
{
}

void FindReplace::showFind()
{
    if (!FindDialog1) {
        FindDialog1 = new FindDialog(m_dialogParent);
        connect(FindDialog1, &FindDialog::findRequested, this,
                [this](const SearchQuery &query, SearchDirection direction) { findText(query, direction, FindDialog1); });
    }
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
    if (!Search->hasQuery()) {
        showFind();
        return;
    }
    const QTextCursor match = Search->find(m_memo->textCursor(), direction);
    if (match.isNull())
        reportNotFound();
    else
        showMatch(match);
}

// The selection, when it lies on one line, is what the user means to find.
QString FindReplace::selectedLineText() const
{
    const QString selected = m_memo->textCursor().selectedText();
    return selected.contains(QChar::ParagraphSeparator) ? QString() : selected;
}

bool FindReplace::takeQuery(const SearchQuery &query, QWidget *asking)
{
    const QString error = Search->setQuery(query);
    if (auto *dialog = qobject_cast<FindDialog *>(asking))
        dialog->showError(error);
    else if (auto *dialog = qobject_cast<ReplaceDialog *>(asking))
        dialog->showError(error);
    return error.isEmpty();
}

void FindReplace::findText(const SearchQuery &query, SearchDirection direction, QWidget *asking)
{
    if (takeQuery(query, asking))
        findAgain(direction);
}

// A replacement is typed text: the typing cue, once; a match only found is a caret move.
void FindReplace::replaceText(const SearchQuery &query, const QString &replacement)
{
    if (!takeQuery(query, ReplaceDialog1))
        return;
    const DocumentSearch::ReplaceStep step = Search->replaceAndFindNext(m_memo->textCursor(), replacement);
    if (!step.next.isNull()) {
        m_memo->setTextCursor(step.next);
        m_statusBar->clearMessage();
    }
    m_memo->ensureCursorVisible();
    if (step.replaced)
        m_playCue(CueKey);
    else if (!step.next.isNull())
        m_playCue(CueMove);
    if (step.next.isNull())
        reportNotFound();
}

void FindReplace::replaceAllText(const SearchQuery &query, const QString &replacement)
{
    if (!takeQuery(query, ReplaceDialog1))
        return;
    QTextCursor caret = m_memo->textCursor();
    const qsizetype count = Search->replaceAll(replacement, &caret);
    if (count == 0) {
        reportNotFound();
        return;
    }
    m_memo->setTextCursor(caret);
    m_statusBar->showMessage(QStringLiteral("%1 個置換しました。").arg(count));
    m_playCue(CueKey);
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
