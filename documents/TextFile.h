#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// Plain-text files as the editor keeps them: lines separated by '\n' in
// memory, CR LF on disk, and the file's own encoding written back unchanged.

enum class TextEncoding { Utf8, Cp932, Latin1 };

struct TextFormat
{
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false;

    bool operator==(const TextFormat &) const = default;
};

struct DecodedText
{
    QString text;
    TextFormat format;
};

// The text area's capacity, in bytes of file.
inline constexpr qint64 TextCapacity = 256 * 1024 * 1024;

// Every CR LF, lone CR and lone LF in bytes as one CR LF.
QByteArray NormaliseLineBreaks(QByteArrayView bytes);

// The text in fileBytes and the format it was stored in: UTF-8 when the bytes
// are UTF-8, else CP932 when they are CP932 exactly, else one Latin-1
// character for each byte.
DecodedText DecodeText(QByteArrayView fileBytes);

// Hands text to a taker a piece at a time, with the bytes of the file taken
// so far; false from the taker stops the decoding.
using TakePiece = std::function<bool(QString text, qsizetype bytesTaken)>;

// DecodeText's text in pieces handed to take as soon as each is decoded, and
// the format. UTF-8 comes in pieces of about pieceBytes of file, ending at a
// line's end where one is near; the other encodings in one piece.
TextFormat DecodeTextInPieces(QByteArrayView fileBytes, qsizetype pieceBytes, const TakePiece &take);

// text as file bytes in format. When format cannot hold every character of
// text, the bytes are UTF-8 instead and format says so.
QByteArray EncodeText(const QString &text, TextFormat &format);

// All three throw Failure.
// The bytes of a regular file that still has them all once they are read.
QByteArray ReadTextFile(const QString &path, qint64 capacity = TextCapacity);
DecodedText LoadTextFile(const QString &path, qint64 capacity = TextCapacity);
// Returns the format actually written.
TextFormat SaveTextFile(const QString &path, const QString &text, TextFormat format);

// Whether writing target would replace a file other than ownFile, the file the
// document was read from or last written to ("" for a document with none). A
// folder is not replaced: writing there fails.
bool ReplacesAnotherFile(const QString &target, const QString &ownFile);
