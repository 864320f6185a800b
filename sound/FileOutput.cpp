/*
 * Renders the mix in 128-frame blocks on a thread of its own, paced by the steady clock, and
 * appends them to a WAVE file or drops them. open() writes a provisional header before it starts
 * the thread; from then on the file and its byte count belong to that thread, until the destructor
 * has joined it and finish() fills in the sizes. The pause and stop flags are shared under
 * m_mutex.
 */
#include "sound/FileOutput.h"

#include "sound/MixSource.h"

#include <QFile>
#include <QtEndian>
#include <array>
#include <chrono>

namespace {

constexpr int BlockFrames = 128;
constexpr int FrameBytes = MixSource::Channels * 4;

void putLe32(char *at, quint32 value)
{
    qToLittleEndian(value, at);
}

void putLe16(char *at, quint16 value)
{
    qToLittleEndian(value, at);
}

// The header of a stereo float WAVE file holding dataBytes of samples.
std::array<char, 44> waveHeader(long dataBytes)
{
    std::array<char, 44> h{};
    std::copy_n("RIFF", 4, h.data());
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: one block of
    // 1024 data bytes gives 1060.
    putLe32(h.data() + 4, quint32(36 + dataBytes));
    std::copy_n("WAVEfmt ", 8, h.data() + 8);
    putLe32(h.data() + 16, 16);
    putLe16(h.data() + 20, 3); // IEEE float
    putLe16(h.data() + 22, MixSource::Channels);
    putLe32(h.data() + 24, AudioOutput::SampleRate);
    putLe32(h.data() + 28, AudioOutput::SampleRate * FrameBytes);
    putLe16(h.data() + 32, FrameBytes);
    putLe16(h.data() + 34, 32);
    std::copy_n("data", 4, h.data() + 36);
    putLe32(h.data() + 40, quint32(dataBytes));
    return h;
}

} // namespace

FileOutput::FileOutput(MixSource &mixer, const QString &path)
    : m_mixer(mixer)
    , m_path(path)
{
}

FileOutput::~FileOutput()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Not joinable when open() failed or was never called.
    if (m_thread.joinable())
        m_thread.join();
    finish();
}

AudioOutput::Opening FileOutput::open()
{
    if (!m_path.isEmpty()) {
        m_file = std::fopen(QFile::encodeName(m_path).constData(), "wb");
        if (!m_file)
            return Opening::NoServer;
        // Sizes stay 0 until the end: a reader takes the rest of the file meanwhile.
        const auto header = waveHeader(0);
        if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size() || std::fflush(m_file) != 0) {
            std::fclose(m_file);
            m_file = nullptr;
            return Opening::NoServer;
        }
    }
    m_thread = std::thread([this] { run(); });
    return Opening::Opened;
}

void FileOutput::run()
{
    using Clock = std::chrono::steady_clock;
    // 128 frames at 48000 a second: 2666666 ns, about 2.7 ms.
    const auto blockTime = std::chrono::nanoseconds(std::chrono::seconds(1)) * BlockFrames / SampleRate;
    std::array<float, BlockFrames * MixSource::Channels> block{};
    auto due = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_paused) {
            m_wake.wait(lock, [this] { return m_stopping || !m_paused; });
            // Starts the pacing afresh; otherwise the blocks missed during the pause would all be
            // rendered in one burst.
            due = Clock::now();
            continue;
        }
        m_wake.wait_until(lock, due, [this] { return m_stopping || m_paused; });
        if (m_stopping || m_paused)
            continue;
        // Rendering and disk writes run unlocked, so pause() and resume() need not wait for them.
        lock.unlock();
        m_mixer.render(block.data(), BlockFrames);
        const bool written = writeBlock(block.data(), BlockFrames);
        lock.lock();
        if (!written) {
            m_connected = false;
            return;
        }
        // Counted from the last due time, not from now, so a late wake-up is caught up and the
        // average rate holds.
        due += blockTime;
    }
}

bool FileOutput::writeBlock(const float *samples, int frames)
{
    if (!m_file)
        return true;
    std::array<char, BlockFrames * FrameBytes> bytes;
    for (int i = 0; i < frames * MixSource::Channels; ++i)
        qToLittleEndian(samples[i], bytes.data() + 4 * i);
    const std::size_t size = std::size_t(frames) * FrameBytes;
    if (std::fwrite(bytes.data(), 1, size, m_file) != size || std::fflush(m_file) != 0)
        return false;
    m_dataBytes += long(size);
    return true;
}

void FileOutput::finish()
{
    if (!m_file)
        return;
    // After a failed write the sizes stay 0.
    if (m_connected && std::fseek(m_file, 0, SEEK_SET) == 0) {
        const auto header = waveHeader(m_dataBytes);
        std::fwrite(header.data(), 1, header.size(), m_file);
    }
    std::fclose(m_file);
    m_file = nullptr;
}

void FileOutput::pause()
{
    // Needs no notify: the thread looks at the flag again when its next block is due. A block
    // already being rendered is still written.
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void FileOutput::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_wake.notify_all();
}
