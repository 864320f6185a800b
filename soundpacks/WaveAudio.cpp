/*
 * Serves slices of a WAV file held whole in memory. OpenAudioFile() parses the device's bytes and
 * checks their format, and WaveAudio::read() turns the requested frames into interleaved floats,
 * relying on that check for its two sample sizes.
 */
#include "soundpacks/AudioFile.h"

#include "sound/WaveClip.h"

#include <QtEndian>
#include <algorithm>

// Where libsndfile is not built (Windows for now): WAV files with 8- or
// 16-bit samples, read whole through the cue clips' own reader.
namespace {

class WaveAudio : public AudioFile
{
public:
    explicit WaveAudio(WaveClip clip)
        : m_clip(std::move(clip))
    {
        // Read from m_clip, since clip has been moved from by now.
        m_sampleRate = m_clip.sampleRate;
        m_channels = m_clip.channels;
        m_frames = m_clip.sampleCount();
    }

    std::vector<float> read(qint64 start, qint64 count) override
    {
        std::vector<float> samples;
        if (start < 0 || start >= m_frames || count <= 0)
            return samples;
        // A slice that runs past the end is shortened: of 1000 frames, start 900 and count 300
        // yield 100.
        count = std::min(count, m_frames - start);
        const int bytes = m_clip.bitsPerSample / 8;
        samples.reserve(std::size_t(count * m_channels));
        const char *at = m_clip.samples.constData() + start * m_channels * bytes;
        // 16-bit samples are signed, 8-bit ones unsigned around 128: a byte of 0 becomes -1 and
        // 192 becomes 0.5.
        for (qint64 i = 0; i < count * m_channels; ++i, at += bytes)
            samples.push_back(bytes == 2 ? qFromLittleEndian<qint16>(at) / 32768.0f : (quint8(*at) - 128) / 128.0f);
        return samples;
    }

private:
    WaveClip m_clip;
};

} // namespace

std::unique_ptr<AudioFile> OpenAudioFile(QIODevice &device, QString &reason)
{
    std::optional<WaveClip> clip = ReadWaveClip(device.readAll());
    if (!clip || (clip->bitsPerSample != 8 && clip->bitsPerSample != 16) || clip->channels <= 0) {
        reason = QStringLiteral("音声として読めません（この版が読むのは 8 か 16 ビットの WAV だけです）");
        return nullptr;
    }
    return std::make_unique<WaveAudio>(std::move(*clip));
}

QString ReadableAudioFormats()
{
    return QStringLiteral("WAV");
}
