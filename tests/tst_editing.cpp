/*
 * Tests finding, replacing, line-number parsing and document filling on texts built in memory.
 * Searches are tried at two levels: TextSearch over a plain string, and DocumentSearch over a
 * QTextDocument, which keeps its last accepted query between calls. queryFor turns a row's flag
 * bits into the SearchQuery that both take. In the table-driven tests a _data slot adds rows, and
 * the slot of the same name runs once per row. Positions and lengths are UTF-16 code units, so an
 * emoji counts as two. The filling test needs an event loop, because it waits for DocumentFill's
 * signals.
 */
#include "editing/CharacterCount.h"
#include "editing/DocumentFill.h"
#include "editing/DocumentSearch.h"
#include "editing/LineNumbers.h"
#include "editing/SearchRun.h"
#include "editing/TextSearch.h"

#include <QTextDocument>
#include <QThreadPool>
#include <QtTest>

// Find, replace and go to over texts and documents, without a window.
class EditingTest : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void badExpressionIsRefused();
    void matchesAcrossPieces_data();
    void matchesAcrossPieces();
    void progressAndCancel();
    void replaceAll_data();
    void replaceAll();
    void replaceAllIsOneUndoStep();
    void replaceOneThenNext();
    void searchSeesTheTextAsEdited();
    void loneSurrogatesAreSearchedSafely();
    void lineNumbers_data();
    void lineNumbers();
    void lineStarts();
    void fillGivesTheWholeText_data();
    void fillGivesTheWholeText();
};

namespace {

// Bits to be combined in a row's flags column. Plain has no bit set: case ignored, no expression,
// wrapping on. Back is not part of a query; find() reads it to choose the direction.
enum Flag { Plain = 0, Case = 1, Regex = 2, NoWrap = 4, Back = 8 };

// NoWrap is inverted here, so a query wraps round unless a row says otherwise. Back is ignored.
SearchQuery queryFor(const QString &pattern, int flags)
{
    SearchQuery query;
    query.pattern = pattern;
    query.caseSensitive = flags & Case;
    query.regularExpression = flags & Regex;
    query.wrapAround = !(flags & NoWrap);
    return query;
}

} // namespace

