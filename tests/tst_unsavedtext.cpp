/*
 * Types into a real main window and checks what becomes of text that was never saved. The first
 * tests trigger a close, a new text, an open or a drop, then compare the question asked, the file,
 * the cues and the window with what a data row expects. The later ones follow the recovery copy
 * from its delayed write after typing to its offer by another window; destroying a window without
 * close() plays the part of a killed program. The state folder variable must be set before a
 * window is built, and the catchers of questions and errors must exist before the action that
 * raises them.
 */
#include "Application.h"
#include "WindowFixture.h"

#include <QTemporaryDir>

using namespace WindowFixture;

namespace {

using TestFiles::StateHome;

// Answers are given as the full button text, mnemonic included, so a changed label in the program
// has to be changed here too.
const QString SaveAnswer = QStringLiteral("保存する(&S)");
const QString DontSaveAnswer = QStringLiteral("保存しない(&N)");
const QString CancelAnswer = QStringLiteral("キャンセル");

} // namespace

// Unsaved text through the real main window: the question before it is
// discarded, and the recovery copy that is offered at the next start.
class UnsavedTextTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row as well as every plain test, so no row sees the files or recovery
    // copies of the one before.
    void init();
    void cleanup();

    void question_data();
    void question();
    void unmodifiedTextAsksNothing_data();
    void unmodifiedTextAsksNothing();
    void undoBackToSavedTextIsUnmodified();

    void offer_data();
    void offer();
    void restoredTextSavesWhereItCameFrom();
    void sessionEndWritesTheCopyAtOnce();
    void cleanCloseLeavesNothing();
    void discardedTextLeavesNoCopy_data();
    void discardedTextLeavesNoCopy();
    void unwritableStateFolderIsReportedOnce();

private:
    // The parameters are handed to FormCreate as the command line, so {m_memo} starts with that
    // document open. The caller owns the window: letting it go without close() skips the question
    // and leaves a copy already written in the folder.
    std::unique_ptr<TForm1> startWindow(const QStringList &parameters = {});
    // Runs the trigger; true when it went on (the window closed, or its text was replaced).
    void runTrigger(TForm1 &form, const QString &which);
    // The recovery copies in the state folder, or with their locks everything there.
    QStringList stateFiles(bool copiesOnly = true) const
    {
        // A folder that does not exist lists as empty, so "never written" and "written, then
        // removed" look the same. Tests about removal therefore wait for one copy to appear first.
        // Hidden files are listed too, so that a leftover whose name starts with a dot still
        // counts.
        return QDir(m_state + QStringLiteral("/clattern"))
            .entryList(copiesOnly ? QStringList{QStringLiteral("*.clattern-recovery")} : QStringList{},
                       QDir::Files | QDir::Hidden);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a path: init() does not create it, which lets one test put a plain file in its place.
    QString m_state;
    QString m_memo;  // a document that was opened
    QString m_other; // what Open and drops bring in
};

void UnsavedTextTest::init()
{
    // The assignment destroys the previous QTemporaryDir, which removes its folder with everything
    // the last row left there.
    m_dir = std::make_unique<QTemporaryDir>();
    m_state = m_dir->filePath(QStringLiteral("state"));
    qputenv(StateHome, QFile::encodeName(m_state));
    m_memo = m_dir->filePath(QStringLiteral("memo.txt"));
    m_other = m_dir->filePath(QStringLiteral("other.txt"));
    // Neither file ends in a line break, so the texts compared later are exactly these words.
    writeFile(m_memo, "saved before");
    writeFile(m_other, "other file");
}

void UnsavedTextTest::cleanup()
{
    qunsetenv(StateHome);
}

std::unique_ptr<TForm1> UnsavedTextTest::startWindow(const QStringList &parameters)
{
    auto form = std::make_unique<TForm1>();
    form->FormCreate(parameters);
    form->show();
    form->activateWindow();
    form->Memo1->setFocus();
    return form;
}

