#include "WindowFixture.h"

#include <QClipboard>

using namespace WindowFixture;

// Pasting while neither the clipboard nor the X selection has an owner. Runs on
// a real X server (Xvfb): Qt's offscreen clipboard always has an owner.
class PasteXcbTest : public QObject
{
    Q_OBJECT

private slots:
    void pastingNothingKeepsTheText();
};

void PasteXcbTest::pastingNothingKeepsTheText()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server");
    TForm1 form;
    form.FormCreate({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow(); // there is no window manager to do it
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClicks(form.Memo1, QStringLiteral("kept"));
    QVERIFY(QGuiApplication::clipboard()->ownsClipboard() == false);

    const CueCounts before = cueCounts(form);
    QTest::keyClick(form.Memo1, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(form.Memo1, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(form.Memo1->viewport(), Qt::MiddleButton);
    form.PasteMenu->trigger();
    form.Paste1->trigger();
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(cuesSince(form, before), expected(form, "000"));

    // With something on the clipboard, pasting works as ever.
    QGuiApplication::clipboard()->setText(QStringLiteral(" and pasted"));
    QTest::keyClick(form.Memo1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("kept and pasted"));
    form.hide();
}

QTEST_MAIN(PasteXcbTest)
#include "tst_paste_xcb.moc"
