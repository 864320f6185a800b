/*
 * Translates between the numberings of keyboard keys through one constant table. Each lookup
 * towards a pack key scans the table with a test of its own and turns the row found into the
 * IOHook number, so every naming of a key ends in the same value. The way back, from pack key to
 * name, scans the same rows. Nothing is kept between calls, and 0 or an empty string stands for a
 * key that is not in the table.
 */
#include "soundpacks/KeyCodes.h"

#include <array>

namespace {

// One physical key under all its names. Scan code and prefix flag identify it only together: 0x1C
// alone is Enter, with the prefix NumpadEnter.
struct Key
{
    int scanCode;  // PC set 1
    bool extended; // sent with an 0xE0 prefix
    int evdev;
    const char *name;
};

// The keys of US and JIS keyboards. The main block's evdev codes are its
// scan codes; the 0xE0 keys and the Japanese ones have codes of their own.
constexpr Key Keys[] = {
    {0x01, false, 1, "Escape"},
    {0x02, false, 2, "Digit1"},
    {0x03, false, 3, "Digit2"},
    {0x04, false, 4, "Digit3"},
    {0x05, false, 5, "Digit4"},
    {0x06, false, 6, "Digit5"},
    {0x07, false, 7, "Digit6"},
    {0x08, false, 8, "Digit7"},
    {0x09, false, 9, "Digit8"},
    {0x0A, false, 10, "Digit9"},
    {0x0B, false, 11, "Digit0"},
    {0x0C, false, 12, "Minus"},
    {0x0D, false, 13, "Equal"},
    {0x0E, false, 14, "Backspace"},
    {0x0F, false, 15, "Tab"},
    {0x10, false, 16, "KeyQ"},
    {0x11, false, 17, "KeyW"},
    {0x12, false, 18, "KeyE"},
    {0x13, false, 19, "KeyR"},
    {0x14, false, 20, "KeyT"},
    {0x15, false, 21, "KeyY"},
    {0x16, false, 22, "KeyU"},
    {0x17, false, 23, "KeyI"},
    {0x18, false, 24, "KeyO"},
    {0x19, false, 25, "KeyP"},
    {0x1A, false, 26, "BracketLeft"},
    {0x1B, false, 27, "BracketRight"},
    {0x1C, false, 28, "Enter"},
    {0x1D, false, 29, "ControlLeft"},
    {0x1E, false, 30, "KeyA"},
    {0x1F, false, 31, "KeyS"},
    {0x20, false, 32, "KeyD"},
    {0x21, false, 33, "KeyF"},
    {0x22, false, 34, "KeyG"},
    {0x23, false, 35, "KeyH"},
    {0x24, false, 36, "KeyJ"},
    {0x25, false, 37, "KeyK"},
    {0x26, false, 38, "KeyL"},
    {0x27, false, 39, "Semicolon"},
    {0x28, false, 40, "Quote"},
    {0x29, false, 41, "Backquote"}, // 半角/全角 on a JIS keyboard
    {0x2A, false, 42, "ShiftLeft"},
    {0x2B, false, 43, "Backslash"},
    {0x2C, false, 44, "KeyZ"},
    {0x2D, false, 45, "KeyX"},
    {0x2E, false, 46, "KeyC"},
    {0x2F, false, 47, "KeyV"},
    {0x30, false, 48, "KeyB"},
    {0x31, false, 49, "KeyN"},
    {0x32, false, 50, "KeyM"},
    {0x33, false, 51, "Comma"},
    {0x34, false, 52, "Period"},
    {0x35, false, 53, "Slash"},
    {0x36, false, 54, "ShiftRight"},
    {0x37, false, 55, "NumpadMultiply"},
    {0x38, false, 56, "AltLeft"},
    {0x39, false, 57, "Space"},
    {0x3A, false, 58, "CapsLock"},
    {0x3B, false, 59, "F1"},
    {0x3C, false, 60, "F2"},
    {0x3D, false, 61, "F3"},
    {0x3E, false, 62, "F4"},
    {0x3F, false, 63, "F5"},
    {0x40, false, 64, "F6"},
    {0x41, false, 65, "F7"},
    {0x42, false, 66, "F8"},
    {0x43, false, 67, "F9"},
    {0x44, false, 68, "F10"},
    {0x45, false, 69, "NumLock"},
    {0x46, false, 70, "ScrollLock"},
    {0x47, false, 71, "Numpad7"},
    {0x48, false, 72, "Numpad8"},
    {0x49, false, 73, "Numpad9"},
    {0x4A, false, 74, "NumpadSubtract"},
    {0x4B, false, 75, "Numpad4"},
    {0x4C, false, 76, "Numpad5"},
    {0x4D, false, 77, "Numpad6"},
    {0x4E, false, 78, "NumpadAdd"},
    {0x4F, false, 79, "Numpad1"},
    {0x50, false, 80, "Numpad2"},
    {0x51, false, 81, "Numpad3"},
    {0x52, false, 82, "Numpad0"},
    {0x53, false, 83, "NumpadDecimal"},
    {0x56, false, 86, "IntlBackslash"},
    {0x57, false, 87, "F11"},
    {0x58, false, 88, "F12"},
    {0x70, false, 93, "KanaMode"},   // カタカナ/ひらがな
    {0x73, false, 89, "IntlRo"},     // ろ
    {0x79, false, 92, "Convert"},    // 変換
    {0x7B, false, 94, "NonConvert"}, // 無変換
    {0x7D, false, 124, "IntlYen"},   // ￥
    {0x1C, true, 96, "NumpadEnter"},
    {0x1D, true, 97, "ControlRight"},
    {0x35, true, 98, "NumpadDivide"},
    {0x37, true, 99, "PrintScreen"},
    {0x38, true, 100, "AltRight"},
    {0x47, true, 102, "Home"},
    {0x48, true, 103, "ArrowUp"},
    {0x49, true, 104, "PageUp"},
    {0x4B, true, 105, "ArrowLeft"},
    {0x4D, true, 106, "ArrowRight"},
    {0x4F, true, 107, "End"},
    {0x50, true, 108, "ArrowDown"},
    {0x51, true, 109, "PageDown"},
    {0x52, true, 110, "Insert"},
    {0x53, true, 111, "Delete"},
    {0x5B, true, 125, "MetaLeft"},
    {0x5C, true, 126, "MetaRight"},
    {0x5D, true, 127, "ContextMenu"},
};

// Means something only for extended keys: without the prefix the same four codes are Numpad8, 4, 6
// and 2. ioHookOf() therefore tests the flag first.
bool isArrow(int scanCode)
{
    return scanCode == 0x48 || scanCode == 0x4B || scanCode == 0x4D || scanCode == 0x50;
}

// IOHook prefixes the arrows with 0xE000, the other 0xE0 keys with 0x0E00.
int ioHookOf(const Key &key)
{
    // Plain keys keep their scan code, so KeyA is 0x1E, or 30, which is PackKeyA.
    if (!key.extended)
        return key.scanCode;
    // ArrowUp becomes 0xE048 (57416), Delete 0x0E53 (3667). The prefix keeps them apart from
    // Numpad8 (72) and NumpadDecimal (83).
    return (isArrow(key.scanCode) ? 0xE000 : 0x0E00) | key.scanCode;
}

// Returns the pack key of the first row that matches. No row has scan code 0, so 0 is free to mean
// that none did.
template <typename Match>
int find(Match match)
{
    for (const Key &key : Keys)
        if (match(key))
            return ioHookOf(key);
    return 0;
}

} // namespace

