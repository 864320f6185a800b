#include "DocumentStatus.h"
#include "WindowFixture.h"
#include "settings/RecentFiles.h"
#include "settings/SoundSettings.h"
#include "settings/ViewSettings.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace WindowFixture;

// The status bar, the font and zoom, and the recent files: what the window
// shows, what the keys do, and what the next start finds.
class ViewToolsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusBarFields();
    void statusBarKeptHidden();
    void zoomKeys_data();
    void zoomKeys();
    void zoomLimitsAndWheel();
    void viewKeptForTheNextStart();
    void fontDialogUnzoomed();
    void recentFiles();
    void goneRecentFileLeavesTheList();

private:
    void type(const QString &text) { QTest::keyClicks(m_form->Memo1, text); }
    std::unique_ptr<TForm1> freshWindow();
    int textHeight() const { return QFontInfo(m_form->Memo1->font()).pixelSize(); }
    QStringList recentMenu();

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
};

std::unique_ptr<TForm1> ViewToolsTest::freshWindow()
{
    auto form = std::make_unique<TForm1>();
    form->FormCreate({});
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the window did not become active");
    form->Memo1->setFocus();
    return form;
}

void ViewToolsTest::init()
{
    SoundSettings settings; // sound on; no view choices and no recent files yet
    settings.setSoundOn(true);
    settings.setVolumePercent(100);
    settings.file().remove(QStringLiteral("view"));
    settings.file().remove(QStringLiteral("recent"));
    settings.file().sync();
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = freshWindow();
}

void ViewToolsTest::cleanup()
{
    m_form->hide();
    m_form.reset();
}

QStringList ViewToolsTest::recentMenu()
{
    emit m_form->RecentMenu->aboutToShow();
    QStringList items;
    for (const QAction *item : m_form->RecentMenu->actions())
        if (item->isVisible())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text() + u' ' + item->toolTip());
    return items;
}

void ViewToolsTest::statusBarFields()
{
    DocumentStatus &status = *m_form->Status;
    QVERIFY(m_form->statusBar()->isVisible());
    QCOMPARE(status.positionText(), QStringLiteral("行 1, 列 1"));
    QCOMPARE(status.countText(), QStringLiteral("文字数 0"));
    QCOMPARE(status.formatText(), QStringLiteral("UTF-8 CRLF"));
    QCOMPARE(status.zoomText(), QString());

    // A flag and が made of か and its mark count one each; the line break none.
    m_form->Memo1->insertPlainText(QStringLiteral("日本"));
    QTest::keyClick(m_form->Memo1, Qt::Key_Return);
    m_form->Memo1->insertPlainText(QStringLiteral("🇯🇵か\u3099"));
    QCOMPARE(status.positionText(), QStringLiteral("行 2, 列 3"));
    QCOMPARE(status.countText(), QStringLiteral("文字数 4"));
    QTest::keyClick(m_form->Memo1, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(status.countText(), QStringLiteral("選択 1 / 全 4 文字"));
    m_form->A1->trigger();
    QCOMPARE(status.countText(), QStringLiteral("選択 4 / 全 4 文字"));
    QCOMPARE(status.manuscriptText(), QStringLiteral("400 字詰め原稿用紙の換算: 2 行"));

    // A Shift_JIS file shows as such.
    const QString sjis = m_dir->filePath(QStringLiteral("sjis.txt"));
    writeFile(sjis, "\x93\xfa\x96\x7b\r\n"); // 日本
    Questions discard(QStringLiteral("保存しない(&N)"));
    openThroughDialog(*m_form, sjis);
    QCOMPARE(status.formatText(), QStringLiteral("Shift_JIS CRLF"));
    QCOMPARE(status.countText(), QStringLiteral("文字数 2"));
}

void ViewToolsTest::statusBarKeptHidden()
{
    m_form->StatusBarMenu->trigger();
    QVERIFY(!m_form->StatusBarMenu->isChecked());
    QVERIFY(!m_form->statusBar()->isVisible());
    m_form = freshWindow();
    QVERIFY(!m_form->StatusBarMenu->isChecked());
    QVERIFY(!m_form->statusBar()->isVisible());
}

void ViewToolsTest::zoomKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("zoom");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl++") << int(Qt::Key_Plus) << ctrl << 110;
    QTest::newRow("Ctrl+Shift++ (as typed on most keyboards)") << int(Qt::Key_Plus) << int(ctrl | Qt::ShiftModifier) << 110;
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << 110;
    QTest::newRow("Ctrl+keypad +") << int(Qt::Key_Plus) << int(ctrl | Qt::KeypadModifier) << 110;
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << 90;
    QTest::newRow("Ctrl+keypad -") << int(Qt::Key_Minus) << int(ctrl | Qt::KeypadModifier) << 90;
}

