/*
 * Checks two plain text functions: one that closes an error message with a full stop where its
 * ending calls for one, and one that makes a title out of a program's file name. The _data slots
 * fill the rows, and Qt Test runs the slot of the matching name once for each row.
 */
#include "Application.h"

#include <QtTest>

class ApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void errorBoxText_data();
    void errorBoxText();
    void applicationTitle_data();
    void applicationTitle();
};

void ApplicationTest::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("japanese ending") << "ファイル /a は開けません" << "ファイル /a は開けません.";
    QTest::newRow("letter") << "Access denied" << "Access denied.";
    QTest::newRow("digit") << "code 5" << "code 5.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("parenthesis") << "failed (5)" << "failed (5)";
    QTest::newRow("exclamation") << "Stop!" << "Stop!";
    QTest::newRow("space") << "trailing " << "trailing ";
    QTest::newRow("line break") << "line\n" << "line\n";
    // Hyphen is U+002D, the stop U+002E and slash U+002F: the expected results split by code, and
    // only an ending above the stop gets one.
    QTest::newRow("hyphen sorts below the stop") << "a-" << "a-";
    QTest::newRow("slash sorts above") << "a/" << "a/.";
    QTest::newRow("empty") << "" << "";
}

void ApplicationTest::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

void ApplicationTest::applicationTitle_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "clattern" << "Clattern";
    QTest::newRow("windows file") << "CLATTERN.EXE" << "Clattern";
    QTest::newRow("cut at first dot") << "clattern.debug.exe" << "Clattern";
    // The rest of the name is lowered too, not just the first letter raised.
    QTest::newRow("mixed case") << "myEditor" << "Myeditor";
}

void ApplicationTest::applicationTitle()
{
    QFETCH(QString, program);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitleFor(program), title);
}

QTEST_GUILESS_MAIN(ApplicationTest)
#include "tst_application.moc"
