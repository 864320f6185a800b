#include "sound/SoundDevice.h"

#include "Failure.h"

#include <AL/alext.h>

SoundDevice::SoundDevice(Opening opening)
{
    if (opening == Opening::AtOnce)
        takeOver(openDefault(), true);
}

SoundDevice::~SoundDevice()
{
    if (m_opening.valid()) {
        const Opened opened = m_opening.get();
        if (opened.context)
            takeOver(opened, false);
    }
    close();
}

void SoundDevice::startOpening(std::function<void()> opened)
{
    if (m_settled || m_opening.valid())
        return;
    m_opening = std::async(std::launch::async, [opened = std::move(opened)] {
        const Opened result = openDefault();
        opened();
        return result;
    });
}

void SoundDevice::settle()
{
    if (m_opening.valid())
        takeOver(m_opening.get(), true);
}

// The default device with its playing context made current (for the whole
// process, whichever thread makes it so); no device when the system refuses one.
SoundDevice::Opened SoundDevice::openDefault()
{
    Opened opened;
    opened.device = alcOpenDevice(nullptr);
    if (!opened.device)
        return opened;

    // Many cues overlap while typing fast; the limiter keeps their sum from clipping.
    const ALCint attributes[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
    opened.context = alcCreateContext(opened.device, attributes);
    if (!opened.context || !alcMakeContextCurrent(opened.context)) {
        if (opened.context)
            alcDestroyContext(opened.context);
        alcCloseDevice(opened.device);
        return Opened{nullptr, nullptr, true};
    }
    return opened;
}

// A device that gives no context ends the start; later, on reopening, it only
// leaves the device closed.
void SoundDevice::takeOver(const Opened &opened, bool atStart)
{
    if (atStart)
        m_settled = true;
    if (opened.noContext && atStart)
        throw Failure(QStringLiteral("プライマリバッファ を作成できません"));
    m_device = opened.device;
    m_context = opened.context;
    if (atStart)
        m_openedAtStart = isOpen();
    if (!m_context)
        return;
    if (alcIsExtensionPresent(m_device, "ALC_SOFT_pause_device")) {
        m_pause = reinterpret_cast<void (*)(ALCdevice *)>(alcGetProcAddress(m_device, "alcDevicePauseSOFT"));
        m_resume = reinterpret_cast<void (*)(ALCdevice *)>(alcGetProcAddress(m_device, "alcDeviceResumeSOFT"));
        if (!m_pause || !m_resume)
            m_pause = m_resume = nullptr;
    }
    m_canTellConnected = alcIsExtensionPresent(m_device, "ALC_EXT_disconnect");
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
    takeOver(openDefault(), false);
    return isOpen();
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
