/*
 * Drives a real TForm1 window through key, mouse, menu, dialog, drop and start-up events and
 * checks the text, title, files, clipboard, settings and sound cues that result. For each test or
 * data row, init() builds a started window and an empty temporary folder, and cleanup() takes the
 * window down. Most tests snapshot the cue counts after their setup, act, and compare the
 * difference with a string of cue digits. Modal dialogs and message boxes are answered by helpers
 * or zero-delay timers that must be armed before the command is triggered, because the command
 * returns only once its dialog has closed. Tests share the process's current folder, clipboard,
 * environment and stored sound settings, so whatever init() does not reset a test has to put back
 * itself.
 */
#include "About.h"
#include "Application.h"
#include "FontFamilies.h"
#include "VolumeDialog.h"
#include "PackFiles.h"
#include "WindowFixture.h"
#include "settings/SoundSettings.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeView>

using namespace WindowFixture;

// The main window's behaviour, run with the null sound output and once more
// without any sound device: everything but the cues works the same.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these two around every test function, and for data-driven tests around every
    // row, so rows never see each other's window or text.
    void init();
    void cleanup();

    // A slot ending in _data only fills the table for the slot of the same name, which then runs
    // once per row.
    void keyCues_data();
    void keyCues();
    void autoRepeatPlaysEachTime();
    void inputMethodPlaysTypingCue();
    void mouseCues();
    void menus();
    void menuShortcutsWin_data();
    void menuShortcutsWin();
    void muteSilencesEverything();
    void volumeDialog();
    void soundSetsFromTheMenu();
    void lastSetGoneAtStartFallsBackQuietly();

    void newDiscardsText();
    void openSetsNameAndTitle_data();
    void openSetsNameAndTitle();
    void commandKeys_data();
    void commandKeys();
    void titleMark_data();
    void titleMark();
    void saveAsTargets_data();
    void saveAsTargets();
    void saveWithoutNameAsksForOne();
    void replacingAnotherFileIsAsked_data();
    void replacingAnotherFileIsAsked();
    void declinedReplaceCancelsThePendingAction();
    void cancelledDialogsChangeNothing();
    void failuresChangeNothing_data();
    void failuresChangeNothing();
    void dialogsRememberTheirOwnFile();
    void saveAsOffersTheNewDocumentsName();
    void fileDialogsShowWholeColumns();
    void dialogsBuiltOnFirstUse();
    void commandLineFile();
    void commandLineFailureStillStarts();
    void droppedFiles();
    void textDragStaysText();

    void editCommands_data();
    void editCommands();
    void twoUndosRestore_data();
    void twoUndosRestore();
    void wrapToggle();
    void helpShowsTheProgramsOwnGuide();
    void aboutBox();
    void aboutBoxBuiltOnFirstUse();
    void fonts();

private:
    // Sends real key clicks, so the typing cues sound and the text goes in at the caret, replacing
    // a selection. Take the cue snapshot after this call when the typing itself should not count.
    void type(const QString &text) { QTest::keyClicks(m_form->Memo1, text); }

    // The window under test. Tests may drop and rebuild it, as the one about a sound set that is
    // gone does, but it has to be non-null again by cleanup().
    std::unique_ptr<TForm1> m_form;
    // A fresh folder for each test. It outlives the window, and is deleted when the next init()
    // replaces it or the test object goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Taken once, when the test object is built and before any dialog has moved the current
    // folder. init() returns here, and several tests compare against it.
    QString m_startFolder = QDir::currentPath();
};

// Order matters here: folder, clipboard and settings come first, then the window is built,
// started, shown and made active. A failed activation wait fails the test before its body runs.
void MainWindowTest::init()
{
    // Opening and saving through the dialogs moves the current folder into m_dir. Leaving it first
    // means the old temporary folder is no longer in use when it is replaced below.
    QDir::setCurrent(m_startFolder);
    // The row "paste an empty clipboard" relies on this, as it is the one that puts nothing on the
    // clipboard itself.
    QGuiApplication::clipboard()->clear();
    // These must be stored before the window is built, since a new window takes them over at its
    // start. The chosen sound set is not reset here, so a test that changes it must end on the
    // standard one.
    SoundSettings settings; // every test starts with the sound on at full volume
    settings.setSoundOn(true);
    settings.setVolumePercent(100);
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = std::make_unique<TForm1>();
    // The argument is the list of command line parameters; an empty list starts on a new document.
    m_form->FormCreate({});
    m_form->show();
    m_form->activateWindow();
    // Menu shortcuts reach only the active window, so the Ctrl+key tests would do nothing without
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->Memo1->setFocus();
}

void MainWindowTest::cleanup()
{
    m_form->hide(); // no close: the closing hold is the start-up test's
    m_form.reset();
}

// The cue column lists the digits expected to sound: 0 for typed characters, 1 for moving the
// caret, 2 for Enter, 3 for deleting, and an empty string for silence.
void MainWindowTest::keyCues_data()
{
    // Column types must match the streamed values exactly, which is why the Qt enums are cast to
    // int in each row and back again in keyCues().
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("cues");
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    QTest::newRow("A") << int(Qt::Key_A) << none << "0";
    QTest::newRow("Shift+A") << int(Qt::Key_A) << shift << "0";
    QTest::newRow("Ctrl+A selects all, silently") << int(Qt::Key_A) << ctrl << "";
    // Adding Shift turns a silent Ctrl+A or Alt+A into a typing cue, and so does Ctrl together
    // with Alt. Only Ctrl or Alt on its own keeps A quiet.
    QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << (ctrl | shift) << "0";
    QTest::newRow("Alt+A") << int(Qt::Key_A) << alt << "";
    QTest::newRow("Alt+Shift+A") << int(Qt::Key_A) << (alt | shift) << "0";
    QTest::newRow("Ctrl+Alt+A") << int(Qt::Key_A) << (ctrl | alt) << "0";
    QTest::newRow("Ctrl+Shift+V is no shortcut") << int(Qt::Key_V) << (ctrl | shift) << "0";
    QTest::newRow("digit") << int(Qt::Key_5) << none << "0";
    QTest::newRow("keypad digit") << int(Qt::Key_5) << int(Qt::KeypadModifier) << "0";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "0";
    QTest::newRow("Space") << int(Qt::Key_Space) << none << "0";
    // Home and End move the caret too, yet stay silent, unlike the arrow and page keys below.
    QTest::newRow("Home") << int(Qt::Key_Home) << none << "";
    QTest::newRow("End") << int(Qt::Key_End) << none << "";
    QTest::newRow("Left") << int(Qt::Key_Left) << none << "1";
    QTest::newRow("Down") << int(Qt::Key_Down) << none << "1";
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << "1";
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << "1";
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << "2";
    // The text is empty, so there is nothing to delete: the cue follows the key and not its
    // effect.
    QTest::newRow("Backspace at the start") << int(Qt::Key_Backspace) << none << "3";
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "3";
    QTest::newRow("Esc") << int(Qt::Key_Escape) << none << "";
    QTest::newRow("F5") << int(Qt::Key_F5) << none << "";
    QTest::newRow("Insert") << int(Qt::Key_Insert) << none << "";
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << shift << "";
}

// Each row starts with an empty text area, and one press with its release must give exactly the
// listed cues. A cue played again on release would show up as a second digit.
void MainWindowTest::keyCues()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, cues);
    const CueCounts before = cueCounts(*m_form);
    QTest::keyPress(m_form->Memo1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyRelease(m_form->Memo1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // expected() takes the window as well as the digits, so the same row can serve the run with a
    // sound device and the run without one.
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, cues));
}

// Builds the key events by hand because the test needs to set the auto-repeat flag: the first
// press of each key is a real one, the next two are repeats.
void MainWindowTest::autoRepeatPlaysEachTime()
{
    const CueCounts before = cueCounts(*m_form);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), /*autorep*/ i > 0);
        QApplication::sendEvent(m_form->Memo1, &left);
        QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"), i > 0);
        QApplication::sendEvent(m_form->Memo1, &x);
    }
    // The keys alternate Left, x, Left, x, Left, x, yet the digits come grouped as 000111. The
    // comparison goes by how often each cue played, not by the order.
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "000111"));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("xxx")); // the text area still acts on each key
}

// Five input method events give four cues: two for the growing composition, one for the caret
// moving inside it, and one for the commit. The last event changes nothing and must stay silent.
void MainWindowTest::inputMethodPlaysTypingCue()
{
    const CueCounts before = cueCounts(*m_form);
    QInputMethodEvent compose(QStringLiteral("に"), {});
    QApplication::sendEvent(m_form->Memo1, &compose);
    QInputMethodEvent composeMore(QStringLiteral("にほ"), {});
    QApplication::sendEvent(m_form->Memo1, &composeMore);
    // The cursor moves inside the composition: the input method took Left.
    QInputMethodEvent cursorLeft(QStringLiteral("にほ"), {{QInputMethodEvent::Cursor, 1, 1, {}}});
    // The composed text is the same as before and only the cursor attribute differs, so comparing
    // the text alone would miss this key.
    QApplication::sendEvent(m_form->Memo1, &cursorLeft);
    // A commit carries an empty composition plus the final string, so it ends the composition and
    // inserts 日本 in one event.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(m_form->Memo1, &commit);
    QInputMethodEvent nothingNew; // an empty composition stays empty: no key was taken
    QApplication::sendEvent(m_form->Memo1, &nothingNew);
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "0000"));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("日本"));
}

