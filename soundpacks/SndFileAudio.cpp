#include "soundpacks/AudioFile.h"

#include <sndfile.h>

// libsndfile reads WAV, FLAC, Ogg Vorbis, Opus and MP3 (Debian 12's 1.2.0).
// It reads through the QIODevice, so that the file is the one whose path was
// checked, and no name is handed to the library.
namespace {

sf_count_t lengthOf(void *device)
{
    return static_cast<QIODevice *>(device)->size();
}

sf_count_t seekTo(sf_count_t offset, int whence, void *data)
{
    auto *device = static_cast<QIODevice *>(data);
    qint64 to = offset;
    if (whence == SEEK_CUR)
        to += device->pos();
    else if (whence == SEEK_END)
        to += device->size();
    if (to < 0 || !device->seek(to))
        return -1;
    return device->pos();
}

sf_count_t readFrom(void *to, sf_count_t count, void *device)
{
    const qint64 read = static_cast<QIODevice *>(device)->read(static_cast<char *>(to), count);
    return read < 0 ? 0 : read;
}

sf_count_t writeTo(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t positionOf(void *device)
{
    return static_cast<QIODevice *>(device)->pos();
}

class SndFileAudio : public AudioFile
{
public:
    SndFileAudio(SNDFILE *file, const SF_INFO &info)
        : m_file(file)
    {
        m_sampleRate = info.samplerate;
        m_channels = info.channels;
        m_frames = info.frames;
    }
    ~SndFileAudio() override { sf_close(m_file); }
    SndFileAudio(const SndFileAudio &) = delete;
    SndFileAudio &operator=(const SndFileAudio &) = delete;

    std::vector<float> read(qint64 start, qint64 count) override
    {
        if (count <= 0 || sf_seek(m_file, start, SEEK_SET) < 0)
            return {};
        std::vector<float> samples(std::size_t(count) * std::size_t(m_channels));
        const sf_count_t read = sf_readf_float(m_file, samples.data(), count);
        samples.resize(std::size_t(std::max<sf_count_t>(read, 0)) * std::size_t(m_channels));
        return samples;
    }

private:
    SNDFILE *m_file;
};

} // namespace

std::unique_ptr<AudioFile> OpenAudioFile(QIODevice &device, QString &reason)
{
    static SF_VIRTUAL_IO io{lengthOf, seekTo, readFrom, writeTo, positionOf};
    SF_INFO info{};
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &info, &device);
    if (!file) {
        reason = QStringLiteral("音声として読めません（%1）").arg(QString::fromUtf8(sf_strerror(nullptr)));
        return nullptr;
    }
    return std::make_unique<SndFileAudio>(file, info);
}

QString ReadableAudioFormats()
{
    return QStringLiteral("WAV, FLAC, Ogg Vorbis, Opus, MP3");
}