// Each row streams its values in the order of the columns. Flags are cast to int because Qt Test
// checks a value's type against its column, and a bare enumerator is not an int; two flags joined
// with | already are.
void EditingTest::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("start"); // -1: not found
    QTest::addColumn<int>("length");
    const QString ones = QStringLiteral("one two one");
    // The first "one" starts at 0, before the starting point 1, so the next match is the one at 8.
    QTest::newRow("plain, from inside the first") << ones << "one" << int(Plain) << 1 << 8 << 3;
    QTest::newRow("case ignored") << "Alpha alpha" << "ALPHA" << int(Plain) << 0 << 0 << 5;
    QTest::newRow("case kept") << "Alpha alpha" << "alpha" << int(Case) << 0 << 6 << 5;
    QTest::newRow("full-width letters, case ignored") << "ＡＢＣ" << "ａｂｃ" << int(Plain) << 0 << 0 << 3;
    QTest::newRow("regular expression") << "a1 b22 c333" << "\\d{3}" << int(Regex) << 0 << 8 << 3;
    QTest::newRow("regular expression, case ignored") << "xABC" << "b" << int(Regex) << 0 << 2 << 1;
    QTest::newRow("kanji as word characters") << "「日本語」" << "\\w+" << int(Regex) << 0 << 1 << 3;
    QTest::newRow("wraps to the start") << ones << "one" << int(Plain) << 9 << 0 << 3;
    QTest::newRow("no wrap: not found") << ones << "one" << int(NoWrap) << 9 << -1 << 0;
    QTest::newRow("backwards") << ones << "one" << int(Back) << 11 << 8 << 3;
    // A backward match has to end at or before the starting point: "one" at 0 ends at 3 and
    // qualifies, while the one at 8 starts there and ends at 11.
    QTest::newRow("backwards, a match ending at from") << ones << "one" << int(Back) << 8 << 0 << 3;
    // From 2 even the first "one" is out of reach, as it ends at 3, so the search goes on from the
    // end of the text and gives 8.
    QTest::newRow("backwards wraps to the end") << ones << "one" << int(Back) << 2 << 8 << 3;
    QTest::newRow("backwards, no wrap") << ones << "one" << (Back | NoWrap) << 2 << -1 << 0;
    // Searching backwards still gives the whole run of digits: "22" at 4 with length 2, not just
    // the "2" at 5 nearest the starting point.
    QTest::newRow("backwards, expression") << "a1 b22 c333" << "\\d+" << (Back | Regex) << 7 << 4 << 2;
    QTest::newRow("not found") << "abc" << "x" << int(Plain) << 0 << -1 << 0;
    QTest::newRow("across a line break") << "end of\nline" << "of\\nli" << int(Regex) << 0 << 4 << 5;
    // $ matches before a line break as well as at the end of the text; otherwise the first hit
    // would be the "b" at 4.
    QTest::newRow("$ at a line's end") << "ab\nab" << "b$" << int(Regex) << 0 << 1 << 1;
    // Position 2 is between the two halves of the first emoji, which takes up 1 and 2. The match
    // is the second one, at 4.
    QTest::newRow("surrogate pair") << "a😀b😀" << "😀" << int(Plain) << 2 << 4 << 2;
    QTest::newRow("half a surrogate pair") << "a😀b" << QString(QChar(0xD83D)) << int(Plain) << 0 << -1 << 0;
    QTest::newRow("any character takes a whole pair") << "😀" << "." << int(Regex) << 0 << 0 << 2;
    // The mark U+3099 joins the か before it into one character for the reader, so a bare か does
    // not match part of it. In the next row the plain か at 0 is likewise passed over for the
    // marked one at 1.
    QTest::newRow("base without its combining mark") << "か\u3099き" << "か" << int(Plain) << 0 << -1 << 0;
    QTest::newRow("base with its combining mark") << "かか\u3099" << "か\u3099" << int(Plain) << 0 << 1 << 2;
    // Each flag is a pair of regional indicators. The pattern's two indicators do stand side by
    // side in the text, but as the end of one flag and the start of the next, so they are no
    // match.
    QTest::newRow("half of two flags") << "🇯🇵🇯🇵" << "🇵🇯" << int(Plain) << 0 << -1 << 0;
    // x* matches the empty string at every position of "ab". Find has nothing to select there and
    // reports no match, whereas replaceAll does act on empty matches, as its "^" row shows.
    QTest::newRow("empty matches are passed over") << "ab" << "x*" << int(Regex) << 0 << -1 << 0;
}

void EditingTest::find()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(int, from);
    QFETCH(int, start);
    QFETCH(int, length);
    const TextSearch search(queryFor(pattern, flags));
    QVERIFY(search.isValid());
    const std::optional<TextMatch> found =
        search.find(text, from, flags & Back ? SearchDirection::Backward : SearchDirection::Forward);
    // No match is compared as -1. The length is checked just for a match, so the 0 in the rows
    // that find nothing is a filler.
    QCOMPARE(found ? int(found->start) : -1, start);
    if (found)
        QCOMPARE(int(found->length), length);
}

// setQuery returns an empty string when it accepts a query and a message for the user when it
// refuses one. An empty pattern is refused as well as a broken expression, and a refusal leaves
// the query before it in force.
void EditingTest::badExpressionIsRefused()
{
    QTextDocument document(QStringLiteral("a(b"));
    DocumentSearch search(&document);
    QVERIFY(search.setQuery(queryFor(QStringLiteral("a"), Plain)).isEmpty());
    const QString error = search.setQuery(queryFor(QStringLiteral("a("), Regex));
    QVERIFY2(error.startsWith(QStringLiteral("正規表現が正しくありません")), qPrintable(error));
    QVERIFY(!search.setQuery(queryFor(QString(), Plain)).isEmpty());
    // The last good query stays for the next search.
    QCOMPARE(search.query().pattern, QStringLiteral("a"));
    QCOMPARE(search.find(QTextCursor(&document), SearchDirection::Forward).selectedText(), QStringLiteral("a"));
    // An invalid expression finds nothing, even in a text that holds its very characters; it does
    // not fall back to a plain search.
    QVERIFY(!TextSearch(queryFor(QStringLiteral("["), Regex)).find(QStringLiteral("["), 0, SearchDirection::Forward));
}

