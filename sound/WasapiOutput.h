#pragma once

#include "sound/AudioOutput.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

// Windows' shared-mode audio engine (WASAPI), event-driven: the engine wakes a
// thread of our own each period and it fills what the engine has taken. The
// period is the smallest the device allows where IAudioClient3 is there, else
// the engine's default. While paused the stream is stopped and the thread
// sleeps. The device is lost when it is removed, disabled or no longer the
// default: the next opening then takes the new default.
class WasapiOutput final : public AudioOutput
{
public:
    explicit WasapiOutput(MixSource &mixer);
    ~WasapiOutput() override;

    Opening open();
    const char *name() const override { return "wasapi"; }
    void pause() override;
    void resume() override;
    bool isConnected() const override { return m_connected.load(); }

    // For the device notifications: from any thread.
    void lose();

private:
    void run(std::promise<Opening> &opened);
    void wake();

    MixSource &m_mixer;
    std::atomic<bool> m_connected{true};
    void *m_control = nullptr; // an event: pause, resume, stop or loss to look at
    std::mutex m_mutex;
    bool m_paused = false;
    bool m_stopping = false;
    std::thread m_thread;
};
