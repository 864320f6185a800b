#include "sound/KeyCues.h"

#include <QList>

namespace {

// The Windows virtual-key codes this file deals in.
enum VirtualKey : int {
    VkBack = 0x08,
    VkTab = 0x09,
    VkClear = 0x0C,
    VkReturn = 0x0D,
    VkShift = 0x10,
    VkControl = 0x11,
    VkAlt = 0x12,
    VkPause = 0x13,
    VkCapsLock = 0x14,
    VkKana = 0x15,
    VkKanji = 0x19,
    VkEscape = 0x1B,
    VkConvert = 0x1C,
    VkNonConvert = 0x1D,
    VkSpace = 0x20,
    VkPageUp = 0x21,
    VkPageDown = 0x22,
    VkEnd = 0x23,
    VkHome = 0x24,
    VkLeft = 0x25,
    VkUp = 0x26,
    VkRight = 0x27,
    VkDown = 0x28,
    VkPrintScreen = 0x2C,
    VkInsert = 0x2D,
    VkDelete = 0x2E,
    Vk0 = 0x30,
    Vk1 = 0x31,
    Vk2 = 0x32,
    Vk3 = 0x33,
    Vk4 = 0x34,
    Vk5 = 0x35,
    Vk6 = 0x36,
    Vk7 = 0x37,
    Vk8 = 0x38,
    Vk9 = 0x39,
    VkA = 0x41,
    VkZ = 0x5A,
    VkLeftWindows = 0x5B,
    VkRightWindows = 0x5C,
    VkApplications = 0x5D,
    VkNumpad0 = 0x60,
    VkMultiply = 0x6A,
    VkAdd = 0x6B,
    VkSeparator = 0x6C,
    VkSubtract = 0x6D,
    VkDecimal = 0x6E,
    VkDivide = 0x6F,
    VkF1 = 0x70,
    VkNumLock = 0x90,
    VkScrollLock = 0x91,
    VkOem1 = 0xBA,      // ; :
    VkOemPlus = 0xBB,   // = +
    VkOemComma = 0xBC,  // , <
    VkOemMinus = 0xBD,  // - _
    VkOemPeriod = 0xBE, // . >
    VkOem2 = 0xBF,      // / ?
    VkOem3 = 0xC0,      // ` ~
    VkOem4 = 0xDB,      // [ {
    VkOem5 = 0xDC,      // \ |
    VkOem6 = 0xDD,      // ] }
    VkOem7 = 0xDE,      // ' "
    VkOem102 = 0xE2,    // the extra key of European and Japanese keyboards
    VkProcessKey = 0xE5,
    VkAlphanumeric = 0xF0, // Eisu on Japanese keyboards
};

struct CueRange
{
    int first;
    int last;
    Cue cue;
};

constexpr CueRange cueRanges[] = {
    {VkBack, VkBack, CueErase},
    {VkTab, VkTab, CueKey},
    {VkReturn, VkReturn, CueEnter},
    {VkSpace, VkSpace, CueKey},
    {VkPageUp, VkPageDown, CueMove},
    {VkLeft, VkDown, CueMove},
    {VkDelete, VkDelete, CueErase},
    {Vk0, Vk9, CueKey},
    {VkA, VkZ, CueKey},
    {VkNumpad0, VkAdd, CueKey},
    // The keypad separator stays silent: it is not a key most keypads have.
    {VkSubtract, VkDivide, CueKey},
    {VkOem1, VkOem3, CueKey},
    {VkOem4, VkOem7, CueKey},
    {VkOem102, VkOem102, CueKey},
    {VkProcessKey, VkProcessKey, CueKey},
};

// Keys Qt names by what they do rather than by a character they type.
int namedKeyCode(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VkF1 + (qtKey - Qt::Key_F1);

    switch (qtKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VkReturn;
    case Qt::Key_Backspace:
        return VkBack;
    case Qt::Key_Delete:
        return VkDelete;
    case Qt::Key_Left:
        return VkLeft;
    case Qt::Key_Up:
        return VkUp;
    case Qt::Key_Right:
        return VkRight;
    case Qt::Key_Down:
        return VkDown;
    case Qt::Key_PageUp:
        return VkPageUp;
    case Qt::Key_PageDown:
        return VkPageDown;
    case Qt::Key_Home:
        return VkHome;
    case Qt::Key_End:
        return VkEnd;
    case Qt::Key_Insert:
        return VkInsert;
    case Qt::Key_Clear: // keypad 5 with Num Lock off
        return VkClear;
    case Qt::Key_Escape:
        return VkEscape;

    case Qt::Key_Henkan:
        return VkConvert;
    case Qt::Key_Muhenkan:
        return VkNonConvert;
    case Qt::Key_Hiragana_Katakana:
    case Qt::Key_Hiragana:
    case Qt::Key_Katakana:
    case Qt::Key_Kana_Lock:
    case Qt::Key_Kana_Shift:
        return VkKana;
    case Qt::Key_Zenkaku_Hankaku:
    case Qt::Key_Kanji:
    case Qt::Key_Zenkaku:
    case Qt::Key_Hankaku:
        return VkKanji;
    case Qt::Key_Eisu_toggle:
        return VkAlphanumeric;

    case Qt::Key_Shift:
        return VkShift;
    case Qt::Key_Control:
        return VkControl;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return VkAlt;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
        return VkLeftWindows;
    case Qt::Key_Super_R:
        return VkRightWindows;
    case Qt::Key_Menu:
        return VkApplications;
    case Qt::Key_CapsLock:
        return VkCapsLock;
    case Qt::Key_NumLock:
        return VkNumLock;
    case Qt::Key_ScrollLock:
        return VkScrollLock;
    case Qt::Key_Pause:
        return VkPause;
    case Qt::Key_Print:
        return VkPrintScreen;
    default:
        return 0;
    }
}

#ifndef Q_OS_WIN
// X11 and Wayland key codes: the Linux input code plus 8.
constexpr quint32 ScanCode102nd = 86 + 8;
constexpr quint32 ScanCodeRo = 89 + 8;
constexpr quint32 ScanCodeKeypadDecimal = 83 + 8;
constexpr quint32 ScanCodeYen = 124 + 8;

// Keys that only some keyboards have type characters that also sit on other
// keys (\ and _ on Japanese, < and > on European keyboards), so they are told
// apart by where they are.
int extraKeyCode(quint32 nativeScanCode)
{
    switch (nativeScanCode) {
    case ScanCode102nd:
    case ScanCodeRo:
        return VkOem102;
    case ScanCodeYen:
        return VkOem5;
    default:
        return 0;
    }
}
#endif

int keypadCode(int qtKey, quint32 nativeScanCode)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return VkNumpad0 + (qtKey - Qt::Key_0);

