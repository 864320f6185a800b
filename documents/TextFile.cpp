#include "documents/TextFile.h"

#include "Failure.h"
#include "documents/Cp932.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <optional>

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");

enum class LineEnd { CrLf, Lf };

bool IsCp932LeadByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// With cp932Pairs, a lead byte carries the byte after it along untouched, so
// that byte is never taken for a line break.
QByteArray Normalised(QByteArrayView bytes, LineEnd lineEnd, bool cp932Pairs)
{
    // A line break grows by at most one byte, and only when it ends in CR LF.
    const qsizetype room = lineEnd == LineEnd::CrLf
        ? bytes.size() + bytes.count(Cr) + bytes.count(Lf) : bytes.size();
    QByteArray out(room, Qt::Uninitialized);
    char *to = out.data();
    const char *from = bytes.data();
    const char *const end = from + bytes.size();
    while (from != end) {
        const char c = *from++;
        if (c == Cr || c == Lf) {
            if (c == Cr && from != end && *from == Lf)
                ++from;
            if (lineEnd == LineEnd::CrLf)
                *to++ = Cr;
            *to++ = Lf;
        } else {
            *to++ = c;
            if (cp932Pairs && from != end && IsCp932LeadByte(c))
                *to++ = *from++;
        }
    }
    out.truncate(to - out.constData());
    return out;
}

// Every LF in bytes preceded by a CR. In all three encodings the byte 0x0A
// stands only for '\n'.
QByteArray WithCrLf(const QByteArray &bytes)
{
    const qsizetype lineFeeds = bytes.count(Lf);
    if (lineFeeds == 0)
        return bytes;
    QByteArray out(bytes.size() + lineFeeds, Qt::Uninitialized);
    char *to = out.data();
    for (const char c : bytes) {
        if (c == Lf)
            *to++ = Cr;
        *to++ = c;
    }
    return out;
}

std::optional<DecodedText> DecodedUtf8(QByteArrayView bytes)
{
    const bool bom = bytes.startsWith(Utf8Bom);
    if (bom)
        bytes = bytes.sliced(Utf8Bom.size());
    // The mark we took off is kept in the format; a second one is text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return DecodedText{text, {TextEncoding::Utf8, bom}};
}

std::optional<DecodedText> DecodedCp932(QByteArrayView bytes)
{
    std::optional<QString> text = Cp932ToText(bytes);
    if (!text)
        return std::nullopt;
    // Some byte pairs share a character with another pair; such a file
    // would not come back as it was.
    const std::optional<QByteArray> again = Cp932FromText(*text);
    if (!again || *again != bytes)
        return std::nullopt;
    return DecodedText{*std::move(text), {TextEncoding::Cp932, false}};
}

std::optional<QByteArray> EncodedCp932(const QString &text)
{
    std::optional<QByteArray> bytes = Cp932FromText(text);
    if (!bytes || Cp932ToText(*bytes) != text)
        return std::nullopt;
    return bytes;
}

bool FitsLatin1(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

[[noreturn]] void CannotOpen(const QString &path)
{
    throw Failure(QStringLiteral("ファイル %1 は開けません").arg(path));
}

[[noreturn]] void ChangedWhileRead(const QString &path)
{
    throw Failure(QStringLiteral("ファイル %1 は読み込みの間に変わりました。もう一度開いてください").arg(path));
}

// Only a regular file is read: a FIFO, a device or a folder is refused before
// it can block or stream without end.
bool OpenRegularFile(QFile &file, const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    file.setFileName(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
#endif
}

QByteArray ReadRegularFile(const QString &path, qint64 capacity)
{
    QFile file;
    if (!OpenRegularFile(file, path))
        CannotOpen(path);
    const qint64 size = file.size();
    if (size > capacity)
        throw Failure(QStringLiteral("文字列の大きさが メモ の制限を越えました"));
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < size) {
        const qint64 got = file.read(bytes.data() + filled, size - filled);
        if (got < 0)
            CannotOpen(path);
        if (got == 0)
            ChangedWhileRead(path);
        filled += got;
    }
    // Half of a file that is still being written is not its text.
    char more;
    const qint64 beyond = file.read(&more, 1);
    if (beyond < 0)
        CannotOpen(path);
    if (beyond > 0)
        ChangedWhileRead(path);
    return bytes;
}

} // namespace

