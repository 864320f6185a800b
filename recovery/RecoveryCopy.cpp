/*
 * Turns a recovery copy into the bytes of one file and back. The encoder puts a signature, one
 * line of JSON details and the raw UTF-8 text in a row; the decoder peels them off in that order
 * and returns nothing at the first part that does not fit. Both sides share the signature and the
 * encoding names, so a change to either makes copies already on disk unreadable.
 */
#include "recovery/RecoveryCopy.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QByteArray Signature = QByteArrayLiteral("Clattern recovery copy 1\n");

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Cp932:
        return QStringLiteral("CP932");
    case TextEncoding::Latin1:
        return QStringLiteral("Latin-1");
    }
    return {};
}

std::optional<TextEncoding> encodingNamed(const QString &name)
{
    // Searching through encodingName keeps both directions in step, but a new encoding must also
    // join this list or its copies are refused.
    for (TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Cp932, TextEncoding::Latin1})
        if (encodingName(encoding) == name)
            return encoding;
    return std::nullopt;
}

} // namespace

bool IsWorthKeeping(const RecoveryCopy &copy)
{
    // A named document emptied of its text still counts, since the emptying is itself an unsaved
    // change.
    return !copy.text.isEmpty() || !copy.documentName.isEmpty();
}

QByteArray EncodeRecoveryCopy(const RecoveryCopy &copy)
{
    // Converted first because the length recorded below counts UTF-8 bytes, not characters: "あ"
    // counts as 3.
    const QByteArray text = copy.text.toUtf8();
    const QJsonObject details{
        {QStringLiteral("name"), copy.documentName},
        {QStringLiteral("ending"), copy.documentEnding},
        {QStringLiteral("file"), copy.documentFile},
        {QStringLiteral("title"), copy.titleName},
        {QStringLiteral("encoding"), encodingName(copy.format.encoding)},
        {QStringLiteral("bom"), copy.format.byteOrderMark},
        {QStringLiteral("saved"), copy.savedAt.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("length"), double(text.size())},
    };
    // Compact JSON has no raw line break, and one inside a name is escaped, so the first '\n'
    // after the signature ends the details.
    return Signature + QJsonDocument(details).toJson(QJsonDocument::Compact) + '\n' + text;
}

std::optional<RecoveryCopy> DecodeRecoveryCopy(const QByteArray &bytes)
{
    if (!bytes.startsWith(Signature))
        return std::nullopt;
    const qsizetype detailsEnd = bytes.indexOf('\n', Signature.size());
    if (detailsEnd < 0)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes.mid(Signature.size(), detailsEnd - Signature.size()), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonObject details = json.object();

    // With an empty text the '\n' is the last byte, and this is an empty view.
    const QByteArrayView text = QByteArrayView(bytes).sliced(detailsEnd + 1);
    const std::optional<TextEncoding> encoding = encodingNamed(details.value(QStringLiteral("encoding")).toString());
    const QDateTime savedAt = QDateTime::fromString(details.value(QStringLiteral("saved")).toString(), Qt::ISODateWithMs);
    const QString ending = details.value(QStringLiteral("ending")).toString();
    // A copy cut short, or one that was never ours, is not offered.
    if (!encoding || !savedAt.isValid() || details.value(QStringLiteral("length")).toDouble(-1) != double(text.size())
        || !(ending.isEmpty() || ending == QLatin1String(".txt") || ending == QLatin1String(".TXT")))
        return std::nullopt;

    RecoveryCopy copy;
    copy.text = QString::fromUtf8(text);
    copy.documentName = details.value(QStringLiteral("name")).toString();
    copy.documentEnding = ending;
    // A missing key gives an empty string here rather than a refusal.
    copy.documentFile = details.value(QStringLiteral("file")).toString(); // not in older copies
    copy.titleName = details.value(QStringLiteral("title")).toString();
    copy.format = {*encoding, details.value(QStringLiteral("bom")).toBool()};
    copy.savedAt = savedAt;
    return copy;
}