// A left press plays cue 1 and the middle and right buttons play nothing. The hard part is the
// double click, which reaches the window in two different event sequences that must sound alike.
void MainWindowTest::mouseCues()
{
    // Mouse events for a scroll area arrive at its viewport, so they are sent there and not to
    // Memo1.
    QWidget *viewport = m_form->Memo1->viewport();
    CueCounts before = cueCounts(*m_form);
    QTest::mouseClick(viewport, Qt::LeftButton);
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "1"));

    before = cueCounts(*m_form);
    QTest::mouseClick(viewport, Qt::MiddleButton);
    QCOMPARE(cuesSince(*m_form, before), QString());

    // Double and triple clicks, as X11 delivers them (the second press only as a
    // double click) and as QTest does (a press, then the double click).
    const QPoint at(10, 10);
    using Clicks = QList<QEvent::Type>;
    // A double click event counts as a press of its own when a release came before it, but not
    // when it directly follows a press.
    const QEvent::Type press = QEvent::MouseButtonPress, release = QEvent::MouseButtonRelease,
                       twice = QEvent::MouseButtonDblClick;
    // Traced: press, release, double click, release is two presses and gives 11. Press, release,
    // press, double click, release has three press-like events, but the last two are one physical
    // press, so it is 11 again. A further press and release adds the third 1.
    const QList<std::pair<Clicks, const char *>> clicks = {
        {{press, release, twice, release}, "11"},
        {{press, release, twice, release, press, release}, "111"},
        {{press, release, press, twice, release}, "11"},
        {{press, release, press, twice, release, press, release}, "111"},
    };
    for (const auto &[events, cues] : clicks) {
        before = cueCounts(*m_form);
        for (QEvent::Type type : events) {
            // The buttons argument is the state after the event, so a release reports none held
            // while the other two report the left one.
            const Qt::MouseButtons held = type == release ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
        QCOMPARE(cuesSince(*m_form, before), expected(*m_form, cues));
    }

    // The right button opens our context menu at the pointer, silently.
    before = cueCounts(*m_form);
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    // QTest::mouseClick() sends just press and release. The context menu event, which normally
    // comes from the platform, has to follow by hand.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menuEvent);
    QTRY_VERIFY(m_form->PopupMenu1->isVisible());
    // Closed before the check, since an open popup would go on taking the input and would still be
    // up in cleanup().
    m_form->PopupMenu1->close();
    QCOMPARE(cuesSince(*m_form, before), QString());
}

// Flattens the menus into lines of text and compares them with a full list, so an added, renamed,
// reordered or disabled item fails the test and shows the first line that differs.
void MainWindowTest::menus()
{
    // One line per item: object name, text, shortcut if any, the check mark if checkable, and
    // "(off)" when disabled or hidden. The checked zoom item, for example, becomes "ZoomInMenu
    // 拡大(&I) Ctrl++". An item without an object name starts with a blank.
    const auto describe = [](const QList<QAction *> &items) {
        QStringList lines;
        for (const QAction *item : items) {
            QString line = item->objectName() + u' ' + (item->isSeparator() ? QStringLiteral("-") : item->text());
            if (!item->shortcut().isEmpty())
                line += u' ' + item->shortcut().toString(QKeySequence::NativeText);
            if (item->isCheckable())
                line += item->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
            if (!item->isEnabled() || !item->isVisible())
                line += QStringLiteral(" (off)");
            lines << line;
        }
        return lines;
    };
    // Each menu's own title comes first, then its items. Submenus show only as their title here;
    // the zoom submenu is described on its own further down.
    QStringList bar;
    for (QAction *menu : m_form->MainMenu1->actions())
        bar << menu->menu()->objectName() + u' ' + menu->text() << describe(menu->menu()->actions());
    // No line ends in "(off)": even on an empty, unchanged document every command stays enabled,
    // Undo and Paste included.
    const QStringList expectedBar = {
        "FileF1 ﾌｧｲﾙ(&F)",         "FileNewMenu 新規作成(&N) Ctrl+N",   "FileOpenMenu 文章を開く(&O) Ctrl+O",
        "FileSaveMenu 上書き保存(&S) Ctrl+S", "FileSaveMenuAs 名前を付けて保存(&A) Ctrl+Shift+S", "N10 -",
        " 最近使ったファイル(&R)",     "N1 -",
        "EndMenu 終了(&X)",          "EditMenu 編集(&E)",         "Undo1 元に戻す(&U) Ctrl+Z",
        "N2 -",                      "CutMenu 切り取り(&T) Ctrl+X", "CopyMenu ｺﾋﾟｰ(&C) Ctrl+C",
        "PasteMenu 貼り付け(&P) Ctrl+V", "DeleteMenu 削除(&D) Ctrl+Del", "N3 -",
        "FindMenu 検索(&F)... Ctrl+F", "FindNextMenu 次を検索(&N) F3", "FindPreviousMenu 前を検索(&V) Shift+F3",
        "ReplaceMenu 置換(&R)... Ctrl+H", "GoToMenu 行へ移動(&G)... Ctrl+G", "N9 -",
        "A1 すべて選択(&A) Ctrl+A",         "N4 -",                      "N5 右端で折り返す(&W) [ ]",
        "ViewMenu 表示(&V)",          "StatusBarMenu ステータス バー(&S) [x]", "FontMenu フォント(&F)...",
        " ズーム(&Z)",
        "SoundMenu サウンド(&S)",     "SoundOnMenu 音を鳴らす(&P) [x]", "VolumeMenu 音量(&V)...",
        "N12 -",                     " 音の種類(&K)",               "PackAddMenu パックを追加(&A)...",
        "SoundFolderMenu サウンド フォルダを開く",
        "Help1 ﾍﾙﾌﾟ(&H)",           "H1 ヘルプの表示(&H)",         "N6 -",
        "About1 バージョン情報(&A)",
    };
    QCOMPARE(bar, expectedBar);
    // The lists are wrapped in parentheses because the preprocessor splits macro arguments at
    // commas, and braces alone do not protect them.
    QCOMPARE(describe(m_form->ZoomMenu->actions()),
             QStringList({"ZoomInMenu 拡大(&I) Ctrl++", "ZoomOutMenu 縮小(&O) Ctrl+-", "ZoomResetMenu 100 % に戻す(&R) Ctrl+0"}));
    // The popup repeats the editing commands under their own object names and without shortcuts,
    // so each Ctrl+key belongs to a single action, the one in the menu bar.
    const QStringList expectedPopup = {
        "Undo2 元に戻す(&U)", "N7 -",      "Cut1 切り取り(&T)", "Copy1 ｺﾋﾟｰ(&C)",
        "Paste1 貼り付け(&P)", "Delete1 削除(&D)", "N8 -",      "SelectAll1 すべて選択(&A)",
    };
    QCOMPARE(describe(m_form->PopupMenu1->actions()), expectedPopup);
}

// Each row gives the text, the clipboard and the cues after one Ctrl+key. Pasting twice, by the
// menu and by the text area itself, would show as "one XX" or a second 0.
void MainWindowTest::menuShortcutsWin_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<QString>("cues");
    // Text "one two" with "two" selected and "X" on the clipboard.
    QTest::newRow("Ctrl+V pastes once") << int(Qt::Key_V) << "one X" << "X" << "0";
    QTest::newRow("Ctrl+C copies silently") << int(Qt::Key_C) << "one two" << "two" << "";
    QTest::newRow("Ctrl+X cuts") << int(Qt::Key_X) << "one " << "two" << "3";
    QTest::newRow("Ctrl+Del deletes the selection only") << int(Qt::Key_Delete) << "one " << "X" << "3";
    // The seven typed characters are a single undo step, so one Ctrl+Z empties the text and does
    // not just remove the last letter.
    QTest::newRow("Ctrl+Z undoes silently") << int(Qt::Key_Z) << "" << "X" << "";
}

void MainWindowTest::menuShortcutsWin()
{
    QFETCH(int, key);
    QFETCH(QString, textAfter);
    QFETCH(QString, clipboardAfter);
    QFETCH(QString, cues);
    type(QStringLiteral("one two"));
    // Selects back by one word, from the end of "one two" to the start of "two", and the next
    // check makes sure of it before the row's key is sent.
    QTest::keyClick(m_form->Memo1, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(m_form->Memo1->textCursor().selectedText(), QStringLiteral("two"));
    // Set after the selection is made, so the text on the clipboard is X whatever the setup did.
    QGuiApplication::clipboard()->setText(QStringLiteral("X"));

    // Taken last, so that the typing and the selecting above do not count.
    const CueCounts before = cueCounts(*m_form);
    QTest::keyClick(m_form->Memo1, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(m_form->Memo1->toPlainText(), textAfter);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, cues));
}

// Muted, nothing plays: keys, commands, the start and the close, which holds nothing.
// The choice is kept for the next start.
void MainWindowTest::muteSilencesEverything()
{
    // Triggering the checked item clears its check, just as a click in the menu would.
    m_form->SoundOnMenu->trigger();
    QVERIFY(!m_form->SoundOnMenu->isChecked());
    // Without a sound device there is no output to pause, so this holds only when sound is ready.
    if (m_form->SoundReady())
        QVERIFY(m_form->DXSound1.isPaused());
    const CueCounts before = cueCounts(*m_form);
    type(QStringLiteral("ab"));
    QTest::keyClick(m_form->Memo1, Qt::Key_Return);
    // Answers the question about unsaved text for as long as it lives, by pressing the button with
    // this label. It must exist before New is triggered, or the question would wait for a user.
    Questions discard(QStringLiteral("保存しない(&N)"));
    m_form->FileNewMenu->trigger();
    // The spy is connected before FormClose() and read directly after it, with no event loop in
    // between, so a count of 1 proves that the close was not delayed.
    QSignalSpy closed(m_form.get(), &TForm1::closed);
    m_form->FormClose();
    QCOMPARE(closed.count(), 1); // a muted close holds nothing
    QCOMPARE(cuesSince(*m_form, before), QString());

    // A second window started from the stored settings shows that the choice was kept, and its
    // untouched counts show that even the start cue stayed away.
    TForm1 next;
    next.FormCreate({});
    QVERIFY(!next.SoundOnMenu->isChecked());
    QCOMPARE(cueCounts(next), CueCounts{});

    m_form->SoundOnMenu->trigger();
    QVERIFY(SoundSettings().soundOn());
    type(QStringLiteral("c"));
    // Still measured from the first snapshot: the one cue is the "c" typed after the sound came
    // back, so nothing muted was queued and switching the sound on makes no cue.
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, QStringLiteral("0")));
}

