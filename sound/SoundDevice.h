#pragma once

#include <AL/alc.h>
#include <functional>
#include <future>

// The system's default sound device with one playing context, opened on
// construction or later on a thread of its own. A device the system refuses
// leaves it closed, silently; a device that opens but cannot give a context
// throws Failure.
class SoundDevice
{
public:
    enum class Opening {
        AtOnce, // on construction
        Later,  // by startOpening, settled by settle()
    };

    explicit SoundDevice(Opening opening = Opening::AtOnce);
    ~SoundDevice();
    SoundDevice(const SoundDevice &) = delete;
    SoundDevice &operator=(const SoundDevice &) = delete;

    // Starts opening the default device on a thread of its own: opening takes
    // tens of milliseconds, and longer where a sound server answers slowly.
    // `opened` is called on that thread once it is done. Only for a device
    // built to open later, and only once.
    void startOpening(std::function<void()> opened);

    // Takes the device over from the opening that startOpening began, waiting
    // for it if need be, and passes on its failure.
    void settle();
    // True once the opening is over, open or not: from construction with
    // Opening::AtOnce, from settle() with Opening::Later.
    bool isSettled() const { return m_settled; }

    bool isOpen() const { return m_context != nullptr; }
    // Whether the device opened at its first opening; a later loss or
    // reopening does not change it.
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
    void takeOver(const Opened &opened, bool atStart);
    void close();

    ALCdevice *m_device = nullptr;
    ALCcontext *m_context = nullptr;
    void (*m_pause)(ALCdevice *) = nullptr;
    void (*m_resume)(ALCdevice *) = nullptr;
    bool m_paused = false;
    bool m_canTellConnected = false;
    bool m_openedAtStart = false;
    bool m_settled = false;
    std::future<Opened> m_opening;
};
