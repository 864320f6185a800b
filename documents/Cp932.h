#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// CP932 (Windows' Shift_JIS) through the system's own tables: ICU behind
// QStringDecoder on Linux, code page 932 on Windows, whose Qt has no ICU.

// The text of bytes; nothing when a byte sequence is not CP932.
std::optional<QString> Cp932ToText(QByteArrayView bytes);
// text in CP932; nothing when a character has no CP932 bytes.
std::optional<QByteArray> Cp932FromText(const QString &text);