// The volume is the mix's gain: each move is heard, キャンセル goes back,
// OK keeps it for the next start.
void MainWindowTest::volumeDialog()
{
    // With no sound ready both helpers yield -1, so the gain checks compare equal and the rest of
    // the test still runs in that configuration.
    const auto listenerGain = [this] { return m_form->SoundReady() ? m_form->DXSound1.mixer().volume() : -1.0f; };
    const auto whenGain = [this](float gain) { return m_form->SoundReady() ? gain : -1.0f; };
    // Arms a timer, then opens the dialog. The timer fires inside the dialog's own event loop,
    // moves the slider, runs the given check and presses OK or キャンセル. When this returns, the
    // dialog has closed and its result can be read.
    const auto answer = [this](int percent, bool keep, const std::function<void(VolumeDialog *)> &check) {
        QTimer::singleShot(0, m_form.get(), [=, this] {
            VolumeDialog *dialog = nullptr;
            // The dialog does not exist yet when the timer is set, so the search is repeated until
            // a visible one turns up, and the assignment keeps the pointer found last.
            QTRY_VERIFY((dialog = m_form->findChild<VolumeDialog *>()) && dialog->isVisible());
            dialog->VolumeSlider->setValue(percent);
            check(dialog);
            (keep ? dialog->OKButton : dialog->CancelButton)->click();
        });
        m_form->VolumeMenu->trigger();
    };

    CueCounts before = cueCounts(*m_form);
    // Moving to 40 is heard at once, as a gain of 40 / 100 = 0.4 and one cue, while the dialog is
    // still open.
    answer(40, false, [&](VolumeDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("音量"));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->VolumeText->text(), QStringLiteral("40 %"));
        QCOMPARE(dialog->CancelButton->text(), QStringLiteral("キャンセル"));
        QCOMPARE(listenerGain(), whenGain(0.4f));
        QCOMPARE(cuesSince(*m_form, before), expected(*m_form, QStringLiteral("0")));
    });
    // Cancelling brings the gain back to 1.0, and the stored 100 was never overwritten.
    QCOMPARE(listenerGain(), whenGain(1.0f));
    QCOMPARE(SoundSettings().volumePercent(), 100);

    answer(25, true, [](VolumeDialog *) {});
    QCOMPARE(listenerGain(), whenGain(0.25f));
    QCOMPARE(SoundSettings().volumePercent(), 25);
    answer(60, false, [](VolumeDialog *dialog) { QCOMPARE(dialog->VolumeText->text(), QStringLiteral("60 %")); });
    // After 25 was kept, cancelling at 60 must return to 0.25, the volume in force when the dialog
    // opened, and not to full volume.
    QCOMPARE(listenerGain(), whenGain(0.25f));
}

// A pack of the user's, made here, chosen from サウンド → 音の種類: keys play
// it, Open keeps Clattern's cue, a broken pack leaves it playing.
void MainWindowTest::soundSetsFromTheMenu()
{
    // The packs go into the folder that the window itself searches, not into m_dir, so they are
    // not deleted with the temporary folder.
    const QString userFolder = m_form->SoundSetList.userFolder();
    const QString pack = QDir(userFolder).filePath(QStringLiteral("b pack"));
    QVERIFY(PackFiles::write(pack + QStringLiteral("/config.json"), R"({"config_version": "2", "name": "テスト & パック",
        "author": "t", "audio_file": "s.wav", "definitions": {"KeyA": {"timing": [[0, 10], [10, 20]]}}})"));
    QVERIFY(PackFiles::write(pack + QStringLiteral("/s.wav"), PackFiles::testWave(1, 960)));
    const QString broken = QDir(userFolder).filePath(QStringLiteral("a broken"));
    // The comma before the last brace makes this invalid JSON. The name inside it therefore cannot
    // be read, and the menu has to fall back on the folder name.
    QVERIFY(PackFiles::write(broken + QStringLiteral("/config.json"), R"({"name": "壊れたパック", "defines": {},})"));

    // Emits the signal that opening the menu would emit, so the packs written after the window was
    // built are listed. The checked item gets a ✓ in front.
    const auto menuItems = [this] {
        emit m_form->SoundSetMenu->aboutToShow();
        QStringList items;
        for (const QAction *item : m_form->SoundSetMenu->actions())
            items << (item->isChecked() ? QStringLiteral("✓") : QString()) + item->text();
        return items;
    };
    // Rows are positions in the list checked next: 0 for the standard set, 1 for the broken pack,
    // 2 for the good one. The ampersand in that pack's name is doubled in its item, since a single
    // one would mark a shortcut letter.
    const auto choose = [this](int row) { m_form->SoundSetMenu->actions().at(row)->trigger(); };
    // A pack whose config.json cannot be read goes by its folder's name.
    QCOMPARE(menuItems(), (QStringList{"✓Clattern（標準）", "a broken", "テスト && パック"}));

    choose(2);
    // The id may change only after the menu command has returned, so it is waited for. It consists
    // of "user/" and the folder name, not the name in config.json.
    QTRY_COMPARE(m_form->SoundSetId, QStringLiteral("user/b pack"));
    QCOMPARE(SoundSettings().soundSet(), QStringLiteral("user/b pack"));
    QCOMPARE(menuItems(), (QStringList{"Clattern（標準）", "a broken", "✓テスト && パック"}));
    const CueCounts before = cueCounts(*m_form);
    // Sounds from a pack have a counter of their own, so the built-in cue counts do not rise for
    // them.
    const int setPlays = m_form->DXWaveList1.setSoundPlayCount();
    type(QStringLiteral("ab "));
    QTest::keyClick(m_form->Memo1, Qt::Key_Return);
    m_form->CutMenuClick(); // a command: Clattern's own cue
    // Three typed characters and Enter go to the pack, making 4 plays there. Only the cut command
    // remains for the built-in cues, as a single 3.
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "3"));
    QCOMPARE(m_form->DXWaveList1.setSoundPlayCount() - setPlays, m_form->SoundReady() ? 4 : 0);

    {
        ErrorBoxes boxes;
        choose(1);
        // One box in all, naming the pack and the kind of error. The two checks after this block
        // show that the good pack stays chosen and stored.
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("a broken")) && boxes.texts[0].contains(QStringLiteral("JSON")),
                 qPrintable(boxes.texts[0]));
    }
    QCOMPARE(m_form->SoundSetId, QStringLiteral("user/b pack"));
    QCOMPARE(SoundSettings().soundSet(), QStringLiteral("user/b pack"));

    // The standard set has an empty id. Choosing it also clears the stored set, which init()
    // leaves alone, so the tests that follow start with the built-in cues.
    choose(0);
    QCOMPARE(m_form->SoundSetId, QString());
    QCOMPARE(SoundSettings().soundSet(), QString());
    const CueCounts again = cueCounts(*m_form);
    type(QStringLiteral("a"));
    QCOMPARE(cuesSince(*m_form, again), expected(*m_form, "0"));
    // Removed by hand so that later runs find the same three menu rows.
    QDir(pack).removeRecursively();
    QDir(broken).removeRecursively();
}

// A stored set whose pack no longer exists is reported in the status bar only; the window starts
// with the standard set and forgets the old choice.
void MainWindowTest::lastSetGoneAtStartFallsBackQuietly()
{
    // The window from init() has already started, so it is replaced by one that starts after the
    // setting was changed.
    m_form.reset();
    SoundSettings().setSoundSet(QStringLiteral("user/gone"));
    // Closes any error box by itself, so an unwanted one makes the check on the texts fail where
    // it would otherwise block the run.
    MessageBoxes boxes(QMessageBox::Critical, [](QMessageBox *box) { box->accept(); });
    m_form = std::make_unique<TForm1>();
    m_form->FormCreate({});
    m_form->show();
    QTRY_VERIFY(m_form->statusBar()->currentMessage().contains(QStringLiteral("gone")));
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(m_form->SoundSetId, QString());
    QCOMPARE(SoundSettings().soundSet(), QString());
}

// Name and title are set by hand to stand for an opened file. New has to clear both along with the
// text, and plays the document cue 4 once.
void MainWindowTest::newDiscardsText()
{
    type(QStringLiteral("unsaved"));
    Questions discard(QStringLiteral("保存しない(&N)"));
    m_form->DocumentName = QStringLiteral("memo");
    m_form->setWindowTitle(QStringLiteral("memo -- Clattern !"));
    const CueCounts before = cueCounts(*m_form);
    m_form->FileNewMenu->trigger();
    QCOMPARE(m_form->Memo1->toPlainText(), QString());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("新規文章 -- Clattern !"));
    QCOMPARE(m_form->DocumentName, QString());
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "4"));
}

// Only the endings .txt and .TXT are dropped from the title and the document name; notes.log keeps
// its own.
void MainWindowTest::openSetsNameAndTitle_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("documentName");
    QTest::newRow("memo.txt") << "memo.txt" << "memo -- Clattern !" << "memo";
    QTest::newRow("MEMO.TXT") << "MEMO.TXT" << "MEMO -- Clattern !" << "MEMO";
    QTest::newRow("notes.log") << "notes.log" << "notes.log -- Clattern !" << "notes.log";
}

