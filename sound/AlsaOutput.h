#pragma once

#include "sound/AudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct _snd_pcm;

// The default ALSA device, for a machine without a sound server: a thread of
// its own (real-time where the system grants it) writes the mix in short
// periods; while paused the device is stopped.
class AlsaOutput final : public AudioOutput
{
public:
    explicit AlsaOutput(MixSource &mixer);
    ~AlsaOutput() override;

    Opening open();
    const char *name() const override { return "alsa"; }
    void pause() override;
    void resume() override;
    bool isConnected() const override { return m_connected.load(); }

private:
    void run();

    MixSource &m_mixer;
    _snd_pcm *m_pcm = nullptr;
    std::atomic<bool> m_connected{true};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Set under m_mutex, for m_wake; read by the thread without it.
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
