/*
 * Checks with tables of values how a key press gets its cue. VirtualKeyFor turns a Qt key, its
 * modifiers, scan code, native code and text into a Windows virtual key number; KeyCueFor turns
 * that number into a cue or nothing; KeyCueAllowed judges the modifiers alone. A method ending in
 * _data fills the rows, and the method it is named after runs once per row and fetches the columns
 * by name. cueForKeyEvent chains the first two functions, so the number handed from one to the
 * other is tested too. The tests share no state and need no window.
 */
#include "sound/KeyCues.h"

#include <QTest>

namespace {

// Stands for "no cue" in the tables.
constexpr int Silent = -1;

// Flattens an optional cue to one int, so a table column can hold both a cue and its absence and
// QCOMPARE can print either. An empty optional becomes -1, which works as long as no Cue has that
// value.
int cueOrSilent(std::optional<Cue> cue)
{
    return cue ? int(*cue) : Silent;
}

} // namespace

// Qt Test finds the tests by their slot names: a slot ending in _data is not run as a test but
// supplies the rows for the slot with the rest of the name. Both halves of a pair must therefore
// be renamed together, or the QFETCH calls find no data.
class TestKeyCues : public QObject
{
    Q_OBJECT

private slots:
    void keyCueFor_data();
    void keyCueFor();
    void virtualKeyFor_data();
    void virtualKeyFor();
    void cueForKeyEvent_data();
    void cueForKeyEvent();
    void keyCueAllowed_data();
    void keyCueAllowed();
};