// Anything other than "close", "new" or "open" is taken as a drop, so a misspelt trigger name
// would run as one.
void UnsavedTextTest::runTrigger(TForm1 &form, const QString &which)
{
    if (which == u"close") {
        form.close();
    } else if (which == u"new") {
        form.FileNewMenu->trigger();
    } else if (which == u"open") {
        // The answer is prepared before the menu is triggered, because the dialog holds up
        // trigger() until it is closed.
        answerDialog(form.OpenDialog1, m_other);
        form.FileOpenMenu->trigger();
    } else {
        dropUrls({QUrl::fromLocalFile(m_other)}, form.Memo1->viewport());
        QTest::qWait(100); // the file opens once the drop is over
    }
}

void UnsavedTextTest::question_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("named");     // the text came from memo.txt
    QTest::addColumn<bool>("failing");   // memo.txt cannot be written
    QTest::addColumn<bool>("goesOn");    // the pending action happens
    QTest::addColumn<QByteArray>("memo"); // memo.txt afterwards
    QTest::addColumn<QString>("cues");

    for (const char *name : {"close", "new", "open", "drop"}) {
        const QString trigger = QString::fromLatin1(name);
        // Closing sounds cue 5 and bringing in another text cue 4; a successful save adds 6, hence
        // "56" and "46" below. Where the action is stopped, no cue is expected.
        const QString cue = trigger == u"close" ? QStringLiteral("5") : QStringLiteral("4");
        // Fills in the first column only. The caller must stream the other six in the order they
        // were added: answer, named, failing, goesOn, memo, cues.
        const auto row = [&](const char *answer) -> QTestData & {
            return QTest::addRow("%s, %s", name, answer) << trigger;
        };
        // Return and "typed" are added after "saved before", and the line break is written to the
        // file as CR LF.
        row("save") << SaveAnswer << true << false << true << QByteArray("saved before\r\ntyped")
                    << (trigger == u"close" ? QStringLiteral("56") : QStringLiteral("46"));
        // With no file name yet, saving has to ask for one. Cancelling that dialog must stop the
        // pending action as well, and memo.txt, which was never opened, keeps its text.
        row("save, dialog cancelled") << SaveAnswer << false << false << false << QByteArray("saved before")
                                      << QString();
        row("save fails") << SaveAnswer << true << true << false << QByteArray("<missing>") << QString();
        row("don't save") << DontSaveAnswer << true << false << true << QByteArray("saved before") << cue;
        row("cancel") << CancelAnswer << true << false << false << QByteArray("saved before") << QString();
        // A null answer closes the question without choosing a button and must have the same
        // result as Cancel.
        row("escape") << QString() << true << false << false << QByteArray("saved before") << QString();
    }
}