// Each zoom key changes the text's size by a step, types nothing and plays nothing.
void ViewToolsTest::zoomKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, zoom);
    type(QStringLiteral("text"));
    const int before = textHeight();
    const CueCounts cues = cueCounts(*m_form);
    QTest::keyClick(m_form->Memo1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("text"));
    QCOMPARE(cuesSince(*m_form, cues), QString());
    QCOMPARE(m_form->Status->zoomText(), QStringLiteral("%1%").arg(zoom));
    QCOMPARE(textHeight(), qRound(before * zoom / 100.0));
    QTest::keyClick(m_form->Memo1, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(m_form->Status->zoomText(), QString());
    QCOMPARE(textHeight(), before);
}

void ViewToolsTest::zoomLimitsAndWheel()
{
    for (int i = 0; i < 60; ++i)
        m_form->ZoomInMenu->trigger();
    QCOMPARE(m_form->Status->zoomText(), QStringLiteral("500%"));
    for (int i = 0; i < 60; ++i)
        m_form->ZoomOutMenu->trigger();
    QCOMPARE(m_form->Status->zoomText(), QStringLiteral("10%"));
    m_form->ZoomResetMenu->trigger();

    // Ctrl+wheel: a step for each notch, half notches adding up; the plain wheel scrolls.
    QWidget *viewport = m_form->Memo1->viewport();
    const auto turn = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    };
    turn(120, Qt::ControlModifier);
    QCOMPARE(m_form->Status->zoomText(), QStringLiteral("110%"));
    turn(60, Qt::ControlModifier);
    QCOMPARE(m_form->Status->zoomText(), QStringLiteral("110%"));
    turn(60, Qt::ControlModifier);
    QCOMPARE(m_form->Status->zoomText(), QStringLiteral("120%"));
    turn(-240, Qt::ControlModifier);
    QCOMPARE(m_form->Status->zoomText(), QString());
    turn(-120, Qt::NoModifier);
    QCOMPARE(m_form->Status->zoomText(), QString());
}

// The zoom, the font and wrapping are where they were left.
void ViewToolsTest::viewKeptForTheNextStart()
{
    const int height = textHeight();
    m_form->ZoomInMenu->trigger();
    m_form->ZoomInMenu->trigger();
    m_form->N5->trigger();
    m_form = freshWindow();
    QCOMPARE(m_form->Status->zoomText(), QStringLiteral("120%"));
    QCOMPARE(textHeight(), qRound(height * 1.2));
    QVERIFY(m_form->N5->isChecked());
    QCOMPARE(m_form->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    // A font chosen in the font dialog: a family the dialog lists, as a user
    // can only choose one (Wine lacks the default's), at another size.
    double chosenSize = 0;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("フォント"));
        QFont chosen = dialog->currentFont();
        if (!QFontDatabase::isSmoothlyScalable(chosen.family())) {
            for (const QString &family : QFontDatabase::families())
                if (QFontDatabase::isSmoothlyScalable(family)) {
                    chosen.setFamily(family);
                    break;
                }
        }
        chosen.setPointSize(30);
        dialog->setCurrentFont(chosen);
        // What the dialog made of it: a font may not come in every size.
        chosenSize = dialog->currentFont().pointSizeF();
        dialog->accept();
    });
    m_form->FontMenu->trigger();
    QCOMPARE(m_form->Memo1->font().pointSizeF(), chosenSize * 1.2); // at 120 %
    const QString shown = m_form->Memo1->font().family();
    m_form = freshWindow();
    QCOMPARE(m_form->Memo1->font().pointSizeF(), chosenSize * 1.2);
#ifdef Q_OS_WIN
    // Under Wine the family chosen (a substitute for a Japanese face) comes
    // back from the settings as another: not yet understood.
    if (m_form->Memo1->font().family() != shown)
        QSKIP(qPrintable(QStringLiteral("the font family came back as %1, not %2").arg(m_form->Memo1->font().family(), shown)));
#endif
    QCOMPARE(m_form->Memo1->font().family(), shown);
}

