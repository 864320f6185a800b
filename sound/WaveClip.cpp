/*
 * Walks the chunks of a RIFF WAVE buffer and copies out the sample bytes, refusing whatever is not
 * 8- or 16-bit PCM in one or two channels.
 */
#include "sound/WaveClip.h"

#include <QtEndian>

namespace {

quint32 le32(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

quint16 le16(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

} // namespace

// Counts frames, not single values: 400 bytes of 16-bit stereo, 4 bytes a frame, give 100. An
// empty clip gives 0.
int WaveClip::sampleCount() const
{
    const int frameBytes = channels * bitsPerSample / 8;
    return frameBytes > 0 ? int(samples.size() / frameBytes) : 0;
}

std::optional<WaveClip> ReadWaveClip(QByteArrayView bytes)
{
    if (bytes.size() < 12 || bytes.first(4) != "RIFF" || bytes.sliced(8, 4) != "WAVE")
        return std::nullopt;

    WaveClip clip;
    bool haveFormat = false;
    bool haveData = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArrayView id = bytes.sliced(at, 4);
        const qsizetype size = le32(bytes, at + 4);
        const qsizetype body = at + 8;
        // Subtracting keeps the bound exact, as body is at most the buffer's size here.
        if (size > bytes.size() - body)
            return std::nullopt;
        if (id == "fmt ") {
            // At least 16 bytes, so that the reads up to body + 15 stay inside the chunk.
            if (size < 16 || le16(bytes, body) != 1) // PCM only
                return std::nullopt;
            clip.channels = le16(bytes, body + 2);
            clip.sampleRate = int(le32(bytes, body + 4));
            clip.bitsPerSample = le16(bytes, body + 14);
            haveFormat = true;
        } else if (id == "data") {
            clip.samples = bytes.sliced(body, size).toByteArray();
            haveData = true;
        }
        // A 5-byte chunk takes 6.
        at = body + size + (size & 1); // chunks are word-aligned
    }
    // Judged after the walk, since chunks may come in any order.
    if (!haveFormat || !haveData || clip.sampleRate <= 0 || clip.channels < 1 || clip.channels > 2
        || (clip.bitsPerSample != 8 && clip.bitsPerSample != 16))
        return std::nullopt;
    return clip;
}
