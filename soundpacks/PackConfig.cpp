/*
 * Reads the bytes of a pack's config.json into a PackConfig, in either of the two versions.
 * ReadPackConfig takes the name and the version from the root object and hands it to that
 * version's reader, which builds a PackKeySound for a key and stores it through addKey. A fault
 * found on the way is thrown as BadConfig and caught in ReadPackConfig, so callers see only false
 * and a reason. Both readers end in the same form, start and length in milliseconds. No audio file
 * is opened here, so whether a slice fits its file is left open.
 */
#include "soundpacks/PackConfig.h"

#include "soundpacks/KeyCodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

QString PackError::message() const
{
    // The three-argument arg() fills the places in one pass: a "%1" inside a file name stays as it
    // is.
    return QStringLiteral("サウンド パック「%1」を使えません。\nファイル: %2\n理由: %3").arg(pack, file, reason);
}

namespace {

// A fault found in config.json: its reason.
struct BadConfig
{
    QString reason;
};

QString missing(const QString &field)
{
    return QStringLiteral("「%1」がありません").arg(field);
}

// An absent field, one of another type and an empty string are all refused with the same reason.
QString requiredString(const QJsonObject &object, const QString &field)
{
    const QJsonValue value = object.value(field);
    if (!value.isString() || value.toString().isEmpty())
        throw BadConfig{missing(field)};
    return value.toString();
}

// An empty object passes; a pack without a single key is refused at the end of ReadPackConfig.
QJsonObject requiredObject(const QJsonObject &object, const QString &field)
{
    const QJsonValue value = object.value(field);
    if (!value.isObject())
        throw BadConfig{missing(field)};
    return value.toObject();
}

// Zero passes, as a slice may start at the file's beginning. A number written as a string is
// refused. `key` serves only the message.
double milliseconds(const QJsonValue &value, const QString &key)
{
    const double ms = value.toDouble(std::nan(""));
    if (!value.isDouble() || !std::isfinite(ms))
        throw BadConfig{QStringLiteral("キー %1 の時間が数ではありません").arg(key)};
    if (ms < 0)
        throw BadConfig{QStringLiteral("キー %1 の時間が負です").arg(key)};
    return ms;
}

// A pair of numbers: [start, length] in version 1, [start, end] in version 2.
PackSegment segment(const QJsonValue &value, const QString &key, bool secondIsEnd)
{
    // toArray() gives an empty array for any other type, so pair[0] and pair[1] are reached only
    // with two elements present.
    const QJsonArray pair = value.toArray();
    if (!value.isArray() || pair.size() != 2)
        throw BadConfig{QStringLiteral("キー %1 の時間が二つの数の組ではありません").arg(key)};
    const double start = milliseconds(pair[0], key);
    const double second = milliseconds(pair[1], key);
    // Version 2's [1200, 1350] and version 1's [1200, 150] both become start 1200, length 150.
    const double length = secondIsEnd ? second - start : second;
    // A negative length must not get through: in a PackSegment it would mean "to the file's end".
    if (length <= 0)
        throw BadConfig{QStringLiteral("キー %1 の時間の終わりが始まりより前です").arg(key)};
    return {start, length};
}

// Stores a sound under its pack key, at most once per key. The readers leave sound.key at 0; it is
// set here.
void addKey(PackConfig &config, int key, PackKeySound sound)
{
    if (key == 0 || sound.takes.empty())
        return; // a key of no keyboard here, or a mouse button
    // The first is the one QJsonObject iterates to first: its names are sorted, whatever their
    // order in the file.
    const bool known = std::any_of(config.keys.begin(), config.keys.end(),
                                   [key](const PackKeySound &other) { return other.key == key; });
    if (known)
        return; // the same key in both numberings: the first one holds
    sound.key = key;
    config.keys.push_back(std::move(sound));
}

// With "single" the keys are slices of one file, with "multi" each names a file of its own. A
// value is checked before its key is looked up, so a malformed one refuses the pack even under a
// key that addKey would drop.
void readVersion1(const QJsonObject &root, PackConfig &config)
{
    // The default also stands in for a value that is not a string.
    const QString type = root.value(QStringLiteral("key_define_type")).toString(QStringLiteral("single"));
    if (type != QLatin1String("single") && type != QLatin1String("multi"))
        throw BadConfig{QStringLiteral("key_define_type「%1」は読めません").arg(type)};
    const bool single = type == QLatin1String("single");
    const QString sound = single ? requiredString(root, QStringLiteral("sound")) : QString();
    const QJsonObject defines = requiredObject(root, QStringLiteral("defines"));
    for (auto it = defines.begin(); it != defines.end(); ++it) {
        if (it.value().isNull())
            continue; // a key without sound
        bool isNumber = false;
        const int code = it.key().toInt(&isNumber);
        PackKeySound keySound;
        if (single) {
            keySound.file = sound;
            keySound.takes.push_back(segment(it.value(), it.key(), false));
        } else {
            if (!it.value().isString() || it.value().toString().isEmpty())
                throw BadConfig{QStringLiteral("キー %1 のファイル名がありません").arg(it.key())};
            keySound.file = it.value().toString();
            // A default PackSegment, start 0 and length -1: the whole file.
            keySound.takes.push_back({});
        }
        // A name that is no number becomes key 0, which addKey drops.
        addKey(config, isNumber ? PackKeyForIoHook(code) : 0, std::move(keySound));
    }
}

// Unlike version 1, a name without a pack key is skipped before its value is looked at, so its
// contents cannot refuse the pack.
void readVersion2(const QJsonObject &root, PackConfig &config)
{
    // Must be present, but its value is not kept.
    requiredString(root, QStringLiteral("author"));
    QJsonObject definitions;
    // "definitions" goes before "defs" when both are objects.
    if (root.value(QStringLiteral("definitions")).isObject())
        definitions = root.value(QStringLiteral("definitions")).toObject();
    else if (root.value(QStringLiteral("defs")).isObject())
        definitions = root.value(QStringLiteral("defs")).toObject();
    else
        throw BadConfig{missing(QStringLiteral("definitions"))};
    const QString method = root.value(QStringLiteral("definition_method")).toString(QStringLiteral("single"));
    if (method != QLatin1String("single") && method != QLatin1String("multi"))
        throw BadConfig{QStringLiteral("definition_method「%1」は読めません").arg(method)};
    // With "single" this is required; with "multi" it is optional and serves keys that name no
    // file themselves.
    const QString audioFile = root.value(QStringLiteral("audio_file")).toString();
    if (method == QLatin1String("single") && audioFile.isEmpty())
        throw BadConfig{missing(QStringLiteral("audio_file"))};
    for (auto it = definitions.begin(); it != definitions.end(); ++it) {
        const int key = PackKeyForCodeName(it.key());
        if (key == 0)
            continue; // a mouse button or a key of no keyboard here
        const QJsonObject definition = it.value().toObject();
        PackKeySound keySound;
        // The common file stands in only where the key has no string of its own; an empty string
        // stays empty and is refused below.
        keySound.file = definition.value(QStringLiteral("audio_file")).toString(audioFile);
        if (keySound.file.isEmpty())
            throw BadConfig{QStringLiteral("キー %1 のファイル名がありません").arg(it.key())};
        const QJsonValue timing = definition.value(QStringLiteral("timing"));
        if (!timing.isArray()) {
            if (method == QLatin1String("single"))
                throw BadConfig{QStringLiteral("キー %1 に timing がありません").arg(it.key())};
            keySound.takes.push_back({}); // a file of its own, whole
        }
        // Without a timing array this is empty, and the whole-file take added above stays the only
        // one. An empty timing array leaves no takes, and addKey drops the key.
        const QJsonArray takes = timing.toArray();
        // Bounds one key before its slices are built; ReadPackConfig bounds the sum over the keys.
        if (takes.size() > MaxPackSegments)
            throw BadConfig{QStringLiteral("時間の指定が多すぎます（%1 個）").arg(takes.size())};
        for (const QJsonValue &take : takes)
            keySound.takes.push_back(segment(take, it.key(), true));
        addKey(config, key, std::move(keySound));
    }
    const QJsonObject options = root.value(QStringLiteral("options")).toObject();
    const double volume = options.value(QStringLiteral("recommended_volume")).toDouble(1.0);
    // A recommended 3.5 becomes 2. Version 1 does not read these options and keeps the defaults, 1
    // and false.
    config.recommendedVolume = std::isfinite(volume) ? std::clamp(volume, 0.0, 2.0) : 1.0;
    config.randomPitch = options.value(QStringLiteral("random_pitch")).toBool(false);
}

// The version may be a number or a string. Without one the layout decides: "definitions" or "defs"
// without "defines" is version 2, anything else version 1. A null or a fraction such as 2.5 is
// refused.
int versionOf(const QJsonObject &root)
{
    const QJsonValue version = root.value(QStringLiteral("config_version"));
    if (version.toString() == QLatin1String("2") || version.toInt() == 2)
        return 2;
    if (version.isUndefined() && !root.contains(QStringLiteral("defines"))
        && (root.contains(QStringLiteral("definitions")) || root.contains(QStringLiteral("defs"))))
        return 2;
    if (version.isUndefined() || version.toString() == QLatin1String("1") || version.toInt() == 1)
        return 1;
    throw BadConfig{QStringLiteral("config_version「%1」は読めません").arg(version.toVariant().toString())};
}

} // namespace