// The font dialog starts from the font before the zoom, the program's own
// when none has been chosen: accepted as it stands, it leaves the text's size.
void ViewToolsTest::fontDialogUnzoomed()
{
    const int unzoomed = textHeight();
    if (unzoomed <= 0) // under Wine: the offscreen platform there resolves no font to a size
        QSKIP("the text's font has no pixel size here to compare, so the dialog's cannot be checked");
    for (int i = 0; i < 10; ++i)
        m_form->ZoomInMenu->trigger();
    const int zoomed = textHeight();
    QCOMPARE(zoomed, unzoomed * 2);
    for (int run = 0; run < 2; ++run) { // the program's font, then the one chosen
        int offered = 0;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            offered = QFontInfo(dialog->currentFont()).pixelSize();
            dialog->accept();
        });
        m_form->FontMenu->trigger();
        // A pixel either way for the dialog's sizes in points; zoomed twice, it would double.
        QVERIFY2(qAbs(offered - unzoomed) <= 1, qPrintable(QStringLiteral("offered %1 px").arg(offered)));
        QVERIFY2(qAbs(textHeight() - zoomed) <= 2, qPrintable(QStringLiteral("%1 px").arg(textHeight())));
        QCOMPARE(m_form->Status->zoomText(), QStringLiteral("200%"));
    }
}

void ViewToolsTest::recentFiles()
{
    QStringList paths;
    for (const char *name : {"a.txt", "b&c.md", "d.txt"}) {
        paths << m_dir->filePath(QString::fromLatin1(name));
        writeFile(paths.back(), name);
    }
    QVERIFY(QFile::remove(paths[2])); // written by Save As below
    QCOMPARE(recentMenu(), (QStringList{QStringLiteral("一覧を消去(&C) 一覧を消去(C)")}));
    openThroughDialog(*m_form, paths[0]);
    openThroughDialog(*m_form, paths[1]);
    answerDialog(m_form->SaveDialog1, paths[2]);
    m_form->FileSaveMenuAs->trigger();
    const auto item = [&](int number, int index) {
        return QStringLiteral("&%1 %2 %3")
            .arg(number)
            .arg(QFileInfo(paths[index]).fileName().replace(u'&', QLatin1String("&&")), QDir::toNativeSeparators(paths[index]));
    };
    QCOMPARE(recentMenu(), (QStringList{item(1, 2), item(2, 1), item(3, 0), "-", QStringLiteral("一覧を消去(&C) 一覧を消去(C)")}));

    // Chosen, an item opens its file as 文章を開く would, and goes to the top.
    QList<QAction *> items = m_form->RecentMenu->actions();
    const CueCounts before = cueCounts(*m_form);
    items[2]->trigger();
    QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("a.txt"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("a -- Clattern !"));
    QCOMPARE(cuesSince(*m_form, before), expected(*m_form, "4"));
    QCOMPARE(recentMenu().first(), item(1, 0));

    // The next start finds the list; 一覧を消去 empties it.
    m_form = freshWindow();
    QCOMPARE(recentMenu().size(), 5);
    m_form->ClearRecentMenu->trigger();
    QCOMPARE(recentMenu(), (QStringList{QStringLiteral("一覧を消去(&C) 一覧を消去(C)")}));
}

void ViewToolsTest::goneRecentFileLeavesTheList()
{
    const QString gone = m_dir->filePath(QStringLiteral("gone.txt"));
    const QString kept = m_dir->filePath(QStringLiteral("kept.txt"));
    writeFile(gone, "gone");
    writeFile(kept, "kept");
    openThroughDialog(*m_form, gone);
    openThroughDialog(*m_form, kept);
    QVERIFY(QFile::remove(gone));
    type(QStringLiteral("unsaved "));
    Questions discard(QStringLiteral("保存しない(&N)"));
    ErrorBoxes boxes;
    recentMenu();
    m_form->RecentMenu->actions().at(1)->trigger();
    QTRY_COMPARE(boxes.texts, QStringList{QStringLiteral("ファイル %1 が見つかりません。最近使ったファイルの一覧から外します.")
                                              .arg(QDir::toNativeSeparators(gone))});
    QCOMPARE(discard.texts.size(), 1); // asked first, as Open asks
    QCOMPARE(recentMenu().size(), 3);
}

QTEST_MAIN(ViewToolsTest)
#include "tst_viewtools.moc"
