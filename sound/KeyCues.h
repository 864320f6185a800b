#pragma once

#include "sound/Cues.h"

#include <QString>
#include <QtCore/qnamespace.h>

#include <optional>

// Keys are sorted into cues by their Windows virtual-key code, so that a key
// sounds the same on every platform. VirtualKeyFor() brings a Qt key event to
// that code first.

// The cue for a key, or none for keys that play nothing (Home, End, Esc,
// function keys, modifiers, input-method switches, ...).
std::optional<Cue> KeyCueFor(int virtualKey);

// The Windows virtual-key code of a Qt key event, or 0 when it has none.
// Takes the parts of a QKeyEvent so that it can be used and tested without one.
int VirtualKeyFor(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode,
                  quint32 nativeVirtualKey, const QString &text);

// False for a key pressed with Alt alone: that opens a menu rather than types.
bool KeyCueAllowed(Qt::KeyboardModifiers modifiers);