void MainWindowTest::openSetsNameAndTitle()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, documentName);
    const QString path = m_dir->filePath(file);
    // Mixes LF and a lone CR on purpose: on opening both count as line breaks, so the text has
    // three lines.
    writeFile(path, "line one\nline two\rthree");
    type(QStringLiteral("unsaved"));
    Questions discard(QStringLiteral("保存しない(&N)"));

    CueCounts before = cueCounts(*m_form);
    // Prepares the answer for the dialog that the next line opens; the order cannot be swapped.
    answerDialog(m_form->OpenDialog1, path);
    m_form->FileOpenMenu->trigger();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("line one\nline two\nthree"));
    QCOMPARE(m_form->windowTitle(), title);
    QCOMPARE(m_form->DocumentName, documentName);
    // Opening through the dialog moves the current folder to the file's, which is why the document
    // name can stay a bare "memo".
    QCOMPARE(QDir::currentPath(), m_dir->path());
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "4"));

    // Save writes the file itself, whatever its ending, with CR LF line breaks.
    before = cueCounts(*m_form);
    m_form->FileSaveMenu->trigger();
    QCOMPARE(readFile(path), QByteArray("line one\r\nline two\r\nthree"));
    // Exactly one file remains, so Save wrote back to MEMO.TXT or notes.log itself and did not
    // create a second file beside it with another ending.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{file});
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "6"));
}

// Each row says what the window and memo.md look like after one command key. Only saving changes
// memo.md; opening and New discard the typed text and leave "old" on disk.
void MainWindowTest::commandKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("openChoice"); // the file chosen in the Open dialog, if it shows
    QTest::addColumn<QString>("saveChoice"); // the file chosen in the Save dialog, if it shows
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Streamed as QByteArray in every row, because a plain string literal would be stored as a
    // QString and not match this column.
    QTest::addColumn<QByteArray>("memoFile"); // memo.md afterwards
    QTest::addColumn<QString>("cues");
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    // memo.md, holding "old", is open with "typed " typed into it; other.txt holds "other".
    QTest::newRow("Ctrl+S saves") << int(Qt::Key_S) << ctrl << "" << "" << "memo.md -- Clattern !" << "typed old"
                                  << QByteArray("typed old") << "6";
    QTest::newRow("Ctrl+Shift+S saves as") << int(Qt::Key_S) << (ctrl | shift) << "" << "saved.txt"
                                           << "saved -- Clattern !" << "typed old" << QByteArray("old") << "6";
    QTest::newRow("Ctrl+O opens") << int(Qt::Key_O) << ctrl << "other.txt" << "" << "other -- Clattern !" << "other"
                                  << QByteArray("old") << "4";
    QTest::newRow("Ctrl+N starts anew") << int(Qt::Key_N) << ctrl << "" << "" << "新規文章 -- Clattern !" << ""
                                        << QByteArray("old") << "4";
}

// A Ctrl+key that is a command runs it with its own cue, never the typing cue.
void MainWindowTest::commandKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, openChoice);
    QFETCH(QString, saveChoice);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QByteArray, memoFile);
    QFETCH(QString, cues);
    const QString memo = m_dir->filePath(QStringLiteral("memo.md"));
    writeFile(memo, "old");
    writeFile(m_dir->filePath(QStringLiteral("other.txt")), "other");
    openThroughDialog(*m_form, memo);
    m_form->activateWindow(); // shortcuts go to the active window
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    type(QStringLiteral("typed "));
    Questions discard(QStringLiteral("保存しない(&N)"));
    // An answer is armed only for the dialog that the row expects to appear.
    if (!openChoice.isEmpty())
        answerDialog(m_form->OpenDialog1, m_dir->filePath(openChoice));
    if (!saveChoice.isEmpty())
        answerDialog(m_form->SaveDialog1, m_dir->filePath(saveChoice));

    // Opening memo.md and typing have already played cues, so counting starts just before the key.
    const CueCounts before = cueCounts(*m_form);
    QTest::keyClick(m_form->Memo1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_form->windowTitle(), title);
    QCOMPARE(m_form->Memo1->toPlainText(), text);
    QCOMPARE(readFile(memo), memoFile);
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, cues));
}

// The two lists run in parallel: titles[i] is the title after steps[i], with * marking unsaved
// changes.
void MainWindowTest::titleMark_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("titles"); // after each step, without " -- Clattern !"
    // The window starts on a new document; "open" opens memo.txt, "save" of a
    // new document names it "named".
    QTest::newRow("typing marks, saving clears") << QStringList{"open", "type", "save"}
                                                 << QStringList{"memo", "*memo", "memo"};
    // A second Undo takes back the first, so the text differs from the saved file again and the
    // mark returns.
    QTest::newRow("undo back to the saved text clears") << QStringList{"open", "type", "undo", "undo"}
                                                        << QStringList{"memo", "*memo", "memo", "*memo"};
    // Saving moves the point that counts as unchanged: undoing past it marks the document although
    // the text is what was first opened.
    QTest::newRow("undo after a save marks again") << QStringList{"open", "type", "save", "undo"}
                                                   << QStringList{"memo", "*memo", "memo", "*memo"};
    QTest::newRow("open and new clear") << QStringList{"type", "open", "type", "new"}
                                        << QStringList{"*新規文章", "memo", "*memo", "新規文章"};
    QTest::newRow("save of a new document") << QStringList{"type", "save"} << QStringList{"*新規文章", "named"};
}

void MainWindowTest::titleMark()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, titles);
    writeFile(m_dir->filePath(QStringLiteral("memo.txt")), "saved");
    Questions discard(QStringLiteral("保存しない(&N)"));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        if (step == u"open") {
            openThroughDialog(*m_form, m_dir->filePath(QStringLiteral("memo.txt")));
        } else if (step == u"type") {
            type(QStringLiteral("x"));
        } else if (step == u"save") {
            // Armed for every save, though only a document without a name shows the dialog. In the
            // rows that open memo.txt the title stays "memo", so the name prepared here was not
            // taken.
            answerDialog(m_form->SaveDialog1, m_dir->filePath(QStringLiteral("named")));
            m_form->FileSaveMenu->trigger();
        } else if (step == u"undo") {
            m_form->Undo1->trigger();
        } else if (step == u"new") {
            m_form->FileNewMenu->trigger();
        }
        QCOMPARE(m_form->windowTitle(), titles[i] + QStringLiteral(" -- Clattern !"));
    }
}

// The ending test is case-sensitive and knows two spellings. memo.Txt matches neither, so .TXT is
// added and the title keeps the .Txt.
void MainWindowTest::saveAsTargets_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("title");
    QTest::newRow("no ending") << "memo" << "memo.TXT" << "memo -- Clattern !";
    QTest::newRow(".txt") << "memo.txt" << "memo.txt" << "memo -- Clattern !";
    QTest::newRow(".TXT") << "memo.TXT" << "memo.TXT" << "memo -- Clattern !";
    QTest::newRow(".Txt is no ending") << "memo.Txt" << "memo.Txt.TXT" << "memo.Txt -- Clattern !";
}

void MainWindowTest::saveAsTargets()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, title);
    // The target exists beforehand, so every row also goes through the replace question, and the
    // old contents must vanish completely.
    writeFile(m_dir->filePath(written), "old contents that Save As replaces");
    type(QStringLiteral("first"));
    Questions replace(QStringLiteral("置き換える(&R)"), QMessageBox::Warning);

    CueCounts before = cueCounts(*m_form);
    answerDialog(m_form->SaveDialog1, m_dir->filePath(chosen));
    m_form->FileSaveMenuAs->trigger();
    QCOMPARE(readFile(m_dir->filePath(written)), QByteArray("first"));
    QCOMPARE(m_form->windowTitle(), title);
    QCOMPARE(QDir::currentPath(), m_dir->path());
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "6"));

    // A later Save writes the same file through the bare name and the current folder.
    type(QStringLiteral(" second"));
    m_form->FileSaveMenu->trigger();
    QCOMPARE(readFile(m_dir->filePath(written)), QByteArray("first second"));
    // Two saves, one file: the second went to the same place as the first and left no copy under
    // another ending.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{written});
}

// Save on a new document turns into Save As: the dialog opens, the ending is added to the file,
// and the document name stays without it.
void MainWindowTest::saveWithoutNameAsksForOne()
{
    type(QStringLiteral("text"));
    answerDialog(m_form->SaveDialog1, m_dir->filePath(QStringLiteral("named")));
    m_form->FileSaveMenu->trigger();
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("named.TXT"))), QByteArray("text"));
    QCOMPARE(m_form->DocumentName, QStringLiteral("named"));
}

// Where no question is expected the row still answers キャンセル, so a question that came up anyway
// would stop the write and fail the row twice over.
void MainWindowTest::replacingAnotherFileIsAsked_data()
{
    QTest::addColumn<QString>("opened"); // the document's file, or "" for a new document
    QTest::addColumn<QString>("chosen"); // the name given to Save As, or "" for 上書き保存
    QTest::addColumn<QString>("target"); // the file that is written
    QTest::addColumn<QString>("answer"); // to the question, if it comes; "" for Escape
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("written");
    const QString replace = QStringLiteral("置き換える(&R)"), cancel = QStringLiteral("キャンセル");
    // In the folder: memo.txt, memo.md, memo.md.TXT and other.TXT.
    QTest::newRow("Save As onto nothing") << "" << "new" << "new.TXT" << cancel << false << true;
    QTest::newRow("Save As onto its own file") << "memo.txt" << "memo.txt" << "memo.txt" << cancel << false << true;
    QTest::newRow("Save As onto another file, 置き換える") << "memo.txt" << "other" << "other.TXT" << replace << true << true;
    QTest::newRow("Save As onto another file, キャンセル") << "memo.txt" << "other" << "other.TXT" << cancel << true << false;
    QTest::newRow("Save As onto another file, Escape") << "" << "other.TXT" << "other.TXT" << "" << true << false;
    // Save As adds .TXT to any name without that ending, so choosing memo.md again means a
    // different file that already exists. Plain Save, in the next row, writes memo.md itself.
    QTest::newRow("Save As of memo.md as itself writes memo.md.TXT") << "memo.md" << "memo.md" << "memo.md.TXT" << cancel
                                                                   << true << false;
    QTest::newRow("上書き保存 of memo.md writes memo.md") << "memo.md" << "" << "memo.md" << cancel << false << true;
}

