/*
 * Drives the main window as a user would, through menus, shortcuts, dialog buttons and typed keys,
 * then checks the selection, the status bar and the cues. Each test gets a new, active window from
 * init. A cue check takes cueCounts before an action and compares cuesSince afterwards with
 * expected, where "1" goes with a move of the caret and "0" with a change of the text. Long
 * searches are made by setting the patience to zero, so a click returns while the search is still
 * running and the test can step in before its result arrives.
 */
#include "FindDialog.h"
#include "FindReplace.h"
#include "GoToDialog.h"
#include "ReplaceDialog.h"
#include "WindowFixture.h"

#include <QProgressBar>
#include <QStatusBar>
#include <QTextBlock>

using namespace WindowFixture;

// Find, replace and go to in the main window: the dialogs, the keys, what is
// selected, what the status bar says and the cues heard.
class FindReplaceTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test and every data row, so no text, dialog or search option
    // is carried over.
    void init();
    void cleanup();

    void findThroughTheDialog();
    void findKeys();
    void badExpressionIsShownInTheDialog();
    void replaceOneByOne();
    void replaceAllThenUndo();
    void longSearchShowsItsProgress();
    void escapeCancelsALongSearch();
    void longReplaceAllGivesWayToTyping();
    void openingAFileDropsALongSearch();
    void goTo_data();
    void goTo();

private:
    // Sends real key presses, so the text goes through the window's key handling, cues included.
    // insertPlainText, used elsewhere, goes round it.
    void type(const QString &text) { QTest::keyClicks(m_form->Memo1, text); }
    QString selection() const { return m_form->Memo1->textCursor().selectedText(); }
    int selectionStart() const { return m_form->Memo1->textCursor().selectionStart(); }
    QString statusText() const { return m_form->statusBar()->currentMessage(); }
    // Asks for pattern through the Find dialog, every search going on behind
    // the progress bar as a long one does.
    FindDialog *startLongFind(const QString &pattern);
    // The bar is looked up by type at each call, so this also works, and gives false, while the
    // status bar has none.
    bool progressShown() const
    {
        const auto *bar = m_form->statusBar()->findChild<QProgressBar *>();
        return bar && bar->isVisible();
    }

    // Made in init and destroyed in cleanup, while the application still exists.
    std::unique_ptr<TForm1> m_form;
};

void FindReplaceTest::init()
{
    m_form = std::make_unique<TForm1>();
    m_form->FormCreate({});
    m_form->show();
    m_form->activateWindow();
    // Shortcuts and focus work only in an active window, and activation is up to the window
    // system, so it has to be waited for.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->Memo1->setFocus();
}

// Runs after every test, also after a failed one. The text is marked unmodified first, so that it
// does not count as unsaved work when the window goes.
void FindReplaceTest::cleanup()
{
    m_form->Memo1->document()->setModified(false);
    m_form->hide();
    m_form.reset();
}

// In "猫と犬と猫" the two と are at 1 and 3, so searching next, next and previous must select 1, 3 and
// 1.
void FindReplaceTest::findThroughTheDialog()
{
    m_form->Memo1->insertPlainText(QStringLiteral("猫と犬と猫"));
    QTest::keyClick(m_form->Memo1, Qt::Key_Home, Qt::ControlModifier);
    // The selection, on one line, is the dialog's starting text.
    QTest::keyClick(m_form->Memo1, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(m_form->Memo1, Qt::Key_F, Qt::ControlModifier);
    FindDialog *dialog = m_form->FindReplace1->FindDialog1;
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("検索"));
    // The window must stay usable while the dialog is open, as several tests go back to typing in
    // it.
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->FindText->text(), QStringLiteral("猫"));

    // Typing in the dialog is not typing in the text: no cue.
    CueCounts before = cueCounts(*m_form);
    QTest::keyClicks(dialog->FindText, QStringLiteral("ab"));
    QTest::keyClick(dialog->FindText, Qt::Key_Backspace);
    QTest::keyClick(dialog->FindText, Qt::Key_Left);
    QCOMPARE(cuesSince(*m_form, before), QString());
    dialog->FindText->setText(QStringLiteral("と"));

    before = cueCounts(*m_form);
    // Return in the pattern field does the same as the Find Next button. The first 猫 is still
    // selected, so the search goes on from its end, at 1.
    QTest::keyClick(dialog->FindText, Qt::Key_Return);
    QCOMPARE(selectionStart(), 1);
    QCOMPARE(selection(), QStringLiteral("と"));
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "1"));
    dialog->FindNextButton->click();
    QCOMPARE(selectionStart(), 3);
    dialog->FindPreviousButton->click();
    QCOMPARE(selectionStart(), 1);

    // Not found: said in the status bar; nothing moves, nothing is heard.
    dialog->FindText->setText(QStringLiteral("鳥"));
    before = cueCounts(*m_form);
    dialog->FindNextButton->click();
    QCOMPARE(statusText(), QStringLiteral("\"鳥\" が見つかりません。"));
    QCOMPARE(selectionStart(), 1);
    QCOMPARE(selection(), QStringLiteral("と"));
    QCOMPARE(cuesSince(*m_form, before), QString());

    // With no search running, Escape closes the dialog. While one is running it cancels the search
    // instead, as escapeCancelsALongSearch checks.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("猫と犬と猫"));
}

