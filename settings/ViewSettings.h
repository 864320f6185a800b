#pragma once

#include <QFont>
#include <QSettings>

#include <optional>

// How the text is shown, kept from one run to the next: the status bar, the
// wrapping at the right edge, the text's font and its zoom. Kept in the same
// file as the sound choices, read with them. A value that is missing or not
// valid gives the default.
class ViewSettings
{
public:
    explicit ViewSettings(QSettings &file);

    static constexpr int DefaultZoom = 100;
    static constexpr int MinimumZoom = 10;
    static constexpr int MaximumZoom = 500;

    bool statusBarVisible() const;
    void setStatusBarVisible(bool visible);

    bool wrap() const;
    void setWrap(bool wrap);

    // The font the user chose, or none for the program's own.
    std::optional<QFont> font() const;
    void setFont(const QFont &font);

    // In percent, MinimumZoom to MaximumZoom.
    int zoomPercent() const;
    void setZoomPercent(int percent);

private:
    void store(const QString &key, const QVariant &value);

    QSettings &m_file;
};