// A file that is not the document's own is replaced only when the user says so;
// the question names the file really written, after ".TXT" is added.
void MainWindowTest::replacingAnotherFileIsAsked()
{
    QFETCH(QString, opened);
    QFETCH(QString, chosen);
    QFETCH(QString, target);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, written);
    // Each file holds its own name, as in "was memo.txt", so a write to the wrong one can be told
    // from its contents.
    for (const char *name : {"memo.txt", "memo.md", "memo.md.TXT", "other.TXT"})
        writeFile(m_dir->filePath(QString::fromLatin1(name)), QByteArray("was ") + name);
    const QString targetPath = m_dir->filePath(target);
    const QByteArray targetBefore = readFile(targetPath);
    if (!opened.isEmpty())
        openThroughDialog(*m_form, m_dir->filePath(opened));
    type(QStringLiteral("typed "));
    // Read from the window rather than spelled out, because the typed words land in front of
    // whatever the opened file held.
    const QByteArray text = m_form->MemoText().toUtf8();
    const QString title = m_form->windowTitle();

    QStringList defaults;
    // Handles only warning boxes. The button labels are noted before the answer, which closes the
    // box.
    MessageBoxes warnings(QMessageBox::Warning, [&](QMessageBox *box) {
        defaults << box->defaultButton()->text() << box->escapeButton()->text();
        Questions::answer(box, answer);
    });
    const CueCounts before = cueCounts(*m_form);
    if (chosen.isEmpty()) {
        m_form->FileSaveMenu->trigger();
    } else {
        answerDialog(m_form->SaveDialog1, m_dir->filePath(chosen));
        m_form->FileSaveMenuAs->trigger();
    }
    const QString question = QStringLiteral("%1 は既にあります。置き換えますか?").arg(QDir::toNativeSeparators(targetPath));
    // Checks the exact number of questions as well as the wording: one naming the full path of the
    // target, or none at all.
    QCOMPARE(warnings.texts, asked ? QStringList{question} : QStringList());
    if (asked) {
        QCOMPARE(warnings.captions, QStringList{ApplicationTitle()});
        // Both Enter and Escape lead to キャンセル, so a careless key press does not replace a file.
        QCOMPARE(defaults, QStringList({QStringLiteral("キャンセル"), QStringLiteral("キャンセル")}));
    }
    // After a refusal nothing may have moved: file, title and the modified state stay, and no save
    // cue plays.
    if (!written) {
        QCOMPARE(readFile(targetPath), targetBefore);
        QCOMPARE(m_form->windowTitle(), title);
        QVERIFY(m_form->Memo1->document()->isModified());
        QCOMPARE(cuesSince(*m_form, before), QString());
        return;
    }
    QCOMPARE(readFile(targetPath), text);
    QVERIFY(!m_form->Memo1->document()->isModified());
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "6"));
    // The file written is the document's own now: Save asks no more.
    type(QStringLiteral("again "));
    m_form->FileSaveMenu->trigger();
    QCOMPARE(warnings.texts.size(), asked ? 1 : 0);
    QCOMPARE(readFile(targetPath), m_form->MemoText().toUtf8());
}

// Declining to replace a file leaves the text unsaved, so what asked for the
// save (here New) does not go on.
void MainWindowTest::declinedReplaceCancelsThePendingAction()
{
    const QString other = m_dir->filePath(QStringLiteral("other.TXT"));
    writeFile(other, "another file");
    type(QStringLiteral("unsaved"));
    // Two answerers live side by side: this one takes the question about unsaved text, the next
    // one the warning about replacing.
    Questions save(QStringLiteral("保存する(&S)"));
    Questions keep(QStringLiteral("キャンセル"), QMessageBox::Warning);
    answerDialog(m_form->SaveDialog1, m_dir->filePath(QStringLiteral("other")));
    m_form->FileNewMenu->trigger();
    QCOMPARE(keep.texts.size(), 1);
    QCOMPARE(readFile(other), QByteArray("another file"));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("unsaved"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("*新規文章 -- Clattern !"));
    QVERIFY(m_form->Memo1->document()->isModified());
}

// Cancelling must leave no trace, whichever of the three commands opened the dialog, and that
// includes the current folder and the cues.
void MainWindowTest::cancelledDialogsChangeNothing()
{
    type(QStringLiteral("text"));
    Questions discard(QStringLiteral("保存しない(&N)"));
    const QString folder = QDir::currentPath();
    const CueCounts before = cueCounts(*m_form);
    // An empty path stands for cancelling the dialog. Each answer serves one dialog, so it is
    // armed again before every command.
    answerDialog(m_form->OpenDialog1, QString());
    m_form->FileOpenMenu->trigger();
    answerDialog(m_form->SaveDialog1, QString());
    m_form->FileSaveMenuAs->trigger();
    answerDialog(m_form->SaveDialog1, QString());
    m_form->FileSaveMenu->trigger();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("text"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("*新規文章 -- Clattern !"));
    QCOMPARE(m_form->DocumentName, QString());
    QCOMPARE(QDir::currentPath(), folder);
    QCOMPARE(cuesSince(*m_form, before), QString());
}

// %1 takes the full path, so each row also checks that the message names the right file.
void MainWindowTest::failuresChangeNothing_data()
{
    QTest::addColumn<QString>("command"); // open or saveas
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("open a missing file") << "open" << "missing.txt" << "ファイル %1 は開けません.";
    QTest::newRow("open a folder") << "open" << "folder" << "ファイル %1 は開けません.";
    QTest::newRow("save into a missing folder") << "saveas" << "nowhere/memo.txt" << "ファイル %1 を作成できません.";
}

void MainWindowTest::failuresChangeNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QDir(m_dir->path()).mkdir(QStringLiteral("folder"));
    const QString path = m_dir->filePath(name);
    // Typed before the title is set, since an edit puts the * into the title and would overwrite
    // the value prepared below.
    type(QStringLiteral("kept"));
    m_form->DocumentName = QStringLiteral("before");
    m_form->setWindowTitle(QStringLiteral("before -- Clattern !"));

    // The dialogs show the test's folder: Qt's dialog drops the leading "/" of a
    // path into a missing folder outside the one it shows.
    m_form->OpenDialog1.setDirectory(m_dir->path());
    m_form->SaveDialog1.setDirectory(m_dir->path());

    ErrorBoxes boxes;
    Questions discard(QStringLiteral("保存しない(&N)"));
    const CueCounts before = cueCounts(*m_form);
    if (command == u"open") {
        answerDialog(m_form->OpenDialog1, path);
        m_form->FileOpenMenu->trigger();
    } else {
        answerDialog(m_form->SaveDialog1, path);
        m_form->FileSaveMenuAs->trigger();
    }
    // Exactly one box with exactly this text; a second report of the same failure would fail here.
    QCOMPARE(boxes.texts, QStringList{message.arg(path)});
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(m_form->DocumentName, QStringLiteral("before"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("before -- Clattern !"));
    QCOMPARE(cuesSince(*m_form, before), QString());
}

// The two dialogs share their filters but not their selection, so a file opened is not offered as
// the target of a save.
void MainWindowTest::dialogsRememberTheirOwnFile()
{
    const QString opened = m_dir->filePath(QStringLiteral("opened.log"));
    writeFile(opened, "x");
    answerDialog(m_form->OpenDialog1, opened);
    // Picks the second filter, not the first, so that its return can be told from a dialog simply
    // showing its default.
    m_form->OpenDialog1->selectNameFilter(m_form->OpenDialog1->nameFilters().at(1));
    const QString chosenFilter = m_form->OpenDialog1->selectedNameFilter();
    m_form->FileOpenMenu->trigger();

    // Open shows its last file and filter again; Save never offers the opened file.
    QString openOffered, saveOffered, filterOffered;
    // What the dialog offers can be read only while it is open. The values are copied out, the
    // dialog is rejected so that the command returns, and the checks follow afterwards.
    QTimer::singleShot(0, m_form.get(), [&] {
        QTRY_VERIFY(m_form->OpenDialog1->isVisible());
        openOffered = m_form->OpenDialog1->selectedFiles().value(0);
        filterOffered = m_form->OpenDialog1->selectedNameFilter();
        m_form->OpenDialog1->reject();
    });
    m_form->FileOpenMenu->trigger();
    QTimer::singleShot(0, m_form.get(), [&] {
        QTRY_VERIFY(m_form->SaveDialog1->isVisible());
        saveOffered = m_form->SaveDialog1->selectedFiles().value(0);
        m_form->SaveDialog1->reject();
    });
    m_form->FileSaveMenuAs->trigger();
    QCOMPARE(openOffered, opened);
    QCOMPARE(filterOffered, chosenFilter);
    QVERIFY(!saveOffered.endsWith(QLatin1String("opened.log")));
    QCOMPARE(m_form->SaveDialog1->nameFilters(), m_form->OpenDialog1->nameFilters());
}