void UnsavedTextTest::question()
{
    QFETCH(QString, trigger);
    QFETCH(QString, answer);
    QFETCH(bool, named);
    QFETCH(bool, failing);
    QFETCH(bool, goesOn);
    QFETCH(QByteArray, memo);
    QFETCH(QString, cues);

    auto form = startWindow(named ? QStringList{m_memo} : QStringList{});
    // The caret starts at the top of a loaded file. Without this step the typing would land before
    // "saved before" and the expected bytes would not match.
    QTest::keyClick(form->Memo1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    QTest::keyClicks(form->Memo1, QStringLiteral("typed"));
    const QString title = form->windowTitle();
    const QString text = form->Memo1->toPlainText();
    if (failing) {
        // A folder where the file was: it cannot be replaced.
        QVERIFY(QFile::remove(m_memo));
        QVERIFY(QDir().mkdir(m_memo));
    }
    // A null file name cancels the save dialog. Named documents save straight to their file and
    // need no answer here.
    if (!named)
        answerDialog(form->SaveDialog1, QString());

    ErrorBoxes errors;
    Questions questions(answer);
    // Counted after the typing, so the sounds of the keys stay out of the comparison.
    const CueCounts before = cueCounts(*form);
    runTrigger(*form, trigger);
    // Retried because a drop is handled only after the drop event has returned.
    QTRY_COMPARE(questions.texts.size(), 1);
    // The name is shown without its ending: memo.txt is asked about as 「memo」, and a text without
    // a file as 「新規文章」.
    QCOMPARE(questions.texts.front(), QStringLiteral("「%1」への変更を保存しますか?")
                                          .arg(named ? QStringLiteral("memo") : QStringLiteral("新規文章")));
    QCOMPARE(questions.captions.front(), ApplicationTitle());
    // A file is read on another thread, so the new text may arrive after the trigger has returned.
    if (goesOn && trigger != u"close")
        QTRY_VERIFY(form->Memo1->toPlainText() != text);
    QTest::qWait(50);

    QCOMPARE(errors.texts.size(), failing ? 1 : 0);
    // In the failing rows a folder stands at this path, and readFile() is expected to give
    // "<missing>" for it.
    QCOMPARE(readFile(m_memo), memo);
    QCOMPARE(cuesSince(*form, before), expected(*form, cues));
    // An action that was stopped must leave no trace: the text, the title and the modified state
    // are as they were before the trigger.
    if (!goesOn) {
        QVERIFY(form->isVisible());
        QCOMPARE(form->Memo1->toPlainText(), text);
        QCOMPARE(form->windowTitle(), title);
        QVERIFY(form->Memo1->document()->isModified());
    } else if (trigger == u"close") {
        QVERIFY(!form->isVisible());
    } else {
        QCOMPARE(form->Memo1->toPlainText(), trigger == u"new" ? QString() : QStringLiteral("other file"));
        QVERIFY(!form->Memo1->document()->isModified());
    }
}

void UnsavedTextTest::unmodifiedTextAsksNothing_data()
{
    QTest::addColumn<QString>("trigger");
    for (const char *trigger : {"close", "new", "open", "drop"})
        QTest::newRow(trigger) << QString::fromLatin1(trigger);
}

void UnsavedTextTest::unmodifiedTextAsksNothing()
{
    QFETCH(QString, trigger);
    auto form = startWindow({m_memo});
    // Saved text is unmodified again, and so is text loaded from a file.
    QTest::keyClicks(form->Memo1, QStringLiteral("x"));
    form->FileSaveMenu->trigger();
    // Cancel is the telling answer here: if a question did appear, it would stop the action and
    // the checks below would fail too.
    Questions questions(CancelAnswer);
    runTrigger(*form, trigger);
    QTest::qWait(50);
    QCOMPARE(questions.texts, QStringList());
    if (trigger == u"close")
        QVERIFY(!form->isVisible());
    else
        QCOMPARE(form->Memo1->toPlainText(), trigger == u"new" ? QString() : QStringLiteral("other file"));
}

void UnsavedTextTest::undoBackToSavedTextIsUnmodified()
{
    auto form = startWindow({m_memo});
    QTest::keyClicks(form->Memo1, QStringLiteral("x"));
    QVERIFY(form->Memo1->document()->isModified());
    // Being unmodified depends on the way back to the saved state, not on whether anything was
    // ever typed: one Undo removes the "x" and clears the flag.
    form->Undo1->trigger();
    QVERIFY(!form->Memo1->document()->isModified());
    form->Undo1->trigger(); // the second Undo takes the first back
    QVERIFY(form->Memo1->document()->isModified());
    form->CutMenu->trigger(); // nothing selected: no change
    form->A1->trigger();
    form->DeleteMenu->trigger();
    QVERIFY(form->Memo1->document()->isModified());
}

void UnsavedTextTest::offer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("copyKept"); // the old copy stays for a later start
    QTest::newRow("restore") << QStringLiteral("復元する(&R)") << true << false;
    QTest::newRow("discard") << QStringLiteral("破棄する(&D)") << false << false;
    QTest::newRow("later") << QStringLiteral("あとで") << false << true;
    QTest::newRow("escape") << QString() << false << true;
}