QByteArray NormaliseLineBreaks(QByteArrayView bytes)
{
    return Normalised(bytes, LineEnd::CrLf, false);
}

DecodedText DecodeText(QByteArrayView fileBytes)
{
    // Decoding with '\n' line ends gives the text that CR LF ones would, as
    // no encoding here uses the bytes CR or LF inside a character.
    if (auto utf8 = DecodedUtf8(Normalised(fileBytes, LineEnd::Lf, false)))
        return *std::move(utf8);
    if (auto cp932 = DecodedCp932(Normalised(fileBytes, LineEnd::Lf, true)))
        return *std::move(cp932);
    return {QString::fromLatin1(Normalised(fileBytes, LineEnd::Lf, false)),
            {TextEncoding::Latin1, false}};
}

QByteArray EncodeText(const QString &text, TextFormat &format)
{
    switch (format.encoding) {
    case TextEncoding::Utf8:
        if (format.byteOrderMark)
            return WithCrLf(Utf8Bom.toByteArray() + text.toUtf8());
        return WithCrLf(text.toUtf8());
    case TextEncoding::Cp932:
        if (auto bytes = EncodedCp932(text))
            return WithCrLf(*bytes);
        break;
    case TextEncoding::Latin1:
        if (FitsLatin1(text))
            return WithCrLf(text.toLatin1());
        break;
    }
    // UTF-8 holds every character, so nothing typed is lost.
    format = TextFormat{};
    return WithCrLf(text.toUtf8());
}

TextFormat DecodeTextInPieces(QByteArrayView fileBytes, qsizetype pieceBytes, const TakePiece &take)
{
    const bool bom = fileBytes.startsWith(Utf8Bom);
    QByteArrayView rest = bom ? fileBytes.sliced(Utf8Bom.size()) : fileBytes;
    if (!rest.isValidUtf8()) {
        DecodedText whole = DecodeText(fileBytes);
        take(std::move(whole.text), fileBytes.size());
        return whole.format;
    }
    // A sequence cut at a piece's end is finished by the next piece; the mark
    // taken off is kept in the format, and a second one is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    qsizetype taken = fileBytes.size() - rest.size();
    while (!rest.isEmpty()) {
        qsizetype end = qMin(pieceBytes, rest.size());
        // Ending on a line's end, so that no CR LF is cut in two.
        const qsizetype lineEnd = rest.first(end).lastIndexOf(Lf);
        if (lineEnd >= 0 && end < rest.size())
            end = lineEnd + 1;
        else if (rest.at(end - 1) == Cr && end < rest.size() && rest.at(end) == Lf)
            ++end;
        const QByteArrayView piece = rest.first(end);
        taken += end;
        if (!take(decoder(Normalised(piece, LineEnd::Lf, false)), taken))
            break;
        rest = rest.sliced(end);
    }
    return {TextEncoding::Utf8, bom};
}

QByteArray ReadTextFile(const QString &path, qint64 capacity)
{
    return ReadRegularFile(path, capacity);
}

DecodedText LoadTextFile(const QString &path, qint64 capacity)
{
    return DecodeText(ReadRegularFile(path, capacity));
}

TextFormat SaveTextFile(const QString &path, const QString &text, TextFormat format)
{
    const QByteArray bytes = EncodeText(text, format);
    QSaveFile file(path);
    // A writable file in a read-only folder cannot be replaced, only rewritten.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("ファイル %1 を作成できません").arg(path));
    // QSaveFile takes a short write for success; cancelling makes commit
    // fail and discard the temporary file, leaving the old one as it was.
    if (file.write(bytes) != bytes.size())
        file.cancelWriting();
    if (!file.commit())
        throw Failure(QStringLiteral("ストリームへの書き込みエラー"));
    return format;
}

bool ReplacesAnotherFile(const QString &target, const QString &ownFile)
{
    const QFileInfo written(target);
    if (!written.exists() || written.isDir())
        return false;
    if (ownFile.isEmpty())
        return true;
    // The same file under another spelling of its path, or through a link, is still its own;
    // on Windows also under other capitals.
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity fileNames = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity fileNames = Qt::CaseSensitive;
#endif
    const QFileInfo own(ownFile);
    return !own.exists() || QString::compare(own.canonicalFilePath(), written.canonicalFilePath(), fileNames) != 0;
}