// A new document is offered as 新規文章.TXT in the current folder, which the
// file dialogs take to the folder of the file last opened or saved.
void MainWindowTest::saveAsOffersTheNewDocumentsName()
{
    // Opens Save As, notes the file it proposes and cancels. Filling a local by reference works
    // because trigger() does not return before the dialog has closed.
    const auto offered = [&] {
        QString file;
        QTimer::singleShot(0, m_form.get(), [&] {
            QTRY_VERIFY(m_form->SaveDialog1->isVisible());
            file = m_form->SaveDialog1->selectedFiles().value(0);
            m_form->SaveDialog1->reject();
        });
        m_form->FileSaveMenuAs->trigger();
        return file;
    };
    const QString name = QStringLiteral("新規文章.TXT");
    // Nothing has been opened or saved yet, so the current folder is still the one the tests
    // started in.
    QCOMPARE(offered(), QDir(m_startFolder).filePath(name));

    type(QStringLiteral("text"));
    answerDialog(m_form->SaveDialog1, m_dir->filePath(QStringLiteral("named")));
    m_form->FileSaveMenuAs->trigger();
    QCOMPARE(offered(), m_dir->filePath(QStringLiteral("named"))); // the document's own, chosen last
    m_form->FileNewMenu->trigger();
    QCOMPARE(offered(), m_dir->filePath(name));
    // Looking at the proposal three times wrote nothing: the only file is the one really saved.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("named.TXT")});

    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    writeFile(elsewhere + QStringLiteral("/opened.txt"), "opened");
    openThroughDialog(*m_form, elsewhere + QStringLiteral("/opened.txt"));
    m_form->FileNewMenu->trigger();
    // New keeps the folder of the file opened last, so the proposal follows into the subfolder.
    QCOMPARE(offered(), elsewhere + u'/' + name);
}

// The detail view's size, type and date columns show whole, beside the names,
// in both dialogs, which grow for them as far as the screen allows.
void MainWindowTest::fileDialogsShowWholeColumns()
{
    // Three entries in all, with a large size and Japanese names, so the columns have something
    // wide to show.
    QDir(m_dir->path()).mkdir(QStringLiteral("フォルダ"));
    writeFile(m_dir->filePath(QStringLiteral("memo.txt")), QByteArray(123456, 'x'));
    writeFile(m_dir->filePath(QStringLiteral("原稿 第一章.TXT")), "第一章");
    m_form->OpenDialog1.setDirectory(m_dir->path());
    m_form->SaveDialog1.setDirectory(m_dir->path());
    for (LazyFileDialog *lazy : {&m_form->OpenDialog1, &m_form->SaveDialog1}) {
        QFileDialog *dialog = lazy->get();
        // Describes what is cut off, or returns an empty string when all is well. Returning text
        // and not a bool lets the retry loop below print the widths when it gives up.
        const auto cut = [dialog] {
            auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            if (!details || !details->isVisible())
                return QStringLiteral("no detail view");
            // The file model fills in the background; until all three entries are there, the
            // column widths say nothing.
            if (details->model()->rowCount(details->rootIndex()) < 3)
                return QStringLiteral("still listing");
            const QHeaderView *header = details->header();
            QStringList cut;
            // Starts at 1: column 0 holds the names and is not held to its full width.
            for (int column = 1; column < header->count(); ++column) {
                // The cast is needed because QTreeView makes sizeHintForColumn() protected, while
                // the base class has it public. The wider of contents and heading decides.
                const int needed = std::max(static_cast<QAbstractItemView *>(details)->sizeHintForColumn(column),
                                            header->sectionSizeHint(column));
                if (header->sectionSize(column) < needed)
                    cut << QStringLiteral("column %1: %2 of %3 px").arg(column).arg(header->sectionSize(column)).arg(needed);
            }
            // Wider than the dialog may grow on this screen, the columns scroll.
            const QSize largest = dialog->screen()->availableSize() * 0.9;
            // Columns wider than the view count as a fault only while the dialog could still grow.
            // The limit is 90 % of the available screen, less one pixel for rounding.
            if (header->length() > details->viewport()->width() && dialog->width() < largest.width() - 1) {
                QStringList sections;
                for (int column = 0; column < header->count(); ++column)
                    sections << QString::number(header->sectionSize(column));
                cut << QStringLiteral("%1 px of columns (%2) in %3 px")
                           .arg(header->length())
                           .arg(sections.join(u'+'))
                           .arg(details->viewport()->width());
            }
            return cut.join(u", ");
        };
        QTimer::singleShot(0, m_form.get(), [&] {
            // A failed check leaves this lambda early. The guard still closes the dialog, without
            // which trigger() below would never return.
            const auto close = qScopeGuard([&] { dialog->reject(); });
            QTRY_VERIFY(dialog->isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(cut(), QString(), 5000);
        });
        (lazy == &m_form->OpenDialog1 ? m_form->FileOpenMenu : m_form->FileSaveMenuAs)->trigger();
    }
}

// Built when first used, a dialog still starts in the folder that was current
// when the window was built, with the settings given before.
void MainWindowTest::dialogsBuiltOnFirstUse()
{
    // Must come first: using -> on either member builds its dialog, whereas calls with a dot, such
    // as isBuilt(), do not.
    QVERIFY(!m_form->OpenDialog1.isBuilt() && !m_form->SaveDialog1.isBuilt());
    QDir(m_dir->path()).mkdir(QStringLiteral("elsewhere"));
    // Moved before the first use, so a dialog that took the current folder when built would start
    // in the wrong place.
    QDir::setCurrent(m_dir->filePath(QStringLiteral("elsewhere")));
    QCOMPARE(m_form->OpenDialog1->directory().absolutePath(), m_startFolder);
    QCOMPARE(m_form->SaveDialog1->directory().absolutePath(), m_startFolder);
    QCOMPARE(m_form->SaveDialog1->nameFilters(), m_form->OpenDialog1->nameFilters());
    QCOMPARE(m_form->OpenDialog1->nameFilters().size(), 2);
    QVERIFY(m_form->OpenDialog1->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(m_form->SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
}

void MainWindowTest::commandLineFile()
{
    QDir(m_dir->path()).mkdir(QStringLiteral("My Documents"));
    const QString folder = m_dir->filePath(QStringLiteral("My Documents"));
    writeFile(folder + QStringLiteral("/memo.txt"), "from the command line");

    TForm1 form;
    // An unquoted path with a blank arrives as two parameters; an empty one is a blank.
    const QString path = folder + QStringLiteral("/memo.txt");
    // section() splits at the first blank, so the path arrives as ".../My", an empty parameter and
    // "Documents/memo.txt", and must come out as one path again.
    form.FormCreate({path.section(u' ', 0, 0), QString(), path.section(u' ', 1)});
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("from the command line"));
    QCOMPARE(form.windowTitle(), QStringLiteral("memo -- Clattern !"));
    // From the command line the name keeps its full folder, unlike the bare name after the Open
    // dialog, so a later Save does not depend on the current folder.
    QCOMPARE(form.DocumentName, folder + QStringLiteral("/memo"));
    QCOMPARE(form.OpenDialog1->directory().absolutePath(), folder);
    QCOMPARE(form.SaveDialog1->directory().absolutePath(), folder);
    // Counted from zero, since the snapshot is empty: the whole start plays one cue 4, the same as
    // a start without a file.
    QCOMPARE(cuesSince(form, {}), expected(form, "4"));

    // Save writes back beside the file whatever the current folder is.
    form.Memo1->appendPlainText(QStringLiteral("more"));
    form.FileSaveMenu->trigger();
    QCOMPARE(readFile(folder + QStringLiteral("/memo.txt")), QByteArray("from the command line\r\nmore"));

    // A relative path is taken from the current folder at start.
    QDir::setCurrent(folder);
    TForm1 relative;
    relative.FormCreate({QStringLiteral("memo.txt")});
    QCOMPARE(relative.DocumentName, folder + QStringLiteral("/memo"));
}

// A file that cannot be opened is reported, and the start still runs to its end: the title,
// accepting drops, the dialog filters and the single start cue are all in place.
void MainWindowTest::commandLineFailureStillStarts()
{
    // In place before FormCreate(), because the error box appears during the start.
    ErrorBoxes boxes;
    const QString first = m_dir->filePath(QStringLiteral("a.txt")), second = m_dir->filePath(QStringLiteral("b.txt"));
    writeFile(first, "a");
    writeFile(second, "b");
    TForm1 form;
    form.FormCreate({first, second}); // two names make one path, which does not exist
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("ファイル %1 %2 は開けません.").arg(first, second)});
    QCOMPARE(form.windowTitle(), QStringLiteral("新規文章 -- Clattern !"));
    QCOMPARE(form.DocumentName, QString());
    QVERIFY(form.acceptDrops());
    QCOMPARE(form.SaveDialog1->nameFilters(), form.OpenDialog1->nameFilters());
    QCOMPARE(cuesSince(form, {}), expected(form, "4"));
}

// Of several dropped files the first is opened and the rest are ignored. The opening happens after
// the drop event has returned, so the results are waited for.
void MainWindowTest::droppedFiles()
{
    const QString first = m_dir->filePath(QStringLiteral("memo.txt"));
    const QString second = m_dir->filePath(QStringLiteral("other.log"));
    writeFile(first, "dropped");
    writeFile(second, "ignored");
    type(QStringLiteral("unsaved"));
    Questions discard(QStringLiteral("保存しない(&N)"));

    const CueCounts before = cueCounts(*m_form);
    dropUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}, m_form->Memo1->viewport());
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("unsaved")); // opened once the drop is over
    QTRY_COMPARE(m_form->Memo1->toPlainText(), QStringLiteral("dropped"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("memo -- Clattern !"));
    // Like a command line file, a dropped one is remembered with its folder.
    QCOMPARE(m_form->DocumentName, m_dir->filePath(QStringLiteral("memo")));
    QCOMPARE(m_form->OpenDialog1->directory().absolutePath(), m_dir->path());
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "4"));

    // On the window outside the text area too; a failing drop shows its message.
    ErrorBoxes boxes;
    // Dropped on the window itself and not on the viewport, so both places have to accept files.
    dropUrls({QUrl::fromLocalFile(second)}, m_form.get());
    QTRY_COMPARE(m_form->windowTitle(), QStringLiteral("other.log -- Clattern !"));
    const QString missing = m_dir->filePath(QStringLiteral("gone.txt"));
    dropUrls({QUrl::fromLocalFile(missing)}, m_form->Memo1->viewport());
    QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("ファイル %1 は開けません.").arg(missing)});
    // The failed drop leaves the document opened before it in place.
    QCOMPARE(m_form->windowTitle(), QStringLiteral("other.log -- Clattern !"));
}