// Every range's first and last code, and the codes just outside it.
void TestKeyCues::keyCueFor_data()
{
    // Qt Test checks the type of each value against its column, both when a row is filled and when
    // it is fetched. That is why the enum values below are cast with int(...) and Silent is an
    // int.
    QTest::addColumn<int>("virtualKey");
    QTest::addColumn<int>("cue");

    QTest::newRow("0x00") << 0x00 << Silent;
    QTest::newRow("0x07") << 0x07 << Silent;
    QTest::newRow("0x08 Backspace") << 0x08 << int(CueErase);
    QTest::newRow("0x09 Tab") << 0x09 << int(CueKey);
    QTest::newRow("0x0A") << 0x0A << Silent;
    QTest::newRow("0x0C Clear") << 0x0C << Silent;
    QTest::newRow("0x0D Enter") << 0x0D << int(CueEnter);
    QTest::newRow("0x0E") << 0x0E << Silent;
    // Shift, Ctrl and Alt pressed by themselves have codes of their own and stay silent; what they
    // do to another key's cue is KeyCueAllowed's business.
    QTest::newRow("0x10 Shift") << 0x10 << Silent;
    QTest::newRow("0x11 Ctrl") << 0x11 << Silent;
    QTest::newRow("0x12 Alt") << 0x12 << Silent;
    QTest::newRow("0x14 Caps Lock") << 0x14 << Silent;
    QTest::newRow("0x15 kana") << 0x15 << Silent;
    QTest::newRow("0x19 kanji") << 0x19 << Silent;
    QTest::newRow("0x1B Esc") << 0x1B << Silent;
    QTest::newRow("0x1C convert") << 0x1C << Silent;
    QTest::newRow("0x1D non-convert") << 0x1D << Silent;
    QTest::newRow("0x1F") << 0x1F << Silent;
    QTest::newRow("0x20 Space") << 0x20 << int(CueKey);
    // The moving keys are two ranges, 0x21 to 0x22 and 0x25 to 0x28. End and Home lie between them
    // and are silent, so joining the ranges into 0x21 to 0x28 would fail on the next rows.
    QTest::newRow("0x21 Page Up") << 0x21 << int(CueMove);
    QTest::newRow("0x22 Page Down") << 0x22 << int(CueMove);
    QTest::newRow("0x23 End") << 0x23 << Silent;
    QTest::newRow("0x24 Home") << 0x24 << Silent;
    QTest::newRow("0x25 Left") << 0x25 << int(CueMove);
    QTest::newRow("0x28 Down") << 0x28 << int(CueMove);
    QTest::newRow("0x29") << 0x29 << Silent;
    QTest::newRow("0x2D Insert") << 0x2D << Silent;
    // Delete shares the erasing cue with Backspace at 0x08, although its neighbours 0x2D and 0x2F
    // are silent. It has to be matched as a single code.
    QTest::newRow("0x2E Delete") << 0x2E << int(CueErase);
    QTest::newRow("0x2F") << 0x2F << Silent;
    QTest::newRow("0x30 digit 0") << 0x30 << int(CueKey);
    QTest::newRow("0x39 digit 9") << 0x39 << int(CueKey);
    QTest::newRow("0x3A") << 0x3A << Silent;
    QTest::newRow("0x40") << 0x40 << Silent;
    QTest::newRow("0x41 A") << 0x41 << int(CueKey);
    QTest::newRow("0x5A Z") << 0x5A << int(CueKey);
    QTest::newRow("0x5B left Windows") << 0x5B << Silent;
    QTest::newRow("0x5F") << 0x5F << Silent;
    // The keypad codes that type run from 0x60 to 0x6F with one hole: 0x6C, the separator, is
    // silent. The rows on both sides of the hole keep it from growing or closing.
    QTest::newRow("0x60 keypad 0") << 0x60 << int(CueKey);
    QTest::newRow("0x6B keypad add") << 0x6B << int(CueKey);
    QTest::newRow("0x6C keypad separator") << 0x6C << Silent;
    QTest::newRow("0x6D keypad subtract") << 0x6D << int(CueKey);
    QTest::newRow("0x6F keypad divide") << 0x6F << int(CueKey);
    QTest::newRow("0x70 F1") << 0x70 << Silent;
    QTest::newRow("0x87 F24") << 0x87 << Silent;
    QTest::newRow("0xB9") << 0xB9 << Silent;
    // The punctuation keys form two ranges, 0xBA to 0xC0 and 0xDB to 0xDE, with 0xE2 on its own.
    // The silent rows at 0xB9, 0xC1, 0xDA and 0xDF fix their edges.
    QTest::newRow("0xBA OEM 1") << 0xBA << int(CueKey);
    QTest::newRow("0xC0 OEM 3") << 0xC0 << int(CueKey);
    QTest::newRow("0xC1") << 0xC1 << Silent;
    QTest::newRow("0xDA") << 0xDA << Silent;
    QTest::newRow("0xDB OEM 4") << 0xDB << int(CueKey);
    QTest::newRow("0xDE OEM 7") << 0xDE << int(CueKey);
    QTest::newRow("0xDF") << 0xDF << Silent;
    QTest::newRow("0xE1") << 0xE1 << Silent;
    QTest::newRow("0xE2 OEM 102") << 0xE2 << int(CueKey);
    QTest::newRow("0xE3") << 0xE3 << Silent;
    QTest::newRow("0xE4") << 0xE4 << Silent;
    // Windows reports this code for a key that an input method has taken, so text composed that
    // way still sounds like typing.
    QTest::newRow("0xE5 process key") << 0xE5 << int(CueKey);
    QTest::newRow("0xE6") << 0xE6 << Silent;
    QTest::newRow("0xF0 Eisu") << 0xF0 << Silent;
    QTest::newRow("0xFF") << 0xFF << Silent;
    // The parameter is an int, so values that are no key code at all must be silent too. 0x141 is
    // 0x100 + 0x41: cut down to a byte it would be 0x41, the A key, and would wrongly give CueKey.
    QTest::newRow("negative") << -1 << Silent;
    QTest::newRow("beyond a byte") << 0x141 << Silent;
}

void TestKeyCues::keyCueFor()
{
    QFETCH(int, virtualKey);
    QFETCH(int, cue);

    QCOMPARE(cueOrSilent(KeyCueFor(virtualKey)), cue);
}

