#include "sound/SoundDevice.h"

#include "Failure.h"

#include <AL/alext.h>

SoundDevice::SoundDevice()
{
    m_device = alcOpenDevice(nullptr);
    if (!m_device)
        return;

    // Many cues overlap while typing fast; the limiter keeps their sum from clipping.
    const ALCint attributes[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    m_context = alcCreateContext(m_device, attributes);
    if (!m_context || !alcMakeContextCurrent(m_context)) {
        if (m_context)
            alcDestroyContext(m_context);
        m_context = nullptr;
        alcCloseDevice(m_device);
        m_device = nullptr;
        throw Failure(QStringLiteral("プライマリバッファ を作成できません"));
    }
    if (alcIsExtensionPresent(m_device, "ALC_SOFT_pause_device")) {
        m_pause = reinterpret_cast<void (*)(ALCdevice *)>(alcGetProcAddress(m_device, "alcDevicePauseSOFT"));
        m_resume = reinterpret_cast<void (*)(ALCdevice *)>(alcGetProcAddress(m_device, "alcDeviceResumeSOFT"));
        if (!m_pause || !m_resume)
            m_pause = m_resume = nullptr;
    }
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

SoundDevice::~SoundDevice()
{
    if (m_context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    if (m_device)
        alcCloseDevice(m_device);
}
