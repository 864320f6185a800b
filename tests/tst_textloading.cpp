#include "Application.h"
#include "TextLoading.h"
#include "WindowFixture.h"

#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>

using namespace WindowFixture;
using namespace std::chrono_literals;

// A big file opened in the main window: read on another thread, shown as it
// arrives behind a progress bar, stopped by Escape, refused when unreadable;
// the text that was there before survives all but a finished load.
class TextLoadingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bigFileArrivesPieceByPiece();
    void escapeKeepsTheTextOfBefore_data();
    void escapeKeepsTheTextOfBefore();
    void unreadableFileLeavesTheTextAlone_data();
    void unreadableFileLeavesTheTextAlone();
    void closingWhileLoadingAsksAboutTheTextOfBefore();
    void commandsAndDropsWaitForTheLoad();

private:
    QString text() const { return m_form->Memo1->toPlainText(); }
    bool busy() const { return m_form->Loading->isBusy(); }
    bool progressShown() const
    {
        const auto *bar = m_form->statusBar()->findChild<QProgressBar *>();
        return bar && bar->isVisible();
    }
    // Some text typed and left unsaved, the caret within it.
    void typeTextOfBefore();
    QString m_titleBefore;
    void checkTextOfBefore();
    // Opens path through the dialog, the unsaved text given up.
    void startOpen(const QString &path);
    // Lets the event loop turn until the file's text has begun to show.
    void waitForItsStart();

    QTemporaryDir m_dir;
    QString m_big;
    QString m_bigText;
    std::unique_ptr<TForm1> m_form;
};

void TextLoadingTest::init()
{
    QVERIFY(m_dir.isValid());
    qputenv(TestFiles::StateHome, QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
    // Enough lines for several of the pieces the text is put in by.
    m_bigText.clear();
    for (int line = 1; m_bigText.size() < 1024 * 1024; ++line)
        m_bigText += QStringLiteral("%1 行目: 吾輩は猫である。名前はまだ無い。\n").arg(line);
    m_big = m_dir.filePath(QStringLiteral("big.txt"));
    QString onDisk = m_bigText;
    writeFile(m_big, onDisk.replace(u'\n', QStringLiteral("\r\n")).toUtf8());

    m_form = startedWindow();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->Memo1->setFocus();
    // Every file loads as a big one does, a piece each turn.
    m_form->Loading->setThreshold(0);
    m_form->Loading->setSlice(0ms);
}

void TextLoadingTest::cleanup()
{
    m_form->Memo1->document()->setModified(false);
    m_form.reset();
    qunsetenv(TestFiles::StateHome);
}

void TextLoadingTest::typeTextOfBefore()
{
    m_form->Memo1->insertPlainText(QStringLiteral("前の文"));
    QTest::keyClick(m_form->Memo1, Qt::Key_Left);
    m_titleBefore = m_form->windowTitle();
}

void TextLoadingTest::checkTextOfBefore()
{
    QCOMPARE(text(), QStringLiteral("前の文"));
    QVERIFY(m_form->Memo1->document()->isModified());
    QCOMPARE(m_form->Memo1->textCursor().position(), 2);
    QCOMPARE(m_form->windowTitle(), m_titleBefore);
    QVERIFY(m_form->DocumentFile.isEmpty());
    QVERIFY(!busy());
    QVERIFY(!progressShown());
    QVERIFY(m_form->FileSaveMenu->isEnabled());
    QVERIFY(!m_form->Memo1->isReadOnly());
}

void TextLoadingTest::startOpen(const QString &path)
{
    Questions giveUp(QStringLiteral("保存しない(&N)"));
    openThroughDialog(*m_form, path);
}

void TextLoadingTest::waitForItsStart()
{
    const QDeadlineTimer giveUp(10000);
    while (text() == QStringLiteral("前の文") && !giveUp.hasExpired())
        QCoreApplication::processEvents(); // a turn at a time, not to miss the text half shown
}

void TextLoadingTest::bigFileArrivesPieceByPiece()
{
    typeTextOfBefore();
    const CueCounts before = cueCounts(*m_form);
    startOpen(m_big);

    QVERIFY(busy());
    QVERIFY(progressShown());
    QCOMPARE(m_form->statusBar()->currentMessage(), QStringLiteral("ファイルを読み込んでいます… Esc キーで中止します。"));
    // Nothing may edit or save a text half come in.
    QVERIFY(!m_form->FileSaveMenu->isEnabled());
    QVERIFY(!m_form->menuBar()->isEnabled());
    QVERIFY(m_form->Memo1->isReadOnly());

    // Shown as it arrives: part of it, from its start, while the window takes events.
    waitForItsStart();
    QVERIFY(busy());
    QVERIFY(text().size() < m_bigText.size() - 1);
    QVERIFY(m_bigText.startsWith(text()));
    QTest::keyClicks(m_form->Memo1, QStringLiteral("x"));
    QVERIFY(m_bigText.startsWith(text()));
    QCOMPARE(cuesSince(*m_form, before), QString());

    QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
    QCOMPARE(text(), m_bigText);
    QVERIFY(m_form->windowTitle().startsWith(QStringLiteral("big")));
    QCOMPARE(m_form->DocumentFile, QFileInfo(m_big).absoluteFilePath());
    QVERIFY(!m_form->Memo1->document()->isModified());
    QVERIFY(!m_form->Memo1->document()->isUndoAvailable());
    QCOMPARE(m_form->Memo1->textCursor().position(), 0);
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, QString::number(CueOpen)));
    QVERIFY(!progressShown());
    QVERIFY(m_form->statusBar()->currentMessage().isEmpty());
    QVERIFY(m_form->FileSaveMenu->isEnabled());
    QVERIFY(!m_form->Memo1->isReadOnly());
    // And it is editable and undoable as any text.
    QTest::keyClicks(m_form->Memo1, QStringLiteral("x"));
    QVERIFY(text().startsWith(u'x'));
    QVERIFY(m_form->Memo1->document()->isUndoAvailable());
}

