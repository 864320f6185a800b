#include "sound/AlsaOutput.h"

#include "sound/MixSource.h"
#include "sound/RealtimeThread.h"

#include <alsa/asoundlib.h>
#include <algorithm>
#include <array>
#include <chrono>

namespace {

constexpr int PeriodFrames = 128;
// The whole buffer; the device's plug layer rounds it to what the card allows.
constexpr unsigned BufferMicroseconds = 8000;

} // namespace

AlsaOutput::AlsaOutput(MixSource &mixer)
    : m_mixer(mixer)
{
}

AlsaOutput::~AlsaOutput()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_pcm)
        snd_pcm_close(m_pcm);
}

AudioOutput::Opening AlsaOutput::open()
{
    if (snd_pcm_open(&m_pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        m_pcm = nullptr;
        return Opening::NoServer;
    }
    if (snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, MixSource::Channels, SampleRate, 1,
                           BufferMicroseconds)
        < 0)
        return Opening::NoServer;
    m_thread = std::thread([this] { run(); });
    return Opening::Opened;
}

// A card takes the mix as fast as it plays it, so its blocking write paces this
// thread. A device that takes samples at once (the null device of a machine set
// to discard sound, a file) would have the thread mix flat out: there the clock
// paces it instead. Between two writes that wait, a card takes at most its
// buffer, so a card is never held back by the clock.
void AlsaOutput::run()
{
    using Clock = std::chrono::steady_clock;
    const auto playTime = [](snd_pcm_uframes_t frames) {
        return std::chrono::microseconds(frames * 1'000'000 / SampleRate);
    };
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    if (snd_pcm_get_params(m_pcm, &bufferFrames, &periodFrames) < 0)
        bufferFrames = SampleRate * BufferMicroseconds / 1'000'000;
    RaiseThreadToRealtime();
    const auto buffer = playTime(bufferFrames);
    const auto period = playTime(PeriodFrames);
    Clock::time_point due = Clock::now(); // when all that was written will have played

    std::array<float, PeriodFrames * MixSource::Channels> samples{};
    // The lock only while paused: a playing period takes none.
    while (!m_stopping) {
        if (m_paused) {
            snd_pcm_drop(m_pcm);
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_paused; });
            lock.unlock();
            snd_pcm_prepare(m_pcm);
            due = Clock::now();
            continue;
        }
        m_mixer.render(samples.data(), PeriodFrames);
        const Clock::time_point before = Clock::now();
        snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, samples.data(), PeriodFrames);
        if (written < 0)
            written = snd_pcm_recover(m_pcm, int(written), 1); // an underrun or a suspend
        const Clock::time_point after = Clock::now();
        if (after - before > period / 2) {
            due = after + buffer; // the write waited: the device keeps the time
        } else {
            due = std::max(due, after) + period;
            if (due - after > 2 * buffer)
                std::this_thread::sleep_until(due - 2 * buffer);
        }
        if (written < 0) {
            m_connected = false; // the card has gone
            return;
        }
    }
}

void AlsaOutput::pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void AlsaOutput::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_wake.notify_all();
}