void UnsavedTextTest::offer()
{
    QFETCH(QString, answer);
    QFETCH(bool, restored);
    QFETCH(bool, copyKept);

    // A copy left behind by a program that ended without saving.
    RecoveryCopy copy;
    copy.text = QStringLiteral("saved before\n途中まで");
    copy.documentName = m_dir->filePath(QStringLiteral("memo"));
    copy.documentEnding = QStringLiteral(".txt");
    copy.titleName = QStringLiteral("memo");
    copy.savedAt = QDateTime(QDate(2026, 12, 15), QTime(23, 59));
    const RecoveryFolder folder;
    QVERIFY(QDir().mkpath(folder.path()));
    // The file is written directly, with no window holding it, so it counts as an orphan that the
    // next offer can claim.
    const QString left = folder.newCopyPath();
    writeFile(left, EncodeRecoveryCopy(copy));

    // A command-line file opens first; the offer comes once the window shows.
    auto form = startWindow({m_other});
    Questions questions(answer);
    form->OfferRecovery();
    QCOMPARE(questions.texts, QStringList{QStringLiteral("前回保存されなかった文章があります(memo、2026/12/15 23:59)。復元しますか?")});
    // Restoring and discarding both remove the old file; putting the question off, by button or
    // Escape, must keep it.
    QCOMPARE(QFile::exists(left), copyKept);
    if (!restored) {
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("other file"));
        QVERIFY(!form->Memo1->document()->isModified());
        return;
    }
    QCOMPARE(form->Memo1->toPlainText(), copy.text);
    // The asterisk marks unsaved text: restored text is still not in its document, so it must ask
    // again before being discarded.
    QCOMPARE(form->windowTitle(), QStringLiteral("*memo -- Clattern !"));
    QCOMPARE(form->DocumentName, copy.documentName);
    QVERIFY(form->Memo1->document()->isModified());
    // The restored text is this program's copy now.
    QCOMPARE(stateFiles().size(), 1);
    // The one file counted above is not the old copy, which is gone, but a new one belonging to
    // the open window. While that window lives, nobody else may claim it as an orphan.
    QVERIFY(!folder.claimNewestOrphan());
}

void UnsavedTextTest::restoredTextSavesWhereItCameFrom()
{
    // A Shift-JIS file opened by bare name in its folder; the program ends unsaved.
    writeFile(m_memo, "\x93\xfa\x96\x7b"); // 日本
    const QString start = QDir::currentPath();
    {
        // This block is the first run of the program. Its window is destroyed at the closing brace
        // without close(), so the copy stays behind.
        auto form = startWindow();
        answerDialog(form->OpenDialog1, m_memo);
        form->FileOpenMenu->trigger();
        QCOMPARE(form->DocumentName, QStringLiteral("memo"));
        QTest::keyClick(form->Memo1, Qt::Key_End, Qt::ControlModifier);
        form->Memo1->insertPlainText(QStringLiteral("語"));
        // The copy is written some time after the last change, so the window must not go before it
        // exists.
        QTRY_COMPARE(stateFiles().size(), 1);
    }
    // Back to the folder the test started in, where the bare name "memo" would not lead to the
    // file. The save below succeeds only if the copy kept the full path.
    QDir::setCurrent(start);
    auto form = startWindow();
    Questions questions(QStringLiteral("復元する(&R)"));
    form->OfferRecovery();
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("日本語"));
    form->FileSaveMenu->trigger();
    // The encoding has to survive the recovery as well: 語 is added as the two Shift-JIS bytes 8C
    // EA after the four of 日本, where UTF-8 would give nine bytes in all.
    QCOMPARE(readFile(m_memo), QByteArray("\x93\xfa\x96\x7b\x8c\xea"));
    QTRY_COMPARE(stateFiles(), QStringList()); // saved: no copy left
}

