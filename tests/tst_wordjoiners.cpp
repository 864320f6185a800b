/*
 * Tests WithWordJoiners from two sides: that its joiners hold words together in a real text
 * layout, and that they land exactly where expected. The first test lays the joined text out at a
 * range of widths, maps each line start back to an offset in the plain text, and checks it against
 * the words of the row. The second compares the joined string itself, with each joiner shown as a
 * bar. Qt Test runs each _data slot first and then its test once per row.
 */
#include "editing/WordJoiners.h"

#include <QFont>
#include <QTextLayout>
#include <QtTest>

// Japanese in the message boxes and the About box: laid out at every narrow
// width, a line never ends inside a word.
class WordJoinersTest : public QObject
{
    Q_OBJECT

private slots:
    void noBreakInsideWords_data();
    void noBreakInsideWords();
    void joinersOnlyWhereNeeded_data();
    void joinersOnlyWhereNeeded();
};

namespace {

// Where the lines of text begin when laid out width pixels wide, wrapping at
// word boundaries as a label does.
QList<qsizetype> lineStarts(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<qsizetype> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the next
        // createLine, which carries on from there and returns an invalid line once the text is
        // used up.
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

// position in joined as a position in the text without its joiners.
qsizetype withoutJoiners(const QString &joined, qsizetype position)
{
    // In 開, joiner, 発 the position 2 has one joiner before it and becomes 1.
    return position - joined.left(position).count(QChar(WordJoiner));
}

} // namespace

void WordJoinersTest::noBreakInsideWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("About") << QStringLiteral("Clattern 開発チーム") << QStringList{QStringLiteral("開発チーム")};
    QTest::newRow("no viewer")
        << QStringLiteral("ヘルプのファイル /usr/libexec/clattern/README.TXT を表示するプログラム xdg-open を起動できません.")
        << QStringList{QStringLiteral("ヘルプの"), QStringLiteral("ファイル"), QStringLiteral("表示する"),
                       QStringLiteral("プログラム"), QStringLiteral("xdg-open"), QStringLiteral("起動できません")};
    QTest::newRow("unsaved text") << QStringLiteral("新規文章 への変更を保存しますか?")
                                  << QStringList{QStringLiteral("新規文章"), QStringLiteral("変更を"), QStringLiteral("保存しますか")};
    QTest::newRow("recovery folder")
        << QStringLiteral("保存していない文章の控えをフォルダ /tmp/x に書き込めません。")
        << QStringList{QStringLiteral("保存していない"), QStringLiteral("文章の"), QStringLiteral("控えを"),
                       QStringLiteral("フォルダ"), QStringLiteral("書き込めません")};
    QTest::newRow("half-width kana, a voiced one made of two") << QStringLiteral("ｻｳﾝﾄﾞ が鳴りません")
                                                               << QStringList{QStringLiteral("ｻｳﾝﾄﾞ"), QStringLiteral("鳴りません")};
    // Offsets here are UTF-16 units: 𠮷 takes two, so 𠮷野家の is five long.
    QTest::newRow("kanji beyond the BMP, が as か and its mark")
        << QStringLiteral("𠮷野家の メモか\u3099 見つかりません")
        << QStringList{QStringLiteral("𠮷野家の"), QStringLiteral("メモか\u3099"), QStringLiteral("見つかりません")};
}

void WordJoinersTest::noBreakInsideWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    const QString joined = WithWordJoiners(text);
    // The offset mapping below relies on this: joiners are the sole difference between the two
    // strings.
    QCOMPARE(QString(joined).remove(QChar(WordJoiner)), text);

    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(16);
    const int whole = qCeil(QTextLayout(text, font).boundingRect().width()) + 16;
    int wrapped = 0;
    for (int width = 8; width < whole + 200; width += 3) {
        const QList<qsizetype> starts = lineStarts(joined, font, width);
        wrapped = qMax(wrapped, int(starts.size()));
        // The first line starts at 0 and breaks nothing, so it is skipped.
        for (qsizetype start : starts.sliced(1)) {
            const qsizetype at = withoutJoiners(joined, start);
            for (const QString &word : words) {
                const qsizetype begins = text.indexOf(word);
                QVERIFY2(begins >= 0, qPrintable(word));
                // A line may start at a word's edges but not within it. In the About row the word
                // begins at 9 and has 5 characters: 9 and 14 pass, 10 to 13 fail.
                QVERIFY2(at <= begins || at >= begins + word.size(),
                         qPrintable(QStringLiteral("%1 px: %2 / %3").arg(width).arg(text.left(at), text.mid(at))));
            }
        }
    }
    // Without a wrapped line the checks above would pass without testing anything.
    QVERIFY2(wrapped > 1, "the narrow widths wrap the text between its words");
}

// No joiner beside a space, a slash or punctuation, nor inside an ASCII word,
// which Qt keeps whole by itself.
void WordJoinersTest::joinersOnlyWhereNeeded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("joined"); // with | for each joiner
    QTest::newRow("ASCII") << QStringLiteral("Version 1.0 (c)") << QStringLiteral("Version 1.0 (c)");
    QTest::newRow("hyphen") << QStringLiteral("xdg-open -x a--b") << QStringLiteral("xdg-|open -x a--b");
    QTest::newRow("path") << QStringLiteral("/home/新しい/my-memo.txt") << QStringLiteral("/home/新|し|い/my-|memo.txt");
    QTest::newRow("phrases") << QStringLiteral("ファイルが見つかりません。") << QStringLiteral("フ|ァ|イ|ル|が見|つ|か|り|ま|せ|ん。");
    // Kana before kanji goes both ways: き|込 is held together, while を読 stays open to a break.
    QTest::newRow("kana inside a word, a particle between words")
        << QStringLiteral("書き込めません、文章を読み込む") << QStringLiteral("書|き|込|め|ま|せ|ん、文|章|を読|み|込|む");
    QTest::newRow("combining mark") << QStringLiteral("か\u3099き") << QStringLiteral("か\u3099|き");
    QTest::newRow("empty") << QString() << QString();
    // A joiner already in the text is not doubled.
    QTest::newRow("joined already") << QStringLiteral("開\u2060発") << QStringLiteral("開|発");
}

void WordJoinersTest::joinersOnlyWhereNeeded()
{
    QFETCH(QString, text);
    QFETCH(QString, joined);
    // The bar stands for a joiner, so no row's text may contain one of its own.
    QCOMPARE(WithWordJoiners(text).replace(QChar(WordJoiner), u'|'), joined);
}

// Fonts and layouts need the GUI application object that this macro creates.
QTEST_MAIN(WordJoinersTest)
#include "tst_wordjoiners.moc"
