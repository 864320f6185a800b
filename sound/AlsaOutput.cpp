#include "sound/AlsaOutput.h"

#include "sound/Mixer.h"

#include <alsa/asoundlib.h>
#include <array>

namespace {

constexpr int PeriodFrames = 128;
// The whole buffer; the device's plug layer rounds it to what the card allows.
constexpr unsigned BufferMicroseconds = 8000;

} // namespace

AlsaOutput::AlsaOutput(Mixer &mixer)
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
    if (snd_pcm_set_params(m_pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SampleRate, 1,
                           BufferMicroseconds)
        < 0)
        return Opening::NoServer;
    m_thread = std::thread([this] { run(); });
    return Opening::Opened;
}

void AlsaOutput::run()
{
    std::array<float, PeriodFrames> period{};
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_paused) {
            snd_pcm_drop(m_pcm);
            m_wake.wait(lock, [this] { return m_stopping || !m_paused; });
            snd_pcm_prepare(m_pcm);
            continue;
        }
        lock.unlock();
        m_mixer.render(period.data(), PeriodFrames);
        snd_pcm_sframes_t written = snd_pcm_writei(m_pcm, period.data(), PeriodFrames);
        if (written < 0)
            written = snd_pcm_recover(m_pcm, int(written), 1); // an underrun or a suspend
        lock.lock();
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
