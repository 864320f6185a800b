/*
 * Checks character counting as a reader sees it: a base with its marks, a surrogate pair or a
 * joined emoji is one, and line breaks are none. CountCharacters counts a string from scratch,
 * while CharacterCount follows a QTextDocument and keeps a count for each block, so the tests hold
 * the two against each other. The kept line counts then feed ManuscriptPages, and ColumnAt turns a
 * position in a line into a column by the same characters.
 */
#include "editing/CharacterCount.h"
#include "editing/ManuscriptPages.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <random>

class CharacterCountTest : public QObject
{
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void columns_data();
    void columns();
    void keptAsTheTextChanges();
    void manuscriptPages_data();
    void manuscriptPages();
};

void CharacterCountTest::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");
    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("ASCII") << QStringLiteral("memo 1") << qsizetype(6);
    QTest::newRow("kana") << QStringLiteral("ひらがなカタカナ") << qsizetype(8);
    QTest::newRow("kanji") << QStringLiteral("日本語の文章") << qsizetype(6);
    QTest::newRow("half-width kana with its voiced mark") << QStringLiteral("ｶﾞ") << qsizetype(1);
    QTest::newRow("surrogate pair") << QStringLiteral("𠮷野家") << qsizetype(3);
    QTest::newRow("flag of two regional indicators") << QStringLiteral("🇯🇵") << qsizetype(1);
    QTest::newRow("が as か + combining mark") << QStringLiteral("か\u3099き") << qsizetype(2);
    QTest::newRow("base with two combining marks") << QStringLiteral("e\u0301\u0323") << qsizetype(1);
    // Three emoji of two units each and two joiners: eight units, one character.
    QTest::newRow("joined emoji") << QStringLiteral("👨\u200D👩\u200D👧") << qsizetype(1);
    QTest::newRow("line breaks not counted") << QStringLiteral("ab\ncd\n") << qsizetype(4);
    QTest::newRow("CR LF not counted") << QStringLiteral("ab\r\ncd\r\n") << qsizetype(4);
    QTest::newRow("a selection's paragraph separators") << QStringLiteral("ab\u2029cd") << qsizetype(4);
    QTest::newRow("blank line") << QStringLiteral("\n\n") << qsizetype(0);
}

void CharacterCountTest::counts()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, count);
    QCOMPARE(CountCharacters(text), count);
    // The same through a document, kept as it was filled.
    QTextDocument document;
    // Attached while the document is still empty, so the total must come from following the
    // insertion and not from a first count.
    CharacterCount kept(&document);
    QTextCursor(&document).insertText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    QCOMPARE(kept.total(), count);
}

void CharacterCountTest::columns_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("column");
    QTest::newRow("start") << QStringLiteral("abc") << qsizetype(0) << qsizetype(1);
    QTest::newRow("end") << QStringLiteral("abc") << qsizetype(3) << qsizetype(4);
    // Positions count UTF-16 units from 0 and columns count characters from 1: two units lie
    // before the x here, yet it stands in column 2.
    QTest::newRow("after a surrogate pair") << QStringLiteral("𠮷x") << qsizetype(2) << qsizetype(2);
    QTest::newRow("after a combining mark") << QStringLiteral("か\u3099x") << qsizetype(2) << qsizetype(2);
    QTest::newRow("after a flag") << QStringLiteral("🇯🇵x") << qsizetype(4) << qsizetype(2);
}

void CharacterCountTest::columns()
{
    QFETCH(QString, line);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, column);
    QCOMPARE(ColumnAt(line, position), column);
}

// The kept count always equals a count from scratch, whatever the edits: typing,
// erasing, breaking and joining lines, pasting lines, undo and redo, and
// replacing the whole text.
void CharacterCountTest::keptAsTheTextChanges()
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("一行目\n𠮷野家 か\u3099\n\nlast"));
    CharacterCount kept(&document);
    const auto fromScratch = [&] { return CountCharacters(document.toPlainText()); };
    QCOMPARE(kept.total(), fromScratch());
    // The text was there before the counter, so these come from its construction. The second line
    // is 𠮷, 野, 家, a space and か with its mark: 5.
    QCOMPARE(kept.lineCounts(), (std::vector<qsizetype>{3, 5, 0, 4}));

    // A lone U+3099 joins a kana before it, so inserting it may leave the count as it was.
    const QStringList pieces = {QStringLiteral("字"), QStringLiteral("\n"), QStringLiteral("ab\ncd\n"),
                                QStringLiteral("🇯🇵"), QStringLiteral("\u3099"), QStringLiteral("x")};
    // A fixed seed gives the same edits on every run, so a failing step can be repeated.
    std::mt19937 random(23);
    for (int step = 0; step < 400; ++step) {
        QTextCursor cursor(&document);
        // characterCount() includes the closing paragraph separator; without the 1 taken off, the
        // cursor could be sent past the last place where text can go.
        const int length = document.characterCount() - 1;
        cursor.setPosition(int(random() % quint32(length + 1)));
        switch (random() % 5) {
        case 0:
        case 1:
            cursor.insertText(pieces[qsizetype(random() % quint32(pieces.size()))]);
            break;
        case 2:
            // Erases 0 to 5 units, cut off at the end of the text; the range may cross a line
            // break and so join two lines.
            cursor.setPosition(std::min(length, cursor.position() + int(random() % 6)), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 3:
            document.undo();
            break;
        default:
            document.redo();
            break;
        }
        QCOMPARE(kept.total(), fromScratch());
        // One entry for each block, blank ones too: the total alone could be right with the
        // characters spread over the wrong number of lines.
        QCOMPARE(qsizetype(kept.lineCounts().size()), qsizetype(document.blockCount()));
    }
    document.setPlainText(QStringLiteral("new\ntext"));
    QCOMPARE(kept.total(), qsizetype(7));
    document.clear();
    QCOMPARE(kept.total(), qsizetype(0));
}

void CharacterCountTest::manuscriptPages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("pages");
    QTest::addColumn<qsizetype>("rows");
    const QString row = QString(20, QChar(u'字'));
    QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(0);
    QTest::newRow("one short line") << QStringLiteral("はい") << qsizetype(0) << qsizetype(1);
    QTest::newRow("a full row") << row << qsizetype(0) << qsizetype(1);
    QTest::newRow("one over a row") << row + u'字' << qsizetype(0) << qsizetype(2);
    QTest::newRow("a line break ends the row") << QStringLiteral("a\nb") << qsizetype(0) << qsizetype(2);
    QTest::newRow("a blank line takes a row") << QStringLiteral("a\n\nb") << qsizetype(0) << qsizetype(3);
    QTest::newRow("a final line break adds none") << QStringLiteral("a\n") << qsizetype(0) << qsizetype(1);
    // 20 characters make a row and 20 rows a page: 400 characters fill the page, and no row is
    // left over.
    QTest::newRow("400 字 in one line") << row.repeated(20) << qsizetype(1) << qsizetype(0);
    // 22 blocks, the last one empty and not counted: 21 rows, which is one page of 20 and one row.
    QTest::newRow("20 short lines and one") << QStringLiteral("a\n").repeated(21) << qsizetype(1) << qsizetype(1);
}

void CharacterCountTest::manuscriptPages()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, pages);
    QFETCH(qsizetype, rows);
    QTextDocument document;
    document.setPlainText(text);
    const ManuscriptPages paper = ManuscriptPages::of(CharacterCount(&document).lineCounts());
    QCOMPARE(paper.pages, pages);
    QCOMPARE(paper.rows, rows);
}

QTEST_MAIN(CharacterCountTest)
#include "tst_charactercount.moc"
