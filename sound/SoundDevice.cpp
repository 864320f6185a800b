#include "sound/SoundDevice.h"

#include "Failure.h"

#include <AL/alext.h>

// An opening begun before any SoundDevice was built.
std::future<SoundDevice::Opened> &SoundDevice::earlyOpening()
{
    static std::future<Opened> opening;
    return opening;
}

// The default device with its playing context made current; no device when the
// system refuses one.
SoundDevice::Opened SoundDevice::openDefault()
{
    Opened opened;
    opened.device = alcOpenDevice(nullptr);
    if (!opened.device)
        return opened;

    // Many cues overlap while typing fast; the limiter keeps their sum from clipping.
    const ALCint attributes[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    opened.context = alcCreateContext(opened.device, attributes);
    // Current for the whole process, whichever thread makes it so.
    if (!opened.context || !alcMakeContextCurrent(opened.context)) {
        if (opened.context)
            alcDestroyContext(opened.context);
        alcCloseDevice(opened.device);
        throw Failure(QStringLiteral("プライマリバッファ を作成できません"));
    }
    return opened;
}

void SoundDevice::startOpening()
{
    if (!earlyOpening().valid())
        earlyOpening() = std::async(std::launch::async, openDefault);
}

SoundDevice::SoundDevice()
{
    if (earlyOpening().valid())
        m_opening = std::move(earlyOpening());
    else
        takeOver(openDefault());
}

void SoundDevice::settle()
{
    if (m_opening.valid())
        takeOver(m_opening.get()); // get() passes on the opening thread's failure
}

void SoundDevice::takeOver(const Opened &opened)
{
    m_device = opened.device;
    m_context = opened.context;
    if (!m_context)
        return;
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
    if (m_opening.valid()) {
        try {
            takeOver(m_opening.get());
        } catch (const Failure &) {
            // nothing was left open
        }
    }
    if (m_context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    if (m_device)
        alcCloseDevice(m_device);
}
