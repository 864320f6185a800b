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

private:
    ALCdevice *m_device = nullptr;
    ALCcontext *m_context = nullptr;
};
