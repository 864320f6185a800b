#pragma once

#include "sound/AudioOutput.h"
#include "sound/Mixer.h"

#include <functional>
#include <future>
#include <memory>
#include <thread>

// The system's sound output, opened on construction or later on a thread of
// its own, and the mixer that it plays. The output is the one CLATTERN_AUDIO
// names or the first sound server or card that opens; none opening leaves the
// device closed, silently. A server that answers but gives no stream throws
// Failure at the first opening.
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

    // Starts opening the output on a thread of its own: connecting to a sound
    // server takes milliseconds, and longer where one answers slowly. `opened`
    // is called on that thread once it is done. Only for a device built to
    // open later, and only once.
    void startOpening(std::function<void()> opened);
    // Work for the opening thread once an output has opened, so that it holds
    // up neither the event loop nor the first cue: `first` runs before the
    // opening counts as done (what the first cue needs), `rest` after `opened`
    // has been called.
    void setOpeningWork(std::function<void()> first, std::function<void()> rest)
    {
        m_firstWork = std::move(first);
        m_restWork = std::move(rest);
    }
    // Waits until the opening thread, the work above included, has ended.
    void finishOpening()
    {
        if (m_openingThread.joinable())
            m_openingThread.join();
    }

    // Takes the output over from the opening that startOpening began, waiting
    // for it if need be, and passes on its failure.
    void settle();
    // True once the opening is over, open or not: from construction with
    // Opening::AtOnce, from settle() with Opening::Later.
    bool isSettled() const { return m_settled; }

    bool isOpen() const { return m_output != nullptr; }
    // Whether the device opened at its first opening; a later loss or
    // reopening does not change it.
    bool openedAtStart() const { return m_openedAtStart; }
    // The output's name (pipewire, pulse, alsa, wave, null), or "none".
    const char *outputName() const { return m_output ? m_output->name() : "none"; }

    Mixer &mixer() { return m_mixer; }
    const Mixer &mixer() const { return m_mixer; }

    // False once the system has taken the output away (a sound server that
    // restarted, an unplugged headset); it never comes back by itself.
    bool isConnected() const { return m_output && m_output->isConnected(); }

    // Closes the output and opens one again, as at the first opening. Returns
    // whether it is open; failing is silent.
    bool reopen();

    // Stops and restarts pulling the mix; while paused it costs no processor time.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

private:
    void takeOver(OpenedOutput opened, bool atStart);

    Mixer m_mixer{AudioOutput::SampleRate};
    std::unique_ptr<AudioOutput> m_output;
    bool m_paused = false;
    bool m_openedAtStart = false;
    bool m_settled = false;
    std::function<void()> m_firstWork;
    std::function<void()> m_restWork;
    std::future<OpenedOutput> m_opening;
    std::thread m_openingThread;
};
