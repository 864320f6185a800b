#include "sound/SoundDevice.h"

#include "Failure.h"

#include <AL/alext.h>

SoundDevice::SoundDevice()
{
    if (open() == Opening::NoContext)
        throw Failure(QStringLiteral("プライマリバッファ を作成できません"));
    m_openedAtStart = isOpen();
}

SoundDevice::~SoundDevice()
{
    close();
}

SoundDevice::Opening SoundDevice::open()
{
    m_device = alcOpenDevice(nullptr);
    if (!m_device)
        return Opening::NoDevice;

    // Many cues overlap while typing fast; the limiter keeps their sum from clipping.
    const ALCint attributes[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    m_context = alcCreateContext(m_device, attributes);
    if (!m_context || !alcMakeContextCurrent(m_context)) {
        close();
        return Opening::NoContext;
    }
    if (alcIsExtensionPresent(m_device, "ALC_SOFT_pause_device")) {
        m_pause = reinterpret_cast<void (*)(ALCdevice *)>(alcGetProcAddress(m_device, "alcDevicePauseSOFT"));
        m_resume = reinterpret_cast<void (*)(ALCdevice *)>(alcGetProcAddress(m_device, "alcDeviceResumeSOFT"));
        if (!m_pause || !m_resume)
            m_pause = m_resume = nullptr;
    }
    m_canTellConnected = alcIsExtensionPresent(m_device, "ALC_EXT_disconnect");
    return Opening::Opened;
}

void SoundDevice::close()
{
    if (m_context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    if (m_device)
        alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
    m_pause = m_resume = nullptr;
    m_paused = false;
    m_canTellConnected = false;
}

bool SoundDevice::reopen()
{
    close();
    return open() == Opening::Opened;
}

bool SoundDevice::isConnected() const
{
    if (!isOpen())
        return false;
    if (!m_canTellConnected)
        return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(m_device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

void SoundDevice::pause()
{
    if (m_pause && !m_paused) {
        m_pause(m_device);
        m_paused = true;
    }
}

void SoundDevice::resume()
{
    if (m_resume && m_paused) {
        m_resume(m_device);
        m_paused = false;
    }
}
