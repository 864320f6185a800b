#pragma once

#include <AL/alc.h>

// The system's default sound device with one playing context, opened on
// construction. A device the system refuses leaves it closed, silently; a device
// that opens but cannot give a context throws Failure.
class SoundDevice
{
public:
    SoundDevice();
    ~SoundDevice();
    SoundDevice(const SoundDevice &) = delete;
    SoundDevice &operator=(const SoundDevice &) = delete;

    bool isOpen() const { return m_context != nullptr; }
    ALCdevice *device() const { return m_device; }

    // Stops and restarts the device's mixing, where the device can; while
    // paused it costs no processor time.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

private:
    ALCdevice *m_device = nullptr;
    ALCcontext *m_context = nullptr;
    void (*m_pause)(ALCdevice *) = nullptr;
    void (*m_resume)(ALCdevice *) = nullptr;
    bool m_paused = false;
};