// Expected numbers for whole key events. 0 in the last column means that no virtual key was found,
// and the 0x00 row of keyCueFor_data shows that 0 is silent.
void TestKeyCues::virtualKeyFor_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<quint32>("nativeVirtualKey");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("virtualKey");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    // Fills a row with scan code and native code 0, so the result rests on the Qt key, the
    // modifiers and the text alone. The zeros are written 0u because those two columns are quint32
    // and a plain 0 would be an int of the wrong type.
    const auto row = [](const char *name, int qtKey, Qt::KeyboardModifiers modifiers,
                        const QString &text, int virtualKey) {
        QTest::newRow(name) << qtKey << modifiers << 0u << 0u << text << virtualKey;
    };

    row("A", Qt::Key_A, none, "a", 0x41);
    row("shifted Z", Qt::Key_Z, shift, "Z", 0x5A);
    row("0", Qt::Key_0, none, "0", 0x30);
    row("9", Qt::Key_9, none, "9", 0x39);
    // A shifted digit arrives as the character it types and has to be led back to its digit key by
    // the US layout: "!" gives 0x31, the same number as 1.
    row("! is 1", Qt::Key_Exclam, shift, "!", 0x31);
    row("@ is 2", Qt::Key_At, shift, "@", 0x32);
    row("^ is 6", Qt::Key_AsciiCircum, shift, "^", 0x36);
    row("* is 8", Qt::Key_Asterisk, shift, "*", 0x38);
    row("( is 9", Qt::Key_ParenLeft, shift, "(", 0x39);
    row(") is 0", Qt::Key_ParenRight, shift, ")", 0x30);
    // Shift+2 on a Japanese keyboard: the character counts as on US keyboards.
    row("Japanese shifted 2 is quote", Qt::Key_QuoteDbl, shift, "\"", 0xDE);

    row("Tab", Qt::Key_Tab, none, "\t", 0x09);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, which has to land on the same 0x09 as
    // Tab.
    row("Backtab", Qt::Key_Backtab, shift, "", 0x09);
    row("Space", Qt::Key_Space, none, " ", 0x20);
    row("Return", Qt::Key_Return, none, "\r", 0x0D);
    row("Enter", Qt::Key_Enter, none, "\r", 0x0D);
    row("keypad Enter", Qt::Key_Enter, keypad, "\r", 0x0D);
    row("Backspace", Qt::Key_Backspace, none, "\b", 0x08);
    row("Delete", Qt::Key_Delete, none, "\x7f", 0x2E);
    row("Left", Qt::Key_Left, none, "", 0x25);
    row("Up", Qt::Key_Up, none, "", 0x26);
    row("Right", Qt::Key_Right, none, "", 0x27);
    row("Down", Qt::Key_Down, none, "", 0x28);
    row("Page Up", Qt::Key_PageUp, none, "", 0x21);
    row("Page Down", Qt::Key_PageDown, none, "", 0x22);
    row("Home", Qt::Key_Home, none, "", 0x24);
    row("End", Qt::Key_End, none, "", 0x23);
    row("Insert", Qt::Key_Insert, none, "", 0x2D);
    row("Escape", Qt::Key_Escape, none, "\x1b", 0x1B);
    row("F1", Qt::Key_F1, none, "", 0x70);
    row("F12", Qt::Key_F12, none, "", 0x7B);
    row("F24", Qt::Key_F24, none, "", 0x87);

    // With the keypad modifier a digit counts from 0x60 instead of 0x30, so 9 becomes 0x69 and not
    // 0x39. The operators move as well: "+" is 0x6B here but 0xBB on the main keys.
    row("keypad 0", Qt::Key_0, keypad, "0", 0x60);
    row("keypad 9", Qt::Key_9, keypad, "9", 0x69);
    row("keypad *", Qt::Key_Asterisk, keypad, "*", 0x6A);
    row("keypad +", Qt::Key_Plus, keypad, "+", 0x6B);
    row("keypad separator", Qt::Key_Comma, keypad, ",", 0x6C);
    row("keypad -", Qt::Key_Minus, keypad, "-", 0x6D);
    row("keypad decimal", Qt::Key_Period, keypad, ".", 0x6E);
    row("keypad /", Qt::Key_Slash, keypad, "/", 0x6F);
    // The moving and editing keys of the keypad keep their ordinary numbers: Home is 0x24 with or
    // without the keypad modifier. The modifier alone must not push a key into the 0x60 range.
    row("keypad Home", Qt::Key_Home, keypad, "", 0x24);
    row("keypad End", Qt::Key_End, keypad, "", 0x23);
    row("keypad Left", Qt::Key_Left, keypad, "", 0x25);
    row("keypad Page Down", Qt::Key_PageDown, keypad, "", 0x22);
    row("keypad Insert", Qt::Key_Insert, keypad, "", 0x2D);
    row("keypad Delete", Qt::Key_Delete, keypad, "\x7f", 0x2E);

    // The two characters of one US key share one number, as ";" and ":" both give 0xBA. The rows
    // go pair by pair, unshifted first.
    row(";", Qt::Key_Semicolon, none, ";", 0xBA);
    row(":", Qt::Key_Colon, shift, ":", 0xBA);
    row("=", Qt::Key_Equal, none, "=", 0xBB);
    row("+", Qt::Key_Plus, shift, "+", 0xBB);
    row(",", Qt::Key_Comma, none, ",", 0xBC);
    row("<", Qt::Key_Less, shift, "<", 0xBC);
    row("-", Qt::Key_Minus, none, "-", 0xBD);
    row("_", Qt::Key_Underscore, shift, "_", 0xBD);
    row(".", Qt::Key_Period, none, ".", 0xBE);
    row(">", Qt::Key_Greater, shift, ">", 0xBE);
    row("/", Qt::Key_Slash, none, "/", 0xBF);
    row("?", Qt::Key_Question, shift, "?", 0xBF);
    row("`", Qt::Key_QuoteLeft, none, "`", 0xC0);
    row("~", Qt::Key_AsciiTilde, shift, "~", 0xC0);
    row("[", Qt::Key_BracketLeft, none, "[", 0xDB);
    row("{", Qt::Key_BraceLeft, shift, "{", 0xDB);
    row("backslash", Qt::Key_Backslash, none, "\\", 0xDC);
    row("|", Qt::Key_Bar, shift, "|", 0xDC);
    row("]", Qt::Key_BracketRight, none, "]", 0xDD);
    row("}", Qt::Key_BraceRight, shift, "}", 0xDD);
    row("'", Qt::Key_Apostrophe, none, "'", 0xDE);
    row("\"", Qt::Key_QuoteDbl, shift, "\"", 0xDE);
    row("yen", Qt::Key_yen, none, QStringLiteral(u"\u00a5"), 0xDC);

    // Several Qt keys fold into one number here: five kana keys give 0x15 and four others 0x19.
    // keyCueFor_data expects silence for each of the numbers in this group.
    row("Henkan", Qt::Key_Henkan, none, "", 0x1C);
    row("Muhenkan", Qt::Key_Muhenkan, none, "", 0x1D);
    row("Hiragana/Katakana", Qt::Key_Hiragana_Katakana, none, "", 0x15);
    row("Hiragana", Qt::Key_Hiragana, none, "", 0x15);
    row("Katakana", Qt::Key_Katakana, none, "", 0x15);
    row("Kana Lock", Qt::Key_Kana_Lock, none, "", 0x15);
    row("Kana Shift", Qt::Key_Kana_Shift, none, "", 0x15);
    row("Zenkaku/Hankaku", Qt::Key_Zenkaku_Hankaku, none, "", 0x19);
    row("Kanji", Qt::Key_Kanji, none, "", 0x19);
    row("Zenkaku", Qt::Key_Zenkaku, none, "", 0x19);
    row("Hankaku", Qt::Key_Hankaku, none, "", 0x19);
    row("Eisu", Qt::Key_Eisu_toggle, none, "", 0xF0);

    row("Shift", Qt::Key_Shift, shift, "", 0x10);
    row("Control", Qt::Key_Control, Qt::ControlModifier, "", 0x11);
    row("Alt", Qt::Key_Alt, Qt::AltModifier, "", 0x12);
    row("AltGr", Qt::Key_AltGr, none, "", 0x12);
    row("Meta", Qt::Key_Meta, Qt::MetaModifier, "", 0x5B);
    row("Super_L", Qt::Key_Super_L, none, "", 0x5B);
    row("Super_R", Qt::Key_Super_R, none, "", 0x5C);
    row("Menu", Qt::Key_Menu, none, "", 0x5D);
    row("Caps Lock", Qt::Key_CapsLock, none, "", 0x14);
    row("Num Lock", Qt::Key_NumLock, none, "", 0x90);
    row("Scroll Lock", Qt::Key_ScrollLock, none, "", 0x91);
    row("Pause", Qt::Key_Pause, none, "", 0x13);
    row("Print", Qt::Key_Print, none, "", 0x2C);

    // Dead keys and letters with no place on a US keyboard share 0xBA, a number with the typing
    // cue, so they are heard like other typing. The rows for the first and last dead key fix the
    // ends of that range.
    row("dead acute", Qt::Key_Dead_Acute, none, "", 0xBA);
    row("dead grave, first dead key", Qt::Key_Dead_Grave, none, "", 0xBA);
    row("dead long solidus, last dead key", Qt::Key_Dead_Longsolidusoverlay, none, "", 0xBA);
    row("a umlaut", Qt::Key_Adiaeresis, none, QStringLiteral(u"\u00e4"), 0xBA);
    row("e acute", Qt::Key_Eacute, none, QStringLiteral(u"\u00e9"), 0xBA);
    row("sharp s", Qt::Key_ssharp, none, QStringLiteral(u"\u00df"), 0xBA);
    row("unknown key typing a euro", Qt::Key_unknown, none, QStringLiteral(u"\u20ac"), 0xBA);
    // This character takes two UTF-16 units in a QString, so text.size() is 2 although one
    // character was typed. Counting units would treat it like the "two characters" row below and
    // return 0.
    row("one character outside the BMP", Qt::Key_unknown, none,
        QStringLiteral(u"\U0001D11E"), 0xBA);
    row("two characters", Qt::Key_unknown, none, "ab", 0);
    row("control character", Qt::Key_unknown, Qt::ControlModifier, "\x01", 0);
    row("no text", Qt::Key_unknown, none, "", 0);
    row("volume key", Qt::Key_VolumeUp, none, "", 0);