// The two "two" are at 4 and 12, and typing leaves the caret at the end, 15. The first search
// wraps to 4, F3 goes to 12 and Shift+F3 back to 4.
void FindReplaceTest::findKeys()
{
    type(QStringLiteral("one two one two"));
    // Before any search, F3 asks for one.
    CueCounts before = cueCounts(*m_form);
    QTest::keyClick(m_form->Memo1, Qt::Key_F3);
    QVERIFY(m_form->FindReplace1->FindDialog1 && m_form->FindReplace1->FindDialog1->isVisible());
    QCOMPARE(cuesSince(*m_form, before), QString());
    m_form->FindReplace1->FindDialog1->FindText->setText(QStringLiteral("two"));
    m_form->FindReplace1->FindDialog1->FindNextButton->click(); // wraps round from the end
    QCOMPARE(selectionStart(), 4);
    m_form->FindReplace1->FindDialog1->hide();
    // Focus went to the dialog when it opened; the keys below have to reach the text again.
    m_form->activateWindow();
    m_form->Memo1->setFocus();

    // None of the shortcuts is typed into the text or plays the typing cue.
    before = cueCounts(*m_form);
    QTest::keyClick(m_form->Memo1, Qt::Key_F3);
    QCOMPARE(selectionStart(), 12);
    QTest::keyClick(m_form->Memo1, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selectionStart(), 4);
    // One cue for each of the two moves, and none for the keys themselves.
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "11"));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("one two one two"));

    // With wrapping off, the last match stays where it is.
    m_form->FindReplace1->FindDialog1->WrapAroundBox->setChecked(false);
    // click() works on the buttons of a hidden dialog, so it need not be shown again. From 4 the
    // first click goes to 12; the second finds nothing further and leaves the selection there.
    m_form->FindReplace1->FindDialog1->FindNextButton->click();
    m_form->FindReplace1->FindDialog1->FindNextButton->click();
    QCOMPARE(selectionStart(), 12);
    QCOMPARE(statusText(), QStringLiteral("\"two\" が見つかりません。"));
}

void FindReplaceTest::badExpressionIsShownInTheDialog()
{
    type(QStringLiteral("a(b"));
    m_form->FindMenu->trigger();
    FindDialog *dialog = m_form->FindReplace1->FindDialog1;
    dialog->RegularExpressionBox->setChecked(true);
    // The group is never closed, so the expression is invalid. The error belongs in the dialog,
    // next to the pattern, and the caret stays at 3, where typing left it.
    dialog->FindText->setText(QStringLiteral("a("));
    const CueCounts before = cueCounts(*m_form);
    dialog->FindNextButton->click();
    QVERIFY(dialog->ErrorText->isVisible());
    QVERIFY2(dialog->ErrorText->text().startsWith(QStringLiteral("正規表現が正しくありません")),
             qPrintable(dialog->ErrorText->text()));
    QCOMPARE(cuesSince(*m_form, before), QString());
    QCOMPARE(m_form->Memo1->textCursor().position(), 3);

    // Escaped, the parenthesis is an ordinary character. The caret is at the end of the text, so
    // the match at 0 is reached by wrapping, and the earlier error must be gone.
    dialog->FindText->setText(QStringLiteral("a\\("));
    dialog->FindNextButton->click();
    QVERIFY(!dialog->ErrorText->isVisible());
    QCOMPARE(selection(), QStringLiteral("a("));
}

void FindReplaceTest::replaceOneByOne()
{
    type(QStringLiteral("cat cat"));
    QTest::keyClick(m_form->Memo1, Qt::Key_H, Qt::ControlModifier);
    ReplaceDialog *dialog = m_form->FindReplace1->ReplaceDialog1;
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("置換"));
    dialog->FindText->setText(QStringLiteral("cat"));
    dialog->ReplaceText->setText(QStringLiteral("dog"));

    // The first press finds a match (a caret move), each next one replaces it.
    CueCounts before = cueCounts(*m_form);
    dialog->ReplaceButton->click();
    // Nothing is selected after typing and the caret is at 7, so the press only searches, and
    // wraps to the first "cat".
    QCOMPARE(selectionStart(), 0);
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "1"));
    before = cueCounts(*m_form);
    dialog->ReplaceButton->click();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("dog cat"));
    QCOMPARE(selectionStart(), 4);
    // This press both replaces and moves on to the next match, but only the edit is heard.
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "0"));
    // The last "cat" is replaced before the search for another comes up empty, so the text changes
    // and the status bar still says that nothing was found.
    dialog->ReplaceButton->click();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("dog dog"));
    QCOMPARE(statusText(), QStringLiteral("\"cat\" が見つかりません。"));
    QVERIFY(m_form->Memo1->document()->isModified());
}

