#pragma once

#include "documents/TextFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// What it takes to put unsaved text back as it was: the text, where Save would
// write it, and the format it is written in.
struct RecoveryCopy
{
    QString text;
    QString documentName;   // as an absolute path, or empty for a new document
    QString documentEnding; // ".txt", ".TXT" or empty
    QString documentFile;   // the file the text was read from or last saved to, or empty
    QString titleName;      // the window title's document part
    TextFormat format;
    QDateTime savedAt;
};

// An empty text without a name has nothing in it to restore: no copy of it is
// kept or offered.
bool IsWorthKeeping(const RecoveryCopy &copy);

// The bytes of a recovery file: a signature line, one line of JSON with the
// document's details and the text's length, then the text in UTF-8.
QByteArray EncodeRecoveryCopy(const RecoveryCopy &copy);

// The copy in bytes, or none for anything that is not a whole recovery file.
std::optional<RecoveryCopy> DecodeRecoveryCopy(const QByteArray &bytes);