// Sends the full enter, move, drop sequence to the viewport. Plain text must pass through to the
// editor and be inserted, not be taken for a file to open.
void MainWindowTest::textDragStaysText()
{
    QMimeData mime;
    mime.setText(QStringLiteral("dragged words"));
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form->Memo1->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form->Memo1->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form->Memo1->viewport(), &drop);
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("dragged words"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("*新規文章 -- Clattern !"));
}

// Seven commands by three routes make 21 rows, and three single ones follow. Every route must give
// the same text, clipboard and cues.
void MainWindowTest::editCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("via"); // bar, popup or key
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<QString>("cues");
    // Text "one two", "two" selected or the caret at the end; "X" on the clipboard.
    for (const char *via : {"bar", "popup", "key"}) {
        // The explicit reference return type matters: the << calls have to fill the row that QTest
        // keeps. Names come out as "cut bar" or "paste key".
        const auto row = [via](const char *name) -> QTestData & { return QTest::addRow("%s %s", name, via); };
        row("cut") << "cut" << via << true << "one " << "two" << "3";
        // Cutting or deleting with nothing selected changes neither text nor clipboard, yet still
        // plays cue 3.
        row("cut nothing") << "cut" << via << false << "one two" << "X" << "3";
        row("copy") << "copy" << via << true << "one two" << "two" << "";
        row("paste") << "paste" << via << true << "one X" << "X" << "0";
        row("delete") << "delete" << via << true << "one " << "X" << "3";
        row("delete nothing") << "delete" << via << false << "one two" << "X" << "3";
        row("undo") << "undo" << via << true << "" << "X" << "";
    }
    QTest::newRow("paste an empty clipboard") << "paste" << "bar" << false << "one two" << "" << "0";
    QTest::newRow("select all") << "selectall" << "bar" << false << "one two" << "X" << "";
    QTest::newRow("select all popup") << "selectall" << "popup" << false << "one two" << "X" << "";
}

void MainWindowTest::editCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, via);
    QFETCH(bool, selected);
    QFETCH(QString, textAfter);
    QFETCH(QString, clipboardAfter);
    QFETCH(QString, cues);
    type(QStringLiteral("one two"));
    if (selected)
        QTest::keyClick(m_form->Memo1, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
    // This row depends on the clipboard that init() cleared. Comparing with a QByteArray compares
    // the characters, where two plain pointers would compare addresses.
    if (QTest::currentDataTag() != QByteArray("paste an empty clipboard"))
        QGuiApplication::clipboard()->setText(QStringLiteral("X"));

    // For each command: the menu bar action, the popup action, and the key used with Ctrl. Select
    // all has 0 as its key because no row sends it by keyboard.
    const QHash<QString, std::tuple<QAction *, QAction *, int>> commands = {
        {"cut", {m_form->CutMenu, m_form->Cut1, Qt::Key_X}},
        {"copy", {m_form->CopyMenu, m_form->Copy1, Qt::Key_C}},
        {"paste", {m_form->PasteMenu, m_form->Paste1, Qt::Key_V}},
        {"delete", {m_form->DeleteMenu, m_form->Delete1, Qt::Key_Delete}},
        {"undo", {m_form->Undo1, m_form->Undo2, Qt::Key_Z}},
        {"selectall", {m_form->A1, m_form->SelectAll1, 0}},
    };
    const auto [barItem, popupItem, key] = commands.value(command);
    const CueCounts before = cueCounts(*m_form);
    if (via == u"bar")
        barItem->trigger();
    else if (via == u"popup")
        popupItem->trigger();
    else
        QTest::keyClick(m_form->Memo1, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(m_form->Memo1->toPlainText(), textAfter);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, cues));
    if (command == u"selectall")
        QCOMPARE(m_form->Memo1->textCursor().selectedText(), QStringLiteral("one two"));
}

void MainWindowTest::twoUndosRestore_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("typing") << "type";
    QTest::newRow("paste") << "paste";
    QTest::newRow("cut") << "cut";
    QTest::newRow("delete") << "delete";
}

// Undo works as a toggle between two states. It must do so for every kind of edit, from the menu
// bar and from the popup alike.
void MainWindowTest::twoUndosRestore()
{
    QFETCH(QString, edit);
    type(QStringLiteral("one two"));
    // Forgets the typing of "one two", so that the edit below is the only step there is to undo.
    m_form->Memo1->document()->clearUndoRedoStacks();
    QTest::keyClick(m_form->Memo1, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("X"));
    if (edit == u"type")
        type(QStringLiteral("three"));
    else if (edit == u"paste")
        m_form->PasteMenu->trigger();
    else if (edit == u"cut")
        m_form->CutMenu->trigger();
    else
        m_form->DeleteMenu->trigger();
    const QString edited = m_form->Memo1->toPlainText();
    // Guards the test itself: if the edit had done nothing, all the comparisons below would pass
    // without proving anything.
    QVERIFY(edited != QStringLiteral("one two"));

    m_form->Undo1->trigger();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("one two"));
    m_form->Undo1->trigger(); // a second Undo takes the first back
    QCOMPARE(m_form->Memo1->toPlainText(), edited);
    m_form->Undo2->trigger();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("one two"));
    type(QStringLiteral("!")); // a new edit: Undo reverts it, not the old one
    m_form->Undo1->trigger();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("one two"));
}

// Switching the wrap on and off may change how the text is shown and nothing else: caret,
// selection, focus, undo history and contents all have to survive.
void MainWindowTest::wrapToggle()
{
    QPlainTextEdit *memo = m_form->Memo1;
    // The four settings that belong together, read as one value. With wrapping on, the horizontal
    // scroll bar goes and the vertical one stays.
    const auto state = [&] {
        return std::tuple(m_form->N5->isChecked(), memo->lineWrapMode(), memo->horizontalScrollBarPolicy(),
                          memo->verticalScrollBarPolicy());
    };
    const auto start = std::tuple(false, QPlainTextEdit::NoWrap, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOn);
    QCOMPARE(state(), start);

    // 300 wide letters without a blank are longer than the window, so the first line has to break
    // once wrapping is on.
    type(QString(300, u'w'));
    QTest::keyClick(memo, Qt::Key_Return);
    type(QStringLiteral("second line"));
    QTest::keyClick(memo, Qt::Key_Left, Qt::ShiftModifier);
    // 300 letters, one line break and 11 characters make 312, and Shift+Left steps back to 311
    // with the final "e" selected.
    const int position = memo->textCursor().position();
    const CueCounts before = cueCounts(*m_form);

    m_form->N5->trigger();
    QCOMPARE(state(), std::tuple(true, QPlainTextEdit::WidgetWidth, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn));
    QVERIFY(memo->document()->firstBlock().layout()->lineCount() > 1);
    QCOMPARE(memo->textCursor().position(), position);
    QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("e"));
    QVERIFY(memo->hasFocus());
    QVERIFY(memo->document()->isUndoAvailable());

    m_form->N5->trigger();
    QCOMPARE(state(), start);
    QCOMPARE(memo->document()->firstBlock().layout()->lineCount(), 1);
    QCOMPARE(memo->textCursor().position(), position);
    // Wrapping is display only, so the text still has its one real line break.
    QCOMPARE(memo->toPlainText(), QString(300, u'w') + QStringLiteral("\nsecond line"));
    QCOMPARE(cuesSince(*m_form, before), QString());
}

// Help shows the program's own guide by its full path, wherever the file
// dialogs have taken the current folder and whatever README.TXT is there.
void MainWindowTest::helpShowsTheProgramsOwnGuide()
{
    const QString guide = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("README.TXT"));
    QVERIFY2(QFile::exists(guide), "the build puts the guide beside the program");
    // The guide's path is fixed from the program's own folder, so it cannot shift with the current
    // folder.
    QCOMPARE(m_form->HelpGuide, guide);

    // A stand-in xdg-open first on PATH, taking its time, then noting what it was asked to open.
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
#ifdef Q_OS_WIN
    // Notepad in the system folder: a stand-in in a system folder of the test's own.
    const QString viewer = bin + QStringLiteral("/notepad.exe");
    // The real viewer is replaced by a small program under the name Help looks for.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/help-viewer-stub.exe"), viewer));
#else
    // The script sleeps 0.3 s and then appends its arguments as one line to the log. The delay
    // shows that Help does not wait, and appending makes the number of starts countable.
    const QString viewer = bin + QStringLiteral("/xdg-open");
    // Failing as xdg-open fails where no program takes plain text, when told to.
    writeFile(viewer, "#!/bin/sh\nsleep 0.3\necho \"$*\" >> \"$HELP_LOG\"\n"
                      "[ -z \"$HELP_EXIT\" ] || { echo \"xdg-open: no method available for opening '$1'\" >&2; exit $HELP_EXIT; }\n");
    // A script has to be marked executable before it can be found and run through PATH.
    QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
#endif
    const QString log = m_dir->filePath(QStringLiteral("help.log"));
#ifdef Q_OS_WIN
    const char *const viewerFolder = "SystemRoot";
    const QByteArray viewerFolderAtOnce = QFile::encodeName(bin);
#else
    const char *const viewerFolder = "PATH";
    // Our folder goes in front and the old PATH stays behind it, since the script itself needs
    // sleep from there.
    const QByteArray viewerFolderAtOnce = QFile::encodeName(bin) + ':' + qgetenv("PATH");