void FindReplaceTest::replaceAllThenUndo()
{
    const QString text = QStringLiteral("2026-12-17\n2027-01-02\nほか");
    // Inserted in one go, this is an undo step of its own, which the Ctrl+Z at the end must leave
    // in place.
    m_form->Memo1->insertPlainText(text);
    m_form->ReplaceMenu->trigger();
    ReplaceDialog *dialog = m_form->FindReplace1->ReplaceDialog1;
    dialog->RegularExpressionBox->setChecked(true);
    dialog->FindText->setText(QStringLiteral("(\\d+)-(\\d+)-(\\d+)"));
    // 年 follows \1 directly, so the group's number has to end where its digit does.
    dialog->ReplaceText->setText(QStringLiteral("\\1年\\2月\\3日"));
    const CueCounts before = cueCounts(*m_form);
    dialog->ReplaceAllButton->click();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("2026年12月17日\n2027年01月02日\nほか"));
    QCOMPARE(statusText(), QStringLiteral("2 個置換しました。"));
    // Two replacements are made but one cue is heard, as for a single edit.
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "0"));

    // One Undo takes back every replacement, and nothing typed before them.
    m_form->activateWindow();
    m_form->Memo1->setFocus();
    QTest::keyClick(m_form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_form->Memo1->toPlainText(), text);
}

// With no patience the click comes back while the search is still running, and its result arrives
// later through the event loop. Callers can therefore check the state in between, but have to wait
// before looking at the selection.
FindDialog *FindReplaceTest::startLongFind(const QString &pattern)
{
    m_form->FindReplace1->setPatience(std::chrono::milliseconds::zero());
    m_form->FindMenu->trigger();
    FindDialog *dialog = m_form->FindReplace1->FindDialog1;
    dialog->FindText->setText(pattern);
    dialog->FindNextButton->click();
    return dialog;
}

void FindReplaceTest::longSearchShowsItsProgress()
{
    type(QStringLiteral("one two one"));
    const CueCounts before = cueCounts(*m_form);
    FindDialog *dialog = startLongFind(QStringLiteral("two"));
    QVERIFY(m_form->FindReplace1->isSearching());
    QVERIFY(progressShown());
    QCOMPARE(statusText(), QStringLiteral("検索しています… Esc キーで中止します。"));
    dialog->FindNextButton->click(); // waits for the one running
    // QTRY_VERIFY keeps the event loop turning while it waits, which lets the result be delivered;
    // a plain loop would block it.
    QTRY_VERIFY(!m_form->FindReplace1->isSearching());
    // The only "two" is at 4, so the selection ends there after both clicks, with a single cue.
    QCOMPARE(selectionStart(), 4);
    QCOMPARE(selection(), QStringLiteral("two"));
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "1"));
    QVERIFY(!progressShown());
    // The message about the running search is taken away once it succeeds, so the status bar is
    // empty again.
    QCOMPARE(statusText(), QString());
}

void FindReplaceTest::escapeCancelsALongSearch()
{
    type(QStringLiteral("one two one"));
    const CueCounts before = cueCounts(*m_form);
    FindDialog *dialog = startLongFind(QStringLiteral("two"));
    QVERIFY(m_form->FindReplace1->isSearching());
    // The key goes to the dialog's pattern field, which has the focus in practice, and must still
    // reach the search.
    QTest::keyClick(dialog->FindText, Qt::Key_Escape);
    QVERIFY(!m_form->FindReplace1->isSearching());
    QVERIFY(dialog->isVisible()); // the Escape went to the search only
    QCOMPARE(statusText(), QStringLiteral("検索を中止しました。"));
    // Gives a late result time to arrive. The cancelled search must not select its match or sound
    // a cue after all.
    QTest::qWait(200);
    QCOMPARE(selection(), QString());
    QCOMPARE(cuesSince(*m_form, before), QString());
    QVERIFY(!progressShown());
}

