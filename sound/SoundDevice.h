#pragma once

#include <AL/alc.h>
#include <future>

// The system's default sound device with one playing context, opened on
// construction or taken over from an opening begun earlier. A device the
// system refuses leaves it closed, silently; a device that opens but cannot
// give a context throws Failure.
class SoundDevice
{
public:
    // Starts opening the default device on a thread of its own, for the next
    // SoundDevice to take over: opening takes tens of milliseconds, which the
    // program spends building its window meanwhile.
    static void startOpening();

    // Opens the default device, or takes over the opening that startOpening
    // began; such a device counts as closed until settle().
    SoundDevice();
    ~SoundDevice();
    SoundDevice(const SoundDevice &) = delete;
    SoundDevice &operator=(const SoundDevice &) = delete;

    // Waits for an opening taken over from startOpening, if any, and passes on
    // its failure.
    void settle();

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
    struct Opened
    {
        ALCdevice *device = nullptr;
        ALCcontext *context = nullptr;
        bool noContext = false; // the device opened but gave no context
    };
    static Opened openDefault();
    static std::future<Opened> &earlyOpening();
    void takeOver(const Opened &opened, bool atStart);
    void close();

    ALCdevice *m_device = nullptr;
    ALCcontext *m_context = nullptr;
    void (*m_pause)(ALCdevice *) = nullptr;
    void (*m_resume)(ALCdevice *) = nullptr;
    bool m_paused = false;
    bool m_canTellConnected = false;
    bool m_openedAtStart = false;
    std::future<Opened> m_opening;
};
