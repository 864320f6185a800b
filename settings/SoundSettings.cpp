#include "settings/SoundSettings.h"

#include <algorithm>

namespace {

const QString SoundOnKey = QStringLiteral("sound/on");
const QString VolumeKey = QStringLiteral("sound/volume");
constexpr int FullVolume = 100;

} // namespace

SoundSettings::SoundSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("clattern"), QStringLiteral("clattern"))
{
}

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

void SoundSettings::store(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
    m_settings.sync(); // written now: the program may end by a closed session
}
