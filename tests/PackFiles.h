#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstdint>
#include <vector>

// Sound packs made by the tests: 16-bit WAV files whose samples are known.
namespace PackFiles {

// The sample `i` of channel `channel` of the test file numbered `file`: a
// pattern that no slice of another file or channel repeats.
inline std::int16_t sampleAt(int file, int channel, int i)
{
    const int value = (i * 37 + file * 1013 + channel * 5003) % 20000 - 10000;
    return std::int16_t(channel == 0 ? value : -value);
}

inline float floatAt(int file, int channel, int i)
{
    return sampleAt(file, channel, i) / 32768.0f;
}

// format: 1 for integer samples, 3 for float ones.
inline QByteArray wave(int rate, int channels, int bits, const QByteArray &data, int format = 1)
{
    QByteArray bytes("RIFF");
    auto put32 = [&bytes](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
    };
    auto put16 = [&bytes](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
    };
    put32(quint32(36 + data.size()));
    bytes.append("WAVEfmt ");
    put32(16);
    put16(quint16(format));
    put16(quint16(channels));
    put32(quint32(rate));
    put32(quint32(rate * channels * bits / 8));
    put16(quint16(channels * bits / 8));
    put16(quint16(bits));
    bytes.append("data");
    put32(quint32(data.size()));
    bytes.append(data);
    return bytes;
}

// `frames` frames of test file `file` at `rate`.
inline QByteArray testWave(int file, int frames, int channels = 1, int rate = 48000)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            char b[2];
            qToLittleEndian(sampleAt(file, c, i), b);
            data.append(b, 2);
        }
    return wave(rate, channels, 16, data);
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

} // namespace PackFiles