// On success each key has a number other than 0, a file name and at least one take. On failure
// `config` may be partly filled.
bool ReadPackConfig(QByteArrayView json, PackConfig &config, PackError &error)
{
    config = PackConfig{};
    try {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            throw BadConfig{QStringLiteral("JSON として読めません（%1 バイト目: %2）")
                                .arg(parseError.offset + 1)
                                .arg(parseError.errorString())};
        if (!document.isObject())
            throw BadConfig{QStringLiteral("JSON のオブジェクトではありません")};
        const QJsonObject root = document.object();
        config.name = requiredString(root, QStringLiteral("name"));
        config.version = versionOf(root);
        if (config.version == 2)
            readVersion2(root, config);
        else
            readVersion1(root, config);
        // Counted over the keys kept, so takes of dropped keys do not add to it.
        std::size_t segments = 0;
        for (const PackKeySound &key : config.keys)
            segments += key.takes.size();
        if (segments > std::size_t(MaxPackSegments))
            throw BadConfig{QStringLiteral("時間の指定が多すぎます（%1 個）").arg(segments)};
        if (config.keys.empty())
            throw BadConfig{QStringLiteral("音のあるキーがありません")};
    } catch (const BadConfig &bad) {
        error.reason = bad.reason;
        return false;
    }
    return true;
}