void UnsavedTextTest::sessionEndWritesTheCopyAtOnce()
{
    auto form = startWindow();
    QTest::keyClicks(form->Memo1, QStringLiteral("before logout"));
    QCOMPARE(stateFiles(), QStringList()); // not yet due
    // No waiting follows, so the copy must be on disk by the time this call returns.
    form->SessionEnding();
    QCOMPARE(stateFiles().size(), 1);

    // The session then closes the window: no question, no cue, the copy stays.
    Questions questions(CancelAnswer);
    const CueCounts before = cueCounts(*form);
    // If the question were asked after all, Cancel would keep the window open and close() would
    // return false.
    QVERIFY(form->close());
    QCOMPARE(questions.texts, QStringList());
    QCOMPARE(cuesSince(*form, before), QString());
    // The window has to be gone before the claim, since a copy held by a living window is not an
    // orphan.
    form.reset();
    auto claimed = RecoveryFolder().claimNewestOrphan();
    QVERIFY(claimed);
    QCOMPARE(claimed->copy().text, QStringLiteral("before logout"));
}

void UnsavedTextTest::cleanCloseLeavesNothing()
{
    auto form = startWindow();
    QTest::keyClicks(form->Memo1, QStringLiteral("typed"));
    // Waits until there is a copy to remove; otherwise the empty folder at the end would prove
    // nothing.
    QTRY_COMPARE(stateFiles().size(), 1);
    Questions questions(DontSaveAnswer);
    QVERIFY(form->close());
    form.reset();
    // Here lock files count too: a clean close leaves the folder with no files whatever.
    QCOMPARE(stateFiles(false), QStringList());
}

void UnsavedTextTest::discardedTextLeavesNoCopy_data()
{
    QTest::addColumn<QString>("trigger");
    for (const char *trigger : {"new", "open", "drop"})
        QTest::newRow(trigger) << QString::fromLatin1(trigger);
}

// Text given up with 保存しない leaves no copy behind, even when the program is
// killed long after: the window goes without closing, as it would then.
void UnsavedTextTest::discardedTextLeavesNoCopy()
{
    QFETCH(QString, trigger);
    auto form = startWindow();
    QTest::keyClicks(form->Memo1, QStringLiteral("typed"));
    QTRY_COMPARE(stateFiles().size(), 1);
    Questions questions(DontSaveAnswer);
    runTrigger(*form, trigger);
    QTRY_COMPARE(questions.texts.size(), 1);
    QTRY_VERIFY(form->Memo1->toPlainText() != QStringLiteral("typed"));
    QTest::qWait(1500); // past the latest moment a copy would be taken
    QCOMPARE(stateFiles(), QStringList());
    form.reset();
    QVERIFY(!RecoveryFolder().claimNewestOrphan());
}

void UnsavedTextTest::unwritableStateFolderIsReportedOnce()
{
    // With a plain file at this path, the "clattern" folder below it cannot be created, so every
    // attempt to write a copy fails.
    writeFile(m_state, "a file where the state folder would be");
    auto form = startWindow();
    ErrorBoxes errors;
    QTest::keyClicks(form->Memo1, QStringLiteral("first"));
    QTRY_COMPARE(errors.texts.size(), 1);
    QVERIFY(errors.texts.front().contains(QDir::toNativeSeparators(m_state + QStringLiteral("/clattern"))));
    // A second change makes another copy due. Its failure must stay silent, and the typing must go
    // on undisturbed.
    QTest::keyClicks(form->Memo1, QStringLiteral(" second"));
    QTest::qWait(1500);
    QCOMPARE(errors.texts.size(), 1);
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("first second"));
}

QTEST_MAIN(UnsavedTextTest)
#include "tst_unsavedtext.moc"