#endif
    const QByteArray savedFolder = qgetenv(viewerFolder);
    // Runs however the test ends, including the early return of a failed check, so later tests get
    // their environment back.
    const auto restorePath = qScopeGuard([&] { qputenv(viewerFolder, savedFolder); qunsetenv("HELP_LOG"); });
    qputenv(viewerFolder, viewerFolderAtOnce);
    qputenv("HELP_LOG", QFile::encodeName(log));

    // A document opened from another folder that holds a README.TXT of its own.
    const QString docs = m_dir->filePath(QStringLiteral("docs"));
    QDir().mkpath(docs);
    writeFile(docs + QStringLiteral("/README.TXT"), "someone else's read-me");
    writeFile(docs + QStringLiteral("/memo.txt"), "memo");
    openThroughDialog(*m_form, docs + QStringLiteral("/memo.txt"));
    // Makes sure the trap is set: a relative README.TXT would now find the other one.
    QCOMPARE(QDir::currentPath(), docs);

    ErrorBoxes boxes;
    const CueCounts before = cueCounts(*m_form);
    m_form->H1->trigger();
    m_form->H1->trigger(); // a second viewer
    QVERIFY2(!QFile::exists(log), "Help does not wait for the viewer");
    const QByteArray line = QFile::encodeName(guide) + '\n';
    // Two identical lines: both viewers were started, each with the guide's full path as its only
    // argument.
    QTRY_COMPARE(readFile(log), line + line);
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(cuesSince(*m_form, before), QString());

    // A guide that is not there, or no viewer to show it: an error box names the file.
    const QString missing = m_dir->filePath(QStringLiteral("gone/README.TXT"));
    // Changed just for this one call and put back at once, so the next failure can only come from
    // the viewer.
    m_form->HelpGuide = missing;
    m_form->H1->trigger();
    m_form->HelpGuide = guide;
    // This folder holds documents but no viewer, and here it is the whole search path.
    qputenv(viewerFolder, QFile::encodeName(docs));
#ifdef Q_OS_WIN
    const QString noViewer = QDir::toNativeSeparators(docs + QStringLiteral("/notepad.exe"));
#else
    const QString noViewer = QStringLiteral("xdg-open");
#endif
    m_form->H1->trigger();
    QCOMPARE(boxes.texts,
             QStringList({QStringLiteral("ヘルプのファイル %1 が見つかりません.").arg(QDir::toNativeSeparators(missing)),
                          QStringLiteral("ヘルプのファイル %1 を表示するプログラム %2 を起動できません.")
                              .arg(QDir::toNativeSeparators(guide), noViewer)}));
    QCOMPARE(boxes.shown.back(), WithWordJoiners(boxes.texts.back())); // wrapped between words

#ifndef Q_OS_WIN
    // A viewer that starts and then fails: the error box comes once it has
    // ended, the window meanwhile taking keys.
    boxes.texts.clear();
    // Starts the log afresh, so that the single line expected at the end can only come from this
    // run.
    QFile::remove(log);
    qputenv(viewerFolder, viewerFolderAtOnce);
    // The script passes this on as its exit code, and the message has to quote the same 3.
    qputenv("HELP_EXIT", "3");
    const auto keepExitCode = qScopeGuard([] { qunsetenv("HELP_EXIT"); });
    m_form->H1->trigger();
    QTest::keyClicks(m_form->Memo1, QStringLiteral("abc"));
    // The script is still asleep here, so an error box at this point would mean a report made
    // before the viewer had ended.
    QCOMPARE(boxes.texts, QStringList());
    QVERIFY(m_form->Memo1->toPlainText().contains(QStringLiteral("abc")));
    QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("ヘルプのファイル %1 を表示するプログラム %2 が終了コード 3 で失敗しました.")
                                              .arg(guide, viewer)});
    QCOMPARE(readFile(log), line);
    // A word joiner after the hyphen keeps "xdg-open" from being broken across two lines in the
    // box.
    QVERIFY(boxes.shown.back().contains(QStringLiteral("xdg-\u2060open")));
#endif
}

void MainWindowTest::aboutBox()
{
    TAboutBox box(m_form.get());
    // Help → About shows the box this global points to. Pointing it at a local one lets the test
    // drive that very box, and it must be null again before the local goes.
    AboutBox = &box;
    QCOMPARE(box.windowTitle(), QStringLiteral("バージョン情報"));
    QCOMPARE(box.ProductName->text(), QStringLiteral("Clattern!"));
    QCOMPARE(box.Version->text(), QStringLiteral("Version 1.0"));
    QVERIFY(!box.Copyright->text().isEmpty());
    QCOMPARE(box.Comments->text(), WithWordJoiners(QStringLiteral("Clattern 開発チーム"))); // wrapped between words
    QVERIFY(!box.ProgramIcon->pixmap().isNull());
    QCOMPARE(box.ProgramIcon->pixmap().size(), QSize(32, 32));
    // Sizes are given for 96 dpi and scaled: at 144 the factor is 1.5, so 258 by 190 becomes 387
    // by 285 and the margin of 8 becomes 12.
    const double scale = box.logicalDpiY() / 96.0;
    // The design's sizes, grown where the installed fonts need more room (tst_aboutbox).
    QVERIFY(box.width() >= qRound(258 * scale) && box.height() >= qRound(190 * scale));
    // Equal limits make the box a fixed size that the user cannot change.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.Panel1->pos(), QPoint(qRound(8 * scale), qRound(8 * scale)));
    QVERIFY(box.Panel1->width() >= qRound(241 * scale) && box.Panel1->height() >= qRound(137 * scale));
    QVERIFY(box.OKButton->isDefault());

    // Esc leaves it up; Enter closes it through OK. Shown modally from the Help menu.
    bool escKeptItOpen = false;
    QTimer::singleShot(0, &box, [&] {
        // If one of the checks below returns early, this ends the modal box, so About1->trigger()
        // can return.
        const auto closeOnFailure = qScopeGuard([&] { box.reject(); });
        QTRY_VERIFY(box.isVisible());
        QCOMPARE(box.focusWidget(), box.OKButton);
        // Sent to the box, while Enter goes to the button that has the focus. The state after Esc
        // is noted here and checked once the box has closed.
        QTest::keyClick(&box, Qt::Key_Escape);
        escKeptItOpen = box.isVisible();
        QTest::keyClick(box.OKButton, Qt::Key_Return);
        QVERIFY(!box.isVisible());
        box.setResult(QDialog::Accepted);
    });
    const CueCounts before = cueCounts(*m_form);
    m_form->About1->trigger();
    QVERIFY(escKeptItOpen);
    QVERIFY(!box.isVisible());
    QCOMPARE(cuesSince(*m_form, before), QString());
    AboutBox = nullptr;
}

// Built when Help → About is first chosen, then the same box every time, until
// the window that owns it goes.
void MainWindowTest::aboutBoxBuiltOnFirstUse()
{
    // Depends on no earlier test leaving a box behind, which is why aboutBox() ends by clearing
    // the pointer.
    QCOMPARE(AboutBox, nullptr);
    // A window of the test's own, as it has to be destroyed in the middle of the test.
    std::unique_ptr<TForm1> form = startedWindow();
    QPointer<TAboutBox> shown;
    // Each round opens the box from the menu, notes which one appeared and closes it through OK.
    const auto chooseAboutAndClose = [&] {
        QTimer::singleShot(0, form.get(), [&] {
            QTRY_VERIFY(AboutBox && AboutBox->isVisible());
            shown = AboutBox;
            AboutBox->OKButton->click();
        });
        form->About1->trigger();
    };
    chooseAboutAndClose();
    QVERIFY(shown);
    QCOMPARE(shown->windowTitle(), QStringLiteral("バージョン情報"));
    QCOMPARE(shown->parentWidget(), form.get());
    // A QPointer turns null when its object is deleted, so it serves first to compare the two
    // rounds and then to see the box go.
    const QPointer<TAboutBox> first = shown;
    chooseAboutAndClose();
    QCOMPARE(shown, first);
    // The box is a child of the window and is deleted with it. The global has to be cleared as
    // well, or the next About would use a deleted box.
    form.reset();
    QVERIFY(!first);
    QCOMPARE(AboutBox, nullptr);
}

// The window's proportional font reaches the parts built with it; the text area
// keeps its fixed-pitch one. Each asks for the first of its families installed
// here, and so shows the face that the whole list would give. Pixel sizes
// follow the screen's dpi.
void MainWindowTest::fonts()
{
    // Lets Qt pick a face from the whole list, with size and style as in the given font. The
    // window's own shorter request must lead to the same face.
    const auto faceOfList = [](QFont font, const QStringList &families) {
        font.setFamilies(families);
        return QFontInfo(font).family();
    };
    const QStringList gothic = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic")};
    const QStringList fixedGothic = {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                                     QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("IPAGothic")};
    const double scale = m_form->logicalDpiY() / 96.0;
    const QFont menu = m_form->menuBar()->font();
    // value(0) gives an empty string for an empty list, so a font without families fails the check
    // and does not crash.
    QVERIFY(gothic.contains(menu.families().value(0)));
    QCOMPARE(QFontInfo(menu).family(), faceOfList(menu, gothic));
    // 12 pixels at 96 dpi and 18 at 144; the text area's 16 becomes 24 in the same way.
    QCOMPARE(menu.pixelSize(), qRound(12 * scale));
    const QFont memo = m_form->Memo1->font();
    QVERIFY(fixedGothic.contains(memo.families().value(0)));
    QCOMPARE(QFontInfo(memo).family(), faceOfList(memo, fixedGothic));
    QCOMPARE(memo.pixelSize(), qRound(16 * scale));
    QVERIFY(memo.fixedPitch());
    // The document has a default font of its own, which must agree with the widget's.
    QCOMPARE(m_form->Memo1->document()->defaultFont().families(), memo.families());
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
        QCOMPARE(menu.families(), QStringList{QStringLiteral("Noto Sans CJK JP")});

    // Where none is installed, the whole list is asked for, as it stands.
    const QStringList missing = {QStringLiteral("No Such Face"), QStringLiteral("Nor This One")};
    QCOMPARE(InstalledFamilyOf(missing), missing);
}

// Supplies main() with a QApplication, which widgets need, and runs the tests in the order in
// which the slots are declared.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
