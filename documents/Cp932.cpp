/*
 * Converts whole strings between CP932 and QString, giving nothing when any part fails to convert.
 * One of two implementations is built: on Windows, code page calls that first measure and then
 * fill a buffer; elsewhere, Qt's codec looked up by name. No state is kept between calls.
 */
#include "documents/Cp932.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QStringDecoder>
#include <QStringEncoder>
#endif

#ifdef Q_OS_WIN

namespace {
constexpr UINT Cp932 = 932;
}

std::optional<QString> Cp932ToText(QByteArrayView bytes)
{
    // The API reports failure for a zero length, so without this empty input would pass for
    // invalid bytes.
    if (bytes.isEmpty())
        return QString();
    const int size = int(bytes.size());
    const int length = MultiByteToWideChar(Cp932, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    QString text(length, Qt::Uninitialized);
    if (MultiByteToWideChar(Cp932, MB_ERR_INVALID_CHARS, bytes.data(), size,
                            reinterpret_cast<wchar_t *>(text.data()), length) != length)
        return std::nullopt;
    return text;
}

std::optional<QByteArray> Cp932FromText(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int size = int(text.size());
    // No best fit: a character without bytes of its own must fail, not turn
    // into a look-alike.
    BOOL lossy = FALSE;
    // The measuring call already sets lossy, so text that does not fit is refused before a buffer
    // is made.
    const int length = WideCharToMultiByte(Cp932, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy)
        return std::nullopt;
    QByteArray bytes(length, Qt::Uninitialized);
    if (WideCharToMultiByte(Cp932, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), length, nullptr, &lossy) != length
        || lossy)
        return std::nullopt;
    return bytes;
}

#else

namespace {
constexpr const char *Cp932Name = "windows-31j";
}

std::optional<QString> Cp932ToText(QByteArrayView bytes)
{
    // Stateless makes a lead byte left alone at the end an error, not something kept for a next
    // call.
    QStringDecoder decoder(Cp932Name, QStringDecoder::Flag::Stateless);
    // Where Qt has no codec of this name, even empty input gives nothing.
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> Cp932FromText(const QString &text)
{
    QStringEncoder encoder(Cp932Name, QStringEncoder::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

#endif