// Normalizes as well as checks: 61000 is 0xEE48, scan code 0x48 with the prefix, and comes back as
// ArrowUp's 57416. A number already in the usual form comes back unchanged.
int PackKeyForIoHook(int code)
{
    // The second numbering of the navigation keys: 0xEE00 | the scan code.
    const bool windowsNavigation = (code & 0xFF00) == 0xEE00;
    const bool ioHookPrefix = (code & 0xFF00) == 0x0E00 || (code & 0xFF00) == 0xE000;
    const int scanCode = code & 0xFF;
    // The masks above look at the second byte only, so numbers over 0xFFFF have to be refused
    // here, along with zero, negative ones and unknown prefixes.
    if (code <= 0 || code > 0xFFFF || (code > 0xFF && !windowsNavigation && !ioHookPrefix))
        return 0;
    const bool extended = code > 0xFF;
    return find([&](const Key &key) {
        if (key.scanCode != scanCode || key.extended != extended)
            return false;
        // With the usual prefixes the whole number must agree: 0x0E48 is refused, because an arrow
        // carries 0xE000. The second numbering has one prefix for all extended keys, so there the
        // scan code is enough.
        return !extended || windowsNavigation || ioHookOf(key) == code;
    });
}

// The comparison is exact, capitals included: "keya" gives 0.
int PackKeyForCodeName(const QString &name)
{
    return find([&](const Key &key) { return name == QLatin1String(key.name); });
}

// Takes only the form ioHookOf() makes; a number in the second numbering has to go through
// PackKeyForIoHook() first.
QString CodeNameForPackKey(int packKey)
{
    for (const Key &key : Keys)
        if (ioHookOf(key) == packKey)
            return QLatin1String(key.name);
    return {};
}

// Keycode 38 is evdev 30, KeyA; keycode 111 is evdev 103, ArrowUp, which gives 0xE048.
int PackKeyForX11Keycode(quint32 keycode)
{
    return keycode <= 8 ? 0 : find([&](const Key &key) { return quint32(key.evdev) + 8 == keycode; });
}

int PackKeyForWindowsScanCode(quint32 scanCode)
{
    // 0x148 and 0xE048 both mean ArrowUp, while 0x48 stays Numpad8.
    const bool extended = (scanCode & 0xFF00) == 0x100 || (scanCode & 0xFF00) == 0xE000;
    if (scanCode > 0xFF && !extended)
        return 0;
    const int code = int(scanCode & 0xFF);
    return find([&](const Key &key) { return key.scanCode == code && key.extended == extended; });
}

// The system is chosen when the program is compiled; outside Windows the number is taken as an X11
// keycode.
int PackKeyForNativeScanCode(quint32 nativeScanCode)
{
#ifdef Q_OS_WIN
    return PackKeyForWindowsScanCode(nativeScanCode);
#else
    return PackKeyForX11Keycode(nativeScanCode);
#endif
}
