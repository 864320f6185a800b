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
    // Whether the device opened on construction; a later loss or reopening
    // does not change it.
    bool openedAtStart() const { return m_openedAtStart; }
    ALCdevice *device() const { return m_device; }

    // False once the system has taken the device away (a sound server that
    // restarted, an unplugged headset); it never comes back by itself.
    bool isConnected() const;

    // Closes the device and opens the system's default device again, with a new
    // context. Returns whether it is open; failing is silent.
    bool reopen();

    // Stops and restarts the device's mixing, where the device can; while
    // paused it costs no processor time.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

private:
    enum class Opening { Opened, NoDevice, NoContext };
    Opening open();
    void close();

    ALCdevice *m_device = nullptr;
    ALCcontext *m_context = nullptr;
    void (*m_pause)(ALCdevice *) = nullptr;
    void (*m_resume)(ALCdevice *) = nullptr;
    bool m_paused = false;
    bool m_canTellConnected = false;
    bool m_openedAtStart = false;
};