#ifdef Q_OS_WIN
    // The native code beats what the key and text suggest: a comma with the keypad modifier would
    // otherwise give 0x6C, which is silent, while 0x6E has the typing cue.
    QTest::newRow("native code wins") << int(Qt::Key_Comma) << keypad << 0x53u << 0x6Eu
                                      << QString(",") << 0x6E;
    QTest::newRow("no native code") << int(Qt::Key_A) << none << 0x1Eu << 0u << QString("a")
                                    << 0x41;
#else
    // X11 passes its own key symbol here (0x61 for a), which is no Windows code.
    QTest::newRow("native key symbol ignored") << int(Qt::Key_A) << none << 38u << 0x61u
                                               << QString("a") << 0x41;

    // Scan codes are X11 key codes: the Linux input code plus 8.
    QTest::newRow("102nd key <") << int(Qt::Key_Less) << none << 94u << 0u << QString("<")
                                 << 0xE2;
    // 94 is input code 86 plus 8. Judged by its character alone ">" gives 0xBE, as in the table
    // above, so here the position of the key decides.
    QTest::newRow("102nd key >") << int(Qt::Key_Greater) << shift << 94u << 0u << QString(">")
                                 << 0xE2;
    // 97 is 89 plus 8. The character is again not enough: the same backslash gives 0xDC from the
    // yen key (132) and the US key (51) below, but 0xE2 from this one.
    QTest::newRow("Japanese ro key \\") << int(Qt::Key_Backslash) << none << 97u << 0u
                                        << QString("\\") << 0xE2;
    QTest::newRow("Japanese ro key _") << int(Qt::Key_Underscore) << shift << 97u << 0u
                                       << QString("_") << 0xE2;
    QTest::newRow("Japanese yen key \\") << int(Qt::Key_Backslash) << none << 132u << 0u
                                         << QString("\\") << 0xDC;
    QTest::newRow("Japanese yen key |") << int(Qt::Key_Bar) << shift << 132u << 0u
                                        << QString("|") << 0xDC;
    QTest::newRow("US backslash key") << int(Qt::Key_Backslash) << none << 51u << 0u
                                      << QString("\\") << 0xDC;
    // The counterpart of the 102nd key row: the same "<" typed from scan code 59 belongs to the
    // ordinary comma key and stays 0xBC.
    QTest::newRow("US comma key") << int(Qt::Key_Less) << shift << 59u << 0u << QString("<")
                                  << 0xBC;
    // Layouts with a decimal comma type "," from the decimal key. By character it would be the
    // silent separator 0x6C; scan code 91 makes it 0x6E, which sounds, while scan code 129 in the
    // next row stays 0x6C.
    QTest::newRow("decimal comma on the keypad decimal key")
        << int(Qt::Key_Comma) << keypad << 91u << 0u << QString(",") << 0x6E;
    QTest::newRow("keypad comma key") << int(Qt::Key_Comma) << keypad << 129u << 0u
                                      << QString(",") << 0x6C;
    // The same scan code 91, but the key now acts as Delete, so it must give the erasing key 0x2E
    // and not the decimal 0x6E.
    QTest::newRow("keypad Delete on the decimal key")
        << int(Qt::Key_Delete) << keypad << 91u << 0u << QString("\x7f") << 0x2E;