    switch (qtKey) {
    case Qt::Key_Asterisk:
        return VkMultiply;
    case Qt::Key_Plus:
        return VkAdd;
    case Qt::Key_Comma:
#ifndef Q_OS_WIN
        // Layouts with a decimal comma (German, for one) type a separator on
        // the decimal key; it is still the decimal key.
        if (nativeScanCode == ScanCodeKeypadDecimal)
            return VkDecimal;
#else
        Q_UNUSED(nativeScanCode)
#endif
        return VkSeparator;
    case Qt::Key_Minus:
        return VkSubtract;
    case Qt::Key_Period:
        return VkDecimal;
    case Qt::Key_Slash:
        return VkDivide;
    default:
        return 0;
    }
}

// The key that types this character on a US keyboard.
int characterKeyCode(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return VkA + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return Vk0 + (qtKey - Qt::Key_0);

    switch (qtKey) {
    case Qt::Key_Space:
        return VkSpace;

    case Qt::Key_ParenRight:
        return Vk0;
    case Qt::Key_Exclam:
        return Vk1;
    case Qt::Key_At:
        return Vk2;
    case Qt::Key_NumberSign:
        return Vk3;
    case Qt::Key_Dollar:
        return Vk4;
    case Qt::Key_Percent:
        return Vk5;
    case Qt::Key_AsciiCircum:
        return Vk6;
    case Qt::Key_Ampersand:
        return Vk7;
    case Qt::Key_Asterisk:
        return Vk8;
    case Qt::Key_ParenLeft:
        return Vk9;

    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return VkOem1;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return VkOemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return VkOemComma;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return VkOemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return VkOemPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return VkOem2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return VkOem3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return VkOem4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
    case Qt::Key_yen:
        return VkOem5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return VkOem6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return VkOem7;
    default:
        return 0;
    }
}

bool isDeadKey(int qtKey)
{
    return qtKey >= Qt::Key_Dead_Grave && qtKey <= Qt::Key_Dead_Longsolidusoverlay;
}

bool isOnePrintableCharacter(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return codePoints.size() == 1 && QChar::isPrint(char32_t(codePoints.front()));
}

} // namespace

std::optional<Cue> KeyCueFor(int virtualKey)
{
    for (const CueRange &range : cueRanges) {
        if (virtualKey >= range.first && virtualKey <= range.last)
            return range.cue;
    }
    return std::nullopt;
}

int VirtualKeyFor(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                  quint32 nativeVirtualKey, const QString &text)
{
#ifdef Q_OS_WIN
    if (nativeVirtualKey != 0)
        return int(nativeVirtualKey);
#else
    // Elsewhere the native key is a platform key symbol, not a Windows code.
    Q_UNUSED(nativeVirtualKey)
#endif

    // Keypad navigation keys (Num Lock off) arrive as their plain keys and
    // are caught here too.
    if (const int code = namedKeyCode(qtKey))
        return code;
#ifndef Q_OS_WIN
    if (const int code = extraKeyCode(nativeScanCode))
        return code;
#endif
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (const int code = keypadCode(qtKey, nativeScanCode))
            return code;
    }
    if (const int code = characterKeyCode(qtKey))
        return code;

    // Characters such as ä, é and ß, and dead keys, sit on OEM keys on
    // Windows; any OEM punctuation code makes them play as typing.
    if (isDeadKey(qtKey) || isOnePrintableCharacter(text))
        return VkOem1;
    return 0;
}

bool KeyCueAllowed(Qt::KeyboardModifiers modifiers)
{
    if (!modifiers.testFlag(Qt::AltModifier))
        return true;
    return modifiers.testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier);
}