// Typing while a replace-all runs wins: the matches found are of a text that
// has gone, and replacing them would damage the new one.
void FindReplaceTest::longReplaceAllGivesWayToTyping()
{
    // The typing below must come while the search is under way, hence no patience here either.
    // Nothing in between may wait for it to end.
    type(QStringLiteral("cat cat"));
    m_form->FindReplace1->setPatience(std::chrono::milliseconds::zero());
    m_form->ReplaceMenu->trigger();
    ReplaceDialog *dialog = m_form->FindReplace1->ReplaceDialog1;
    dialog->FindText->setText(QStringLiteral("cat"));
    dialog->ReplaceText->setText(QStringLiteral("dog"));
    dialog->ReplaceAllButton->click();
    QVERIFY(m_form->FindReplace1->isSearching());
    m_form->activateWindow();
    m_form->Memo1->setFocus();
    // Ctrl+Home only moves the caret. It is the "a " typed next that changes the text and shifts
    // both matches by two.
    QTest::keyClick(m_form->Memo1, Qt::Key_Home, Qt::ControlModifier);
    type(QStringLiteral("a "));
    QTRY_VERIFY(!m_form->FindReplace1->isSearching());
    // Neither "cat" is touched: the replacing is dropped as a whole, not done in part.
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("a cat cat"));
    QCOMPARE(statusText(), QStringLiteral("検索の間に文章が変わったため、検索を中止しました。"));

    // Left alone, it replaces.
    dialog->ReplaceAllButton->click();
    QTRY_VERIFY(!m_form->FindReplace1->isSearching());
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("a dog dog"));
    QCOMPARE(statusText(), QStringLiteral("2 個置換しました。"));
}

void FindReplaceTest::openingAFileDropsALongSearch()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("other.txt"));
    writeFile(path, "no match here");
    type(QStringLiteral("one two one"));
    // The typed text is marked unmodified, so it is not unsaved work when the file takes its
    // place.
    m_form->Memo1->document()->setModified(false);
    startLongFind(QStringLiteral("two"));
    QVERIFY(m_form->FindReplace1->isSearching());
    // Opens the file as if it had been dropped on the window. The search was for a "two" at 4, a
    // position that exists in the new text too, so its result must not be applied there.
    m_form->WMDropFiles(path);
    QTRY_VERIFY(!m_form->FindReplace1->isSearching());
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("no match here"));
    QCOMPARE(selection(), QString());
    QCOMPARE(statusText(), QStringLiteral("検索の間に文章が変わったため、検索を中止しました。"));
}

// The text in goTo has three lines, so 3 is the highest number accepted and 4 the first one past
// it. Full-width digits work here as in ParseLineNumber.
void FindReplaceTest::goTo_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("line"); // 0: refused
    QTest::newRow("first") << "1" << 1;
    QTest::newRow("last, full-width") << "３" << 3;
    QTest::newRow("after the last") << "4" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("not a number") << "x" << 0;
}

void FindReplaceTest::goTo()
{
    QFETCH(QString, typed);
    QFETCH(int, line);
    // A long first line wraps into rows; lines are still counted by their breaks.
    m_form->N5->trigger();
    m_form->Memo1->insertPlainText(QString(400, u'w') + u'\n' + QStringLiteral("second\nthird"));
    QTest::keyClick(m_form->Memo1, Qt::Key_Left);
    const int caretBefore = m_form->Memo1->textCursor().position();

    // Filled in by the timer's function while the dialog is open and checked after it has closed.
    QString refusal;
    bool stillOpen = false;
    // The dialog is modal, so the Ctrl+G below does not return until it closes. The timer has to
    // be set beforehand; it fires in the dialog's own event loop and works the dialog from there.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<GoToDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("行へ移動"));
        QCOMPARE(dialog->LineText->text(), QStringLiteral("3")); // the caret's line
        dialog->LineText->setText(typed);
        dialog->GoButton->click();
        // An accepted number closes the dialog, a refused one leaves it open with the error. It
        // then has to be cancelled here, or the test would hang in the key press.
        stillOpen = dialog->isVisible();
        refusal = dialog->ErrorText->text();
        if (stillOpen)
            dialog->CancelButton->click();
    });
    const CueCounts before = cueCounts(*m_form);
    QTest::keyClick(m_form->Memo1, Qt::Key_G, Qt::ControlModifier);
    if (line == 0) {
        QVERIFY(stillOpen);
        // The message names the range allowed for this text. After the cancel the caret is where
        // it was and nothing has been heard.
        QCOMPARE(refusal, QStringLiteral("行番号は 1 から 3 までの数で指定してください。"));
        QCOMPARE(m_form->Memo1->textCursor().position(), caretBefore);
        QCOMPARE(cuesSince(*m_form, before), QString());
        return;
    }
    QVERIFY(!stillOpen);
    const QTextCursor caret = m_form->Memo1->textCursor();
    // blockNumber() counts from 0 and the dialog from 1. A block is a paragraph, so the rows that
    // the 400 w's wrap into do not add to it.
    QCOMPARE(caret.blockNumber() + 1, line);
    QCOMPARE(caret.positionInBlock(), 0);
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "1"));
}

// These tests need a full widget application, with windows that can be shown and made active.
QTEST_MAIN(FindReplaceTest)
#include "tst_findreplace.moc"
