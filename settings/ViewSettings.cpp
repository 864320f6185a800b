#include "settings/ViewSettings.h"

#include <algorithm>

namespace {

const QString StatusBarKey = QStringLiteral("view/statusbar");
const QString WrapKey = QStringLiteral("view/wrap");
const QString FontKey = QStringLiteral("view/font");
const QString ZoomKey = QStringLiteral("view/zoom");

// Sizes past this are a damaged file rather than a choice: the font dialog
// offers nothing near it.
constexpr qreal LargestFontSize = 1000;

bool boolOr(const QSettings &file, const QString &key, bool fallback)
{
    const QVariant value = file.value(key);
    if (!value.isValid())
        return fallback;
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return fallback;
}

} // namespace

ViewSettings::ViewSettings(QSettings &file)
    : m_file(file)
{
}

bool ViewSettings::statusBarVisible() const
{
    return boolOr(m_file, StatusBarKey, true);
}

void ViewSettings::setStatusBarVisible(bool visible)
{
    store(StatusBarKey, visible);
}

bool ViewSettings::wrap() const
{
    return boolOr(m_file, WrapKey, false);
}

void ViewSettings::setWrap(bool wrap)
{
    store(WrapKey, wrap);
}

std::optional<QFont> ViewSettings::font() const
{
    const QVariant value = m_file.value(FontKey);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // As QFont::toString() writes it: the family, the point size, the pixel
    // size and at least seven more fields.
    const QStringList fields = value.toString().split(u',');
    if (fields.size() < 10 || fields[0].trimmed().isEmpty())
        return std::nullopt;
    const double pointSize = fields[1].toDouble();
    const int pixelSize = fields[2].toInt();
    const auto sensible = [](double size) { return size > 0 && size <= LargestFontSize; };
    QFont font;
    if (!(sensible(pointSize) || sensible(pixelSize)) || !font.fromString(value.toString()))
        return std::nullopt;
    // A pixel size, where there is one, is the size shown, whatever the point size.
    if (font.pixelSize() > 0 && !sensible(font.pixelSize()))
        return std::nullopt;
    return font;
}

void ViewSettings::setFont(const QFont &font)
{
    store(FontKey, font.toString());
}

int ViewSettings::zoomPercent() const
{
    bool isNumber = false;
    const int percent = m_file.value(ZoomKey, DefaultZoom).toInt(&isNumber);
    return isNumber && percent >= MinimumZoom && percent <= MaximumZoom ? percent : DefaultZoom;
}

void ViewSettings::setZoomPercent(int percent)
{
    store(ZoomKey, std::clamp(percent, MinimumZoom, MaximumZoom));
}

void ViewSettings::store(const QString &key, const QVariant &value)
{
    m_file.setValue(key, value);
    m_file.sync(); // written now: the program may end by a closed session
}