void TextLoadingTest::escapeKeepsTheTextOfBefore_data()
{
    QTest::addColumn<bool>("shownInPart");
    QTest::newRow("while it is read") << false;
    QTest::newRow("while it is shown") << true;
}

void TextLoadingTest::escapeKeepsTheTextOfBefore()
{
    QFETCH(bool, shownInPart);
    typeTextOfBefore();
    const CueCounts before = cueCounts(*m_form);
    startOpen(m_big);
    QVERIFY(busy());
    if (shownInPart) {
        waitForItsStart();
        QVERIFY(busy());
    }
    QTest::keyClick(m_form->Memo1, Qt::Key_Escape);

    checkTextOfBefore();
    QCOMPARE(m_form->statusBar()->currentMessage(), QStringLiteral("ファイルを開くのを中止しました。"));
    QCOMPARE(cuesSince(*m_form, before), QString());
    // Nothing of the load comes after.
    QTest::qWait(200);
    QCOMPARE(text(), QStringLiteral("前の文"));
}

void TextLoadingTest::unreadableFileLeavesTheTextAlone_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QString missing = m_dir.filePath(QStringLiteral("gone.txt"));
    QTest::newRow("gone before it is read") << missing << QStringLiteral("ファイル %1 は開けません").arg(missing);
#ifdef Q_OS_LINUX
    // Said to be empty, yet reads on: as a file still being written.
    const QString growing = QStringLiteral("/proc/self/status");
    QTest::newRow("grows while it is read")
        << growing << QStringLiteral("ファイル %1 は読み込みの間に変わりました。もう一度開いてください").arg(growing);
#endif
}

void TextLoadingTest::unreadableFileLeavesTheTextAlone()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    typeTextOfBefore();
    const CueCounts before = cueCounts(*m_form);
    ErrorBoxes errors;
    // The dialog takes only files that are there: the name comes as a recent file's would.
    m_form->Loading->load(path, [](const TextFormat &) { QFAIL("the load should have failed"); });
    QTRY_COMPARE(errors.texts, QStringList{ErrorBoxText(message)});
    checkTextOfBefore();
    QCOMPARE(cuesSince(*m_form, before), QString());
}

void TextLoadingTest::closingWhileLoadingAsksAboutTheTextOfBefore()
{
    typeTextOfBefore();
    startOpen(m_big);
    waitForItsStart();
    QVERIFY(busy());
    Questions questions(QStringLiteral("キャンセル"));
    m_form->close();
    QCOMPARE(questions.texts.size(), 1);
    QVERIFY(questions.texts.front().endsWith(QStringLiteral("への変更を保存しますか?")));
    QVERIFY(m_form->isVisible());
    checkTextOfBefore();
}

// Every command's shortcut, and a file dropped, while the text comes in: none
// opens a window, edits, saves or sounds, and the file loads whole.
void TextLoadingTest::commandsAndDropsWaitForTheLoad()
{
    const QString other = m_dir.filePath(QStringLiteral("other.txt"));
    writeFile(other, "other");
    typeTextOfBefore();
    const CueCounts before = cueCounts(*m_form);
    startOpen(m_big);
    waitForItsStart();
    QVERIFY(busy());
    int tried = 0;
    for (const QAction *command : m_form->findChildren<QAction *>()) {
        for (const QKeySequence &shortcut : command->shortcuts()) {
            if (shortcut[0].key() == Qt::Key_Escape)
                continue;
            QTest::keyClick(m_form->Memo1, shortcut[0].key(), shortcut[0].keyboardModifiers());
            ++tried;
            QVERIFY2(QApplication::activeModalWidget() == nullptr, qPrintable(shortcut.toString()));
        }
    }
    QVERIFY(tried > 10);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(other)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form->Memo1->viewport(), &enter);
    QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_form->Memo1->viewport(), &drop);
    QVERIFY(busy());
    QVERIFY(m_bigText.startsWith(text()));

    QTRY_VERIFY_WITH_TIMEOUT(!busy(), 20000);
    QTest::qWait(100); // a drop would open its file once it is over
    QCOMPARE(text(), m_bigText);
    QCOMPARE(m_form->DocumentFile, QFileInfo(m_big).absoluteFilePath());
    QVERIFY(!m_form->Memo1->document()->isModified());
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, QString::number(CueOpen)));
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY2(window == m_form.get() || !window->isVisible(), qPrintable(window->objectName()));
}

QTEST_MAIN(TextLoadingTest)
#include "tst_textloading.moc"