#endif
}

void TestKeyCues::virtualKeyFor()
{
    QFETCH(int, qtKey);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint32, scanCode);
    QFETCH(quint32, nativeVirtualKey);
    QFETCH(QString, text);
    QFETCH(int, virtualKey);

    QCOMPARE(VirtualKeyFor(qtKey, modifiers, scanCode, nativeVirtualKey, text), virtualKey);
}

// Both steps together, for keys where a slip in either would change what is heard.
void TestKeyCues::cueForKeyEvent_data()
{
    // There are no columns for the scan code and the native code; the test passes 0 for both, so
    // these rows hold on every platform.
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cue");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;

    QTest::newRow("dead key types") << int(Qt::Key_Dead_Circumflex) << none << QString()
                                    << int(CueKey);
    QTest::newRow("a umlaut types") << int(Qt::Key_Adiaeresis) << none
                                    << QStringLiteral(u"\u00e4") << int(CueKey);
    // Keypad 5 becomes 0x65, inside the typing range. With Num Lock off the same key arrives as
    // Key_Clear and has to be silent, as a later row checks.
    QTest::newRow("keypad 5 types") << int(Qt::Key_5) << keypad << QString("5") << int(CueKey);
    QTest::newRow("keypad separator is silent") << int(Qt::Key_Comma) << keypad << QString(",")
                                                << Silent;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << QString("\r")
                                  << int(CueEnter);
    QTest::newRow("keypad Delete erases") << int(Qt::Key_Delete) << keypad << QString()
                                          << int(CueErase);
    QTest::newRow("keypad Up moves") << int(Qt::Key_Up) << keypad << QString() << int(CueMove);
    QTest::newRow("keypad Home is silent") << int(Qt::Key_Home) << keypad << QString()
                                           << Silent;
    QTest::newRow("keypad 5 without Num Lock is silent") << int(Qt::Key_Clear) << keypad
                                                         << QString() << Silent;
    QTest::newRow("Henkan is silent") << int(Qt::Key_Henkan) << none << QString() << Silent;
    QTest::newRow("Eisu is silent") << int(Qt::Key_Eisu_toggle) << none << QString() << Silent;
    QTest::newRow("Escape is silent") << int(Qt::Key_Escape) << none << QString("\x1b")
                                      << Silent;
}

