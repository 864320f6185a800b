#include "soundpacks/AudioFile.h"

#include <algorithm>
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

// libsndfile 1.2's seeking in Ogg Vorbis and MP3 lands tens of milliseconds
// away from the frame asked for, which would cut a key's sound or start it
// early. The file is decoded on from where it stands instead: the slices are
// read in the order the file holds them, and the frames decoded since the
// last slice's start are kept for slices that overlap it. Only a read before
// those goes back, to the file's start, which every format finds exactly.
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
        if (count <= 0 || start < 0)
            return {};
        if (start < m_keptFrom && !rewind())
            return {};
        const auto channels = std::size_t(m_channels);
        const qint64 dropped = std::min(start, m_position) - m_keptFrom;
        m_kept.erase(m_kept.begin(), m_kept.begin() + std::ptrdiff_t(std::size_t(dropped) * channels));
        m_keptFrom += dropped;
        std::vector<float> skipped;
        while (m_position < start) { // frames no slice wants
            skipped.clear();
            const bool whole = decode(skipped, std::min<qint64>(start - m_position, SkipFrames));
            m_keptFrom = m_position;
            if (!whole)
                return {};
        }
        if (m_position < start + count)
            decode(m_kept, start + count - m_position);
        const qint64 available = std::min(start + count, m_position) - start;
        const auto first = m_kept.begin() + std::ptrdiff_t(std::size_t(start - m_keptFrom) * channels);
        return {first, first + std::ptrdiff_t(std::size_t(std::max<qint64>(available, 0)) * channels)};
    }

private:
    static constexpr qint64 SkipFrames = 1 << 16;

    // Appends up to `frames` frames decoded from the file's position; false
    // at its end or where its data is broken.
    bool decode(std::vector<float> &to, qint64 frames)
    {
        const std::size_t had = to.size();
        to.resize(had + std::size_t(frames) * std::size_t(m_channels));
        const sf_count_t read = std::max<sf_count_t>(sf_readf_float(m_file, to.data() + had, frames), 0);
        to.resize(had + std::size_t(read) * std::size_t(m_channels));
        m_position += read;
        return read == frames;
    }

    bool rewind()
    {
        m_kept.clear();
        m_keptFrom = m_position = 0;
        return sf_seek(m_file, 0, SEEK_SET) == 0;
    }

    SNDFILE *m_file;
    qint64 m_position = 0;   // the next frame the file decodes
    qint64 m_keptFrom = 0;   // the first frame in m_kept, which runs up to m_position
    std::vector<float> m_kept;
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
