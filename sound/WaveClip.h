#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// One clip read from RIFF WAVE bytes: uncompressed PCM as stored.
struct WaveClip
{
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    QByteArray samples; // the "data" chunk, little-endian

    int sampleCount() const;
};

// Nothing when the bytes are not PCM RIFF WAVE data.
std::optional<WaveClip> ReadWaveClip(QByteArrayView bytes);