// The starts are given relative to TextSearch::Chunk, so the rows keep straddling the piece ends
// if that size changes. With C - 1, the emoji's first half is the last unit of the first piece and
// its second half opens the next.
void EditingTest::matchesAcrossPieces_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<qsizetype>>("starts");
    constexpr qsizetype C = TextSearch::Chunk;
    // The text (below) has a surrogate pair across the first piece's end, and a
    // match across each of the next two pieces' ends.
    QTest::newRow("case ignored") << "needle" << int(Plain) << QList<qsizetype>{2 * C - 3, 3 * C - 2};
    // The match at 3 * C - 2 is written in capitals, so it drops out once case counts.
    QTest::newRow("case kept") << "needle" << int(Case) << QList<qsizetype>{2 * C - 3};
    QTest::newRow("surrogate pair") << "😀" << int(Plain) << QList<qsizetype>{C - 1};
    QTest::newRow("surrogate pair, case kept") << "😀" << int(Case) << QList<qsizetype>{C - 1};
}

void EditingTest::matchesAcrossPieces()
{
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(QList<qsizetype>, starts);
    constexpr qsizetype C = TextSearch::Chunk;
    // Every replacement below is as long as the x's it overwrites (2, 6 and 6 units), so the
    // offsets stay true and the size stays 3 * C + 10. "needle" has three letters on either side
    // of 2 * C, "NEEDLE" two before 3 * C and four after it.
    QString text(3 * C + 10, u'x');
    text.replace(C - 1, 2, QStringLiteral("😀"));
    text.replace(2 * C - 3, 6, QStringLiteral("needle"));
    text.replace(3 * C - 2, 6, QStringLiteral("NEEDLE"));

    // Wrapping has to be off: with it, the last find in each direction would come round to a match
    // again instead of finding nothing.
    const TextSearch search(queryFor(pattern, flags | NoWrap));
    QList<qsizetype> found;
    for (const TextMatch &match : search.findAll(text))
        found.append(match.start);
    QCOMPARE(found, starts);
    // Stepping with find must give the same matches as findAll. Going forward, each search starts
    // where the last match ended.
    qsizetype at = 0;
    for (qsizetype start : starts) {
        const std::optional<TextMatch> match = search.find(text, at, SearchDirection::Forward);
        QVERIFY(match);
        QCOMPARE(match->start, start);
        at = match->end();
    }
    QVERIFY(!search.find(text, at, SearchDirection::Forward));
    // Going backward, each search starts at the start of the last match, since a match must end at
    // or before the starting point. The expected starts are therefore read from last to first.
    at = text.size();
    for (auto start = starts.crbegin(); start != starts.crend(); ++start) {
        const std::optional<TextMatch> match = search.find(text, at, SearchDirection::Backward);
        QVERIFY(match);
        QCOMPARE(match->start, *start);
        at = match->start;
    }
    QVERIFY(!search.find(text, at, SearchDirection::Backward));
}

// A search reports the text it has looked through; cancelled, it finds nothing.
void EditingTest::progressAndCancel()
{
    // The text is longer than three pieces and its single "y" is the very last character, so a
    // forward search has to pass through every piece to reach it.
    QString text(3 * TextSearch::Chunk, u'x');
    text.append(u'y');
    for (int flags : {int(Plain), int(Case), int(Regex)}) {
        const TextSearch search(queryFor(QStringLiteral("z"), flags | NoWrap));
        for (SearchDirection direction : {SearchDirection::Forward, SearchDirection::Backward}) {
            SearchProgress progress;
            // There is no "z", so each search must run from its own end of the text to the other
            // before it gives up, and scanned() has to come to the full size in both directions.
            QVERIFY(!search.find(text, direction == SearchDirection::Forward ? 0 : text.size(), direction, &progress));
            QCOMPARE(progress.scanned(), text.size());
        }

        // Unlike "z", "y" is in the text, so an empty result can come only from the cancelling.
        // The last check of the loop finds it with the same search, not cancelled.
        const TextSearch findsY(queryFor(QStringLiteral("y"), flags));
        SearchProgress cancelled;
        cancelled.cancel();
        QVERIFY(!findsY.find(text, 0, SearchDirection::Forward, &cancelled));
        QVERIFY(!findsY.find(text, text.size(), SearchDirection::Backward, &cancelled));
        QVERIFY(findsY.findAll(text, &cancelled).isEmpty());
        QCOMPARE(findsY.findAll(text).size(), 1);
    }

    // On a thread of its own: a run that ends has its matches. One given up
    // while it runs is told to stop, and ends after it is gone.
    QTextDocument document(text);
    DocumentSearch search(&document);
    QVERIFY(search.setQuery(queryFor(QStringLiteral("y"), Plain)).isEmpty());
    // The run is given the work to carry out and the size of the text, and waitFor blocks until
    // the matches are ready or the minute is up.
    SearchRun run(search.findAllWork(), text.size());
    QVERIFY(run.waitFor(std::chrono::seconds(60)));
    QCOMPARE(run.matches().size(), 1);
    // Declared outside the block because the work holds a reference to it and goes on after
    // givenUp is destroyed.
    std::atomic<bool> stopped = false;
    {
        // This work ends only when it is cancelled, so hasEnded() below is certain to be false.
        // The sleep after that keeps it running for a while past the end of givenUp, and the match
        // it returns then has nobody to take it.
        SearchRun givenUp([&stopped](SearchProgress *progress) {
            while (!progress->cancelled())
                QThread::msleep(1);
            QThread::msleep(20);
            stopped = true;
            return QList<TextMatch>{TextMatch{}};
        }, 1);
        QVERIFY(!givenUp.hasEnded());
    }
    // The wait comes before the check, and before stopped goes out of scope, so that the work has
    // finished writing to it.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QVERIFY(stopped);
}

