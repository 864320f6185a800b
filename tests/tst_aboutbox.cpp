#include "About.h"

#include <QLabel>
#include <QtTest>

// The About box with the fonts installed here, on a real X server at the dpi
// that QT_FONT_DPI gives (the test runs at 96 and at 144): every text whole
// and inside its panel, the box of a fixed size.
class AboutBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void labelsFitTheirPanel();
};

void AboutBoxTest::labelsFitTheirPanel()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: the dpi is set through QT_FONT_DPI there");
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Qt 6 scales a 144-dpi screen by 1.5 and lays out at 96 dpi.
    QCOMPARE(qRound(box.logicalDpiY() * box.devicePixelRatioF()), qEnvironmentVariableIntValue("QT_FONT_DPI"));

    const QRect inside = box.Panel1->contentsRect();
    for (const QLabel *label : box.Panel1->findChildren<QLabel *>()) {
        const QSize needed = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                               : label->sizeHint();
        QVERIFY2(label->width() >= needed.width() && label->height() >= needed.height(),
                 qPrintable(label->objectName() + QLatin1String(" is cut off")));
        QVERIFY2(inside.contains(label->geometry()),
                 qPrintable(label->objectName() + QLatin1String(" leaves its panel")));
    }
    QVERIFY(box.rect().contains(box.Panel1->geometry()));
    QVERIFY(box.rect().contains(box.OKButton->geometry()));
    QVERIFY(box.OKButton->y() >= box.Panel1->geometry().bottom());
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.size(), box.minimumSize());
}

QTEST_MAIN(AboutBoxTest)
#include "tst_aboutbox.moc"
