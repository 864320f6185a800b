#pragma once

#include "sound/Cues.h"
#include "sound/WaveClip.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <vector>

// What the wave output recorded: its channels as samples in [-1, 1], and
// which cue clips can be heard in its left channel, in order.
namespace MixFile {

struct Mix
{
    int sampleRate = 0;
    std::vector<float> left;
    std::vector<float> right; // the left one again for a mono file
};

inline Mix read(const QString &path)
{
    Mix mix;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return mix;
    const QByteArray bytes = file.readAll();
    int channels = 0, bits = 0, tag = 0;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        qsizetype size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const char *body = bytes.constData() + at + 8;
        if (id == "fmt ") {
            tag = qFromLittleEndian<quint16>(body);
            channels = qFromLittleEndian<quint16>(body + 2);
            mix.sampleRate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
            if (tag == 0xFFFE) // extensible: the sub-format's first two bytes say PCM or float
                tag = qFromLittleEndian<quint16>(body + 24);
        } else if (id == "data") {
            if (size == 0 || size > bytes.size() - (at + 8)) // not finalised: take the rest
                size = bytes.size() - (at + 8);
            const int sampleBytes = bits / 8;
            const int frame = channels * sampleBytes;
            const auto sample = [&](qsizetype at) {
                if (tag == 3 && bits == 32)
                    return qFromLittleEndian<float>(body + at);
                return qFromLittleEndian<qint16>(body + at) / 32768.0f;
            };
            if (frame <= 0 || !((tag == 3 && bits == 32) || (tag == 1 && bits == 16)))
                break;
            for (qsizetype i = 0; i + frame <= size; i += frame) {
                mix.left.push_back(sample(i));
                mix.right.push_back(sample(channels > 1 ? i + sampleBytes : i));
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return mix;
}

// The clip's samples at the given rate (linear interpolation): the mix runs at
// one rate, some clips are recorded at another.
inline std::vector<float> clipSamples(int cue, int rate = 0)
{
    static const char *const names[CueCount] = {"CueKey", "CueMove", "CueEnter", "CueErase",
                                                "CueOpen", "CueClose", "CueSave"};
    QFile file(QStringLiteral(":/assets/%1.wav").arg(QLatin1String(names[cue])));
    std::vector<float> samples;
    if (!file.open(QIODevice::ReadOnly))
        return samples;
    const std::optional<WaveClip> clip = ReadWaveClip(file.readAll());
    if (!clip)
        return samples;
    for (int i = 0; i < clip->sampleCount(); ++i)
        samples.push_back(qFromLittleEndian<qint16>(clip->samples.constData() + 2 * i) / 32768.0f);
    if (rate <= 0 || rate == clip->sampleRate || samples.empty())
        return samples;
    std::vector<float> resampled(size_t(double(samples.size()) * rate / clip->sampleRate));
    for (size_t i = 0; i < resampled.size(); ++i) {
        const double at = double(i) * clip->sampleRate / rate;
        const size_t before = std::min(size_t(at), samples.size() - 1);
        const size_t after = std::min(before + 1, samples.size() - 1);
        const double part = at - double(before);
        resampled[i] = float(samples[before] * (1 - part) + samples[after] * part);
    }
    return resampled;
}

struct Heard
{
    int cue;
    double seconds; // where it starts in the mix
};

// Finds each sound that starts after a quiet stretch and names the one of
// `sounds` that matches it best (normalised correlation; -1 for none).
inline std::vector<Heard> soundsHeard(const Mix &mix, const std::vector<std::vector<float>> &sounds)
{
    std::vector<Heard> heard;
    const size_t quietNeeded = size_t(mix.sampleRate) / 20;
    size_t quiet = quietNeeded;
    for (size_t i = 0; i < mix.left.size(); ++i) {
        if (std::fabs(mix.left[i]) < 0.002f) {
            ++quiet;
            continue;
        }
        if (quiet >= quietNeeded) {
            int best = -1;
            double bestScore = 0.8;
            for (int cue = 0; cue < int(sounds.size()); ++cue) {
                const std::vector<float> &clip = sounds[size_t(cue)];
                const size_t window = std::min<size_t>(clip.size(), 4096);
                // A clip that begins softly is heard only from its first audible sample.
                const long softStart = long(std::find_if(clip.begin(), clip.end(),
                                                         [](float x) { return std::fabs(x) >= 0.002f; })
                                            - clip.begin());
                for (int lag = -64; lag <= 64; ++lag) {
                    const long start = long(i) - softStart + lag;
                    if (start < 0 || size_t(start) + window > mix.left.size())
                        continue;
                    double dot = 0, a = 0, b = 0;
                    for (size_t k = 0; k < window; ++k) {
                        const double x = mix.left[size_t(start) + k], y = clip[k];
                        dot += x * y;
                        a += x * x;
                        b += y * y;
                    }
                    const double score = (a > 0 && b > 0) ? dot / std::sqrt(a * b) : 0;
                    if (score > bestScore) {
                        bestScore = score;
                        best = cue;
                    }
                }
            }
            heard.push_back({best, double(i) / mix.sampleRate});
        }
        quiet = 0;
    }
    return heard;
}

// The same for the seven cue clips, by cue.
inline std::vector<Heard> cuesHeard(const Mix &mix)
{
    std::vector<std::vector<float>> clips;
    for (int cue = 0; cue < CueCount; ++cue)
        clips.push_back(clipSamples(cue, mix.sampleRate));
    return soundsHeard(mix, clips);
}

} // namespace MixFile