void EditingTest::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<int>("count");
    QTest::newRow("plain") << "a-b-c" << "-" << int(Plain) << "+" << "a+b+c" << 2;
    // \1 to \3 in the replacement stand for the groups of each match in turn, so both dates are
    // reordered from their own digits.
    QTest::newRow("groups") << "2026-12-17 と 2027-01-02" << "(\\d+)-(\\d+)-(\\d+)" << int(Regex) << "\\3/\\2/\\1"
                            << "17/12/2026 と 02/01/2027" << 2;
    QTest::newRow("empty replacement") << "a、b、c" << "、" << int(Plain) << "" << "abc" << 2;
    // Each "a" of the original is replaced once, giving six letters and a count of 2. Searching
    // the replaced text again would never end.
    QTest::newRow("a replacement holding the pattern") << "aa" << "a" << int(Plain) << "aaa" << "aaaaaa" << 2;
    QTest::newRow("backslashes stay without an expression") << "x" << "x" << int(Plain) << "\\1\\n" << "\\1\\n" << 1;
    QTest::newRow("line breaks, backslash, unused group") << "a,b" << "," << int(Regex) << "\\n\\\\\\2" << "a\n\\b" << 1;
    QTest::newRow("an empty match at each line's start") << "x\ny" << "^" << int(Regex) << "> " << "> x\n> y" << 2;
    // The two breaks are one match, so the three lines of the document are joined into one.
    QTest::newRow("across line breaks") << "a\n\nb" << "\\n+" << int(Regex) << " " << "a b" << 1;
    QTest::newRow("none") << "abc" << "x" << int(Plain) << "y" << "abc" << 0;
}

void EditingTest::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(QString, replacement);
    QFETCH(QString, textAfter);
    QFETCH(int, count);
    QTextDocument document(text);
    DocumentSearch search(&document);
    QVERIFY(search.setQuery(queryFor(pattern, flags)).isEmpty());
    QCOMPARE(int(search.replaceAll(replacement)), count);
    QCOMPARE(document.toPlainText(), textAfter);
}

// The text is typed through a cursor, so the undo history already holds a step when the replacing
// starts. One undo must take back the three replacements and leave that earlier step alone.
void EditingTest::replaceAllIsOneUndoStep()
{
    QTextDocument document;
    QTextCursor typing(&document);
    typing.insertText(QStringLiteral("猫と猫\n猫"));
    DocumentSearch search(&document);
    QVERIFY(search.setQuery(queryFor(QStringLiteral("猫"), Plain)).isEmpty());
    // The caret before the second match keeps its place among the longer replacements.
    QTextCursor caret(&document);
    caret.setPosition(2);
    QCOMPARE(int(search.replaceAll(QStringLiteral("いぬ"), &caret)), 3);
    // The caret stood at 2, after "猫と". The first replacement makes that "いぬと", so it belongs at
    // 3. A QTextCursor at the place of an insertion moves past the new text by default, which must
    // not happen here.
    QCOMPARE(caret.position(), 3);
    QCOMPARE(document.toPlainText(), QStringLiteral("いぬといぬ\nいぬ"));
    document.undo();
    QCOMPARE(document.toPlainText(), QStringLiteral("猫と猫\n猫"));
    document.redo();
    QCOMPARE(document.toPlainText(), QStringLiteral("いぬといぬ\nいぬ"));
}