void TestKeyCues::cueForKeyEvent()
{
    QFETCH(int, qtKey);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(int, cue);

    QCOMPARE(cueOrSilent(KeyCueFor(VirtualKeyFor(qtKey, modifiers, 0, 0, text))), cue);
}

void TestKeyCues::keyCueAllowed_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("no modifier") << Qt::KeyboardModifiers() << true;
    // Qt::ShiftModifier alone is a plain enum value, not the flags type of the column, so single
    // modifiers are wrapped. Joining two with | already yields the flags type.
    QTest::newRow("Shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    // The rule these rows spell out: the cue is refused when Alt is held without Ctrl and without
    // Shift. Meta, keypad and group switch do not count, so adding one of them to Alt still gives
    // false, while Meta without Alt gives true.
    QTest::newRow("Alt") << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("Alt+Shift") << (Qt::AltModifier | Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Alt") << (Qt::ControlModifier | Qt::AltModifier) << true;
    QTest::newRow("Ctrl+Alt+Shift")
        << (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << true;
    QTest::newRow("Alt+Meta") << (Qt::AltModifier | Qt::MetaModifier) << false;
    QTest::newRow("Alt on the keypad") << (Qt::AltModifier | Qt::KeypadModifier) << false;
    QTest::newRow("Alt+group switch") << (Qt::AltModifier | Qt::GroupSwitchModifier) << false;
    QTest::newRow("Meta") << Qt::KeyboardModifiers(Qt::MetaModifier) << true;
}

void TestKeyCues::keyCueAllowed()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, allowed);

    QCOMPARE(KeyCueAllowed(modifiers), allowed);
}

// Makes a main function without an application object, which is enough because the tested
// functions take plain values. The .moc file has to be included below because the class with
// Q_OBJECT is declared in this source file.
QTEST_APPLESS_MAIN(TestKeyCues)
#include "tst_keycues.moc"
