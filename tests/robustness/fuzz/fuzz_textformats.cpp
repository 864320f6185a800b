// Loading and saving, for any bytes a file may hold: the text decoded from
// them saves back as the same bytes with CR LF line breaks, and those bytes
// load again as the same text in the same format, whole or in pieces.

#include "FuzzProperty.h"
#include "documents/DocumentNames.h"
#include "documents/TextFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(data, qsizetype(size));

    const DecodedText loaded = DecodeText(input);
    TextFormat format = loaded.format;
    const QByteArray saved = EncodeText(loaded.text, format);
    Require(format == loaded.format, "an unedited text saves in the format it was loaded in");
    Require(saved == NormaliseLineBreaks(input), "an unedited text saves as the bytes it was loaded from");

    const DecodedText reloaded = DecodeText(saved);
    Require(reloaded.text == loaded.text, "the saved bytes load as the same text");
    Require(reloaded.format == loaded.format, "the saved bytes load in the same format");
    Require(!loaded.text.contains(u'\r'), "no CR is left in the text");

    // A big file is decoded in pieces: any piece size gives the same text.
    const qsizetype pieceBytes = size == 0 ? 1 : 1 + data[0] % 7;
    QString pieces;
    const TextFormat inPieces = DecodeTextInPieces(input, pieceBytes, [&](QString piece, qsizetype) {
        pieces += piece;
        return true;
    });
    Require(pieces == loaded.text, "decoded in pieces, the text is the same");
    Require(inPieces == loaded.format, "decoded in pieces, the format is the same");

    // Any text may end up as a dropped file's path.
    Require(StripTxt(loaded.text) + TxtEndingOf(loaded.text) == loaded.text, "the ending splits off exactly");
    Require(BaseNameOf(loaded.text).size() <= FileNameOf(loaded.text).size(), "a base name is part of the name");
    return 0;
}