// Replacing one at a time alternates two calls: find selects a match, and replaceSelection
// replaces it if it is one, returning whether it did. The cursor is left without a selection after
// the replacement, ready for the next find.
void EditingTest::replaceOneThenNext()
{
    QTextDocument document(QStringLiteral("cat cat cat"));
    DocumentSearch search(&document);
    QVERIFY(search.setQuery(queryFor(QStringLiteral("cat"), Plain)).isEmpty());

    // With no match selected, nothing is replaced.
    QTextCursor cursor(&document);
    QVERIFY(!search.replaceSelection(cursor, QStringLiteral("dog")));
    cursor = search.find(cursor, SearchDirection::Forward);
    QCOMPARE(cursor.selectionStart(), 0);

    QVERIFY(search.replaceSelection(cursor, QStringLiteral("dog")));
    QCOMPARE(document.toPlainText(), QStringLiteral("dog cat cat"));
    QVERIFY(!cursor.hasSelection());
    cursor = search.find(cursor, SearchDirection::Forward);
    QCOMPARE(cursor.selectionStart(), 4);
    QCOMPARE(cursor.selectedText(), QStringLiteral("cat"));

    // Wrapping round to the replaced text does not find it again.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(search.replaceSelection(cursor, QStringLiteral("dog")));
        cursor = search.find(cursor, SearchDirection::Forward);
    }
    // A null cursor is how find reports that nothing matched.
    QVERIFY(cursor.isNull());
    QCOMPARE(document.toPlainText(), QStringLiteral("dog dog dog"));
}

// The same DocumentSearch is used before and after an edit, without setting the query again, so a
// text remembered from the first search would miss the new line.
void EditingTest::searchSeesTheTextAsEdited()
{
    QTextDocument document(QStringLiteral("first line\nsecond"));
    DocumentSearch search(&document);
    QVERIFY(search.setQuery(queryFor(QStringLiteral("new"), Plain)).isEmpty());
    QVERIFY(search.find(QTextCursor(&document), SearchDirection::Forward).isNull());
    QTextCursor editing(&document);
    editing.movePosition(QTextCursor::End);
    editing.insertText(QStringLiteral("\nnew"));
    const QTextCursor found = search.find(QTextCursor(&document), SearchDirection::Forward);
    // "first line" is 10 units, "second" 6, and the two line breaks make 18.
    QCOMPARE(found.selectionStart(), 18);
    QCOMPARE(found.selectedText(), QStringLiteral("new"));
    QCOMPARE(search.text(), QStringLiteral("first line\nsecond\nnew"));
}

void EditingTest::loneSurrogatesAreSearchedSafely()
{
    // A low surrogate opens the text and a high one ends it, so neither has its other half. The
    // "b" is at 2.
    QTextDocument document(QString(QChar(0xDC00)) + QStringLiteral("ab") + QChar(0xD800));
    DocumentSearch search(&document);
    QVERIFY(search.setQuery(queryFor(QStringLiteral("b"), Regex)).isEmpty());
    QCOMPARE(search.find(QTextCursor(&document), SearchDirection::Forward).selectionStart(), 2);
    QCOMPARE(int(search.replaceAll(QStringLiteral("c"))), 1);
    // In the text searched, each lone half is replaced by one U+FFFD. That is one unit for one
    // unit, so positions found there still fit the document.
    QCOMPARE(search.text(), QStringLiteral("\uFFFDac\uFFFD"));
    // The document keeps what it held around the match.
    QCOMPARE(document.toRawText(), QString(QChar(0xDC00)) + QStringLiteral("ac") + QChar(0xD800));
}

