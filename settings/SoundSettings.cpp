#include "settings/SoundSettings.h"

#include <QDir>

#include <algorithm>

namespace {

const QString SoundOnKey = QStringLiteral("sound/on");
const QString VolumeKey = QStringLiteral("sound/volume");
const QString SetKey = QStringLiteral("sound/set");
constexpr int FullVolume = 100;

} // namespace

#ifdef Q_OS_WIN
// An INI file in place of Windows' native registry: it goes with the user's
// roaming folder and is removed with the folder. %APPDATA% is read here (not
// asked of the shell) so that tests can point it elsewhere.
static QString UserSettingsFile()
{
    QString appData = qEnvironmentVariable("APPDATA");
    if (appData.isEmpty())
        appData = QDir::home().filePath(QStringLiteral("AppData/Roaming"));
    return QDir(appData).filePath(QStringLiteral("clattern/clattern.ini"));
}

SoundSettings::SoundSettings()
    : m_settings(UserSettingsFile(), QSettings::IniFormat)
{
}
#else
SoundSettings::SoundSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("clattern"), QStringLiteral("clattern"))
{
}
#endif

SoundSettings::SoundSettings(const QString &fileName)
    : m_settings(fileName, QSettings::IniFormat)
{
}

bool SoundSettings::soundOn() const
{
    return m_settings.value(SoundOnKey, true).toBool();
}

void SoundSettings::setSoundOn(bool on)
{
    store(SoundOnKey, on);
}

int SoundSettings::volumePercent() const
{
    bool isNumber = false;
    const int percent = m_settings.value(VolumeKey, FullVolume).toInt(&isNumber);
    return isNumber ? std::clamp(percent, 0, FullVolume) : FullVolume;
}

void SoundSettings::setVolumePercent(int percent)
{
    store(VolumeKey, std::clamp(percent, 0, FullVolume));
}

QString SoundSettings::soundSet() const
{
    return m_settings.value(SetKey).toString();
}

void SoundSettings::setSoundSet(const QString &id)
{
    store(SetKey, id);
}

void SoundSettings::store(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
    m_settings.sync(); // written now: the program may end by a closed session
}
