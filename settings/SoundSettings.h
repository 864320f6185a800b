#pragma once

#include <QSettings>
#include <QString>

// The sound choices kept from one run to the next: whether cues play, and their
// volume. A settings file that cannot be read gives the defaults; one that
// cannot be written loses the change, silently in both cases.
class SoundSettings
{
public:
    // The user's own file: clattern/clattern.conf in the user's configuration
    // folder (~/.config, or $XDG_CONFIG_HOME); on Windows %APPDATA%\clattern\clattern.ini.
    SoundSettings();
    // Another file, in the same format.
    explicit SoundSettings(const QString &fileName);

    bool soundOn() const;
    void setSoundOn(bool on);

    // 0 to 100; a stored value outside that is brought within it.
    int volumePercent() const;
    void setVolumePercent(int percent);

    // The file itself, for the other settings kept in it.
    QSettings &file() { return m_settings; }

    // The chosen set of sounds: empty for Clattern's own, else the set's id
    // ("builtin/<folder>" or "user/<folder>").
    QString soundSet() const;
    void setSoundSet(const QString &id);

private:
    void store(const QString &key, const QVariant &value);

    QSettings m_settings;
};