void EditingTest::lineNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("number"); // -1: refused
    QTest::newRow("digits") << "12" << 12;
    // Full-width digits count as digits, and the ideographic space around them is trimmed like an
    // ordinary one.
    QTest::newRow("full-width, with spaces") << "　３４ " << 34;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("not a number") << "1a" << -1;
    QTest::newRow("negative") << "-1" << -1;
    // The value is beyond the largest 32-bit int, 2147483647, and is refused rather than cut down.
    QTest::newRow("too large for a number") << "99999999999" << -1;
}

void EditingTest::lineNumbers()
{
    QFETCH(QString, typed);
    QFETCH(int, number);
    const std::optional<int> parsed = ParseLineNumber(typed);
    QCOMPARE(parsed.value_or(-1), number);
}

void EditingTest::lineStarts()
{
    QTextDocument document(QStringLiteral("one\ntwo\nthree"));
    QCOMPARE(LineStart(&document, 1).position(), 0);
    QCOMPARE(LineStart(&document, 3).position(), 8);
    QVERIFY(LineStart(&document, 0).isNull());
    QVERIFY(LineStart(&document, 4).isNull());
}

void EditingTest::fillGivesTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sliceMs"); // 0: a piece a turn
    // One unit short of a piece, so whatever is appended first begins on the piece's last unit: an
    // emoji there has its halves at PieceLength - 1 and PieceLength.
    const QString upToAPieceEnd(DocumentFill::PieceLength - 1, u'a');
    // Each repeat is six units, five letters and a break, so the text is six times PieceLength
    // plus the closing x.
    const QString manyPieces = QStringLiteral("かきくけこ\n").repeated(DocumentFill::PieceLength) + u'x';
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("one piece") << QStringLiteral("一行目\n二行目\n") << 0;
    QTest::newRow("surrogate pair across a piece's end") << upToAPieceEnd + QStringLiteral("😀b\nc") << 0;
    QTest::newRow("line break at a piece's end") << upToAPieceEnd + QStringLiteral("\n\nd") << 0;
    QTest::newRow("many pieces") << manyPieces << 0;
    QTest::newRow("many pieces in a turn") << manyPieces << 60000;
    // One line across both parts the text is given in.
    QTest::newRow("one long line") << QString(3 * DocumentFill::PieceLength + 7, u'か') << 0;
}

void EditingTest::fillGivesTheWholeText()
{
    QFETCH(QString, text);
    QFETCH(int, sliceMs);
    QTextDocument document(QStringLiteral("before"));
    // This edit gives the old document an undo history, which the filling has to drop along with
    // the old text.
    QTextCursor(&document).insertText(QStringLiteral("edited "));
    CharacterCount kept(&document); // told of the pieces as the status bar is
    DocumentFill fill(&document);
    fill.setSlice(std::chrono::milliseconds(sliceMs));
    // Both spies are connected before start(), so no signal can slip by unrecorded.
    QSignalSpy progressed(&fill, &DocumentFill::progressed);
    QSignalSpy finished(&fill, &DocumentFill::finished);
    fill.start();
    // Given in two parts, the second while the first goes in, as a file is read.
    const qsizetype half = text.size() / 2;
    fill.append(text.first(half));
    // wait() counts only a signal that arrives while it waits, so append must not emit it
    // directly. This holds for the empty text too: its first part is empty and progress is still
    // reported.
    QVERIFY(progressed.wait(10000));
    fill.append(text.sliced(half));
    // close() tells the fill that no more text will come; finished is awaited only after it.
    fill.close();
    QVERIFY(finished.wait(10000));
    // toRawText is compared because toPlainText would also turn no-break spaces into ordinary
    // ones. It separates paragraphs with U+2029, which is changed back to a line break.
    QCOMPARE(document.toRawText().replace(QChar::ParagraphSeparator, u'\n'), text);
    QCOMPARE(fill.filled(), text.size());
    // The count kept up piece by piece must equal one made over the whole text at once, with one
    // entry for each line of the document.
    QCOMPARE(kept.total(), CountCharacters(text));
    QCOMPARE(qsizetype(kept.lineCounts().size()), qsizetype(document.blockCount()));
    // The history of the text before went with it; edits from here are undone as usual.
    QVERIFY(!document.isUndoAvailable());
    QTextCursor(&document).insertText(QStringLiteral("x"));
    QVERIFY(document.isUndoAvailable());
}

// Creates an application object before the tests run; the signals awaited above depend on its
// event loop.
QTEST_MAIN(EditingTest)
#include "tst_editing.moc"
