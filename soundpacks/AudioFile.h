#pragma once

#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

// A pack's audio file, read a slice at a time as float samples in [-1, 1].
class AudioFile
{
public:
    virtual ~AudioFile() = default;

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    qint64 frames() const { return m_frames; }

    // Up to `count` frames from `start`, channels interleaved; fewer at the
    // file's end or where its data is broken.
    virtual std::vector<float> read(qint64 start, qint64 count) = 0;

protected:
    int m_sampleRate = 0;
    int m_channels = 0;
    qint64 m_frames = 0;
};

// Opens the audio data in `device` (kept open and in place while the file is
// read); nothing, and `reason` in Japanese, when it is not audio this build reads.
std::unique_ptr<AudioFile> OpenAudioFile(QIODevice &device, QString &reason);

// The formats read, for messages and the guide.
QString ReadableAudioFormats();
