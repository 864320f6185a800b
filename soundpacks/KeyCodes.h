#pragma once

#include <QString>
#include <QtGlobal>

// The keys of a sound pack are named two ways: version 1 by IOHook's numbers
// (PC set-1 scan codes, the 0xE0 keys with a prefix of their own), version 2
// by the names of KeyboardEvent.code. Within Clattern a pack's key is the
// IOHook number; the functions below bring every naming to it. 0: no key known.

// An IOHook number as packs write it, the second numbering of the navigation
// keys (61000 ↑ ...) included.
int PackKeyForIoHook(int code);
// A KeyboardEvent.code name ("KeyA", "Space", "IntlYen", ...).
int PackKeyForCodeName(const QString &name);
// The KeyboardEvent.code name of a pack key, or an empty string.
QString CodeNameForPackKey(int packKey);

// From a key event's native scan code: the X11 keycode (the evdev code + 8).
int PackKeyForX11Keycode(quint32 keycode);
// From a key event's native scan code on Windows: the set-1 scan code, with
// 0x100 for the keys that send an 0xE0 prefix (0xE000 is taken as well).
int PackKeyForWindowsScanCode(quint32 scanCode);
// The one of the two above that fits the system the program runs on.
int PackKeyForNativeScanCode(quint32 nativeScanCode);

// KeyA: the sound of a key that a pack does not define.
inline constexpr int PackKeyA = 30;
