#include "sound/Mixer.h"

#include "sound/WaveClip.h"

#include <QtEndian>
#include <algorithm>
#ifdef CLATTERN_OWN_RESAMPLER
#include <cmath>
#include <numbers>
#else
#include <samplerate.h>
#endif

namespace {

bool validIndex(int index)
{
    return index >= 0 && index < CueCount;
}

std::vector<float> samplesOf(const WaveClip &clip)
{
    std::vector<float> samples;
    const int frames = clip.sampleCount();
    samples.reserve(std::size_t(frames));
    const char *bytes = clip.samples.constData();
    const int frameBytes = clip.channels * clip.bitsPerSample / 8;
    for (int i = 0; i < frames; ++i) {
        // The first channel is the cue: every clip is mono.
        const char *at = bytes + std::ptrdiff_t(i) * frameBytes;
        if (clip.bitsPerSample == 16)
            samples.push_back(qFromLittleEndian<qint16>(at) / 32768.0f);
        else
            samples.push_back((quint8(*at) - 128) / 128.0f);
    }
    return samples;
}

#ifdef CLATTERN_OWN_RESAMPLER
// Where libsamplerate is not at hand (Debian has no MinGW build of it): a
// windowed-sinc converter, run once per clip at load. The kernel spans 16 zero
// crossings either side of the lower rate's band edge, under a Blackman window,
// read from a table so the seven clips take milliseconds, not a start-up's worth.
std::vector<float> converted(const std::vector<float> &samples, int fromRate, int toRate)
{
    if (fromRate == toRate || samples.empty())
        return samples;
    constexpr double pi = std::numbers::pi;
    constexpr int Crossings = 16;
    constexpr int Resolution = 256; // table points per zero crossing
    static const std::vector<float> kernel = [] {
        std::vector<float> table(Crossings * Resolution + 2);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const double x = double(i) / Resolution;
            const double sinc = i == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double blackman = x >= Crossings ? 0.0
                : 0.42 + 0.5 * std::cos(pi * x / Crossings) + 0.08 * std::cos(2 * pi * x / Crossings);
            table[i] = float(sinc * blackman);
        }
        return table;
    }();
    const double step = double(fromRate) / toRate; // input samples per output sample
    const double cutoff = 0.95 * std::min(1.0, 1.0 / step); // of the input's Nyquist frequency
    const double reach = Crossings / cutoff; // kernel half-width, in input samples
    const std::size_t count = std::size_t(double(samples.size()) / step);
    const auto last = std::ptrdiff_t(samples.size()) - 1;
    std::vector<float> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double at = double(n) * step;
        const auto first = std::max<std::ptrdiff_t>(0, std::ptrdiff_t(std::ceil(at - reach)));
        const auto end = std::min<std::ptrdiff_t>(last, std::ptrdiff_t(std::floor(at + reach)));
        double sum = 0;
        for (std::ptrdiff_t k = first; k <= end; ++k) {
            const double x = std::abs(double(k) - at) * cutoff * Resolution;
            const auto i = std::size_t(x);
            const double fraction = x - double(i);
            sum += samples[std::size_t(k)] * (kernel[i] + fraction * (kernel[i + 1] - kernel[i]));
        }
        out[n] = float(sum * cutoff);
    }
    return out;
}
#else
// Once per clip at load, beside the device's opening. The fastest of the
// band-limited converters: the better ones took 36 to 128 ms for the seven clips.
std::vector<float> converted(const std::vector<float> &samples, int fromRate, int toRate)
{
    if (fromRate == toRate || samples.empty())
        return samples;
    const double ratio = double(toRate) / fromRate;
    std::vector<float> out(std::size_t(double(samples.size()) * ratio) + 1);
    SRC_DATA data{};
    data.data_in = samples.data();
    data.input_frames = long(samples.size());
    data.data_out = out.data();
    data.output_frames = long(out.size());
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0)
        return {};
    out.resize(std::size_t(data.output_frames_gen));
    return out;
}
#endif

} // namespace

Mixer::Mixer(int sampleRate)
    : m_sampleRate(sampleRate)
{
    for (auto &clip : m_voiceClip)
        clip.store(-1, std::memory_order_relaxed);
}

Mixer::~Mixer() = default;

bool Mixer::setClip(int index, const WaveClip &clip)
{
    if (!validIndex(index))
        return false;
    const bool usable = clip.sampleRate > 0 && clip.channels > 0
                        && (clip.bitsPerSample == 8 || clip.bitsPerSample == 16);
    auto samples = std::make_unique<Samples>();
    if (usable)
        samples->data = converted(samplesOf(clip), clip.sampleRate, m_sampleRate);
    const Samples *published = samples->data.empty() ? nullptr : samples.get();
    m_allSamples.push_back(std::move(samples));
    m_clips[index].store(published, std::memory_order_release);
    return published != nullptr;
}

bool Mixer::hasClip(int index) const
{
    return validIndex(index) && m_clips[index].load(std::memory_order_acquire) != nullptr;
}

void Mixer::play(int index)
{
    if (!validIndex(index))
        return;
    const std::uint32_t head = m_queueHead.load(std::memory_order_relaxed);
    if (head - m_queueTail.load(std::memory_order_acquire) >= QueueSize)
        return; // the output has stopped pulling: nothing would hear this play
    m_queue[head % QueueSize] = std::int8_t(index);
    m_queueHead.store(head + 1, std::memory_order_release);
}

void Mixer::stopAll()
{
    const std::uint32_t head = m_queueHead.load(std::memory_order_relaxed);
    if (head - m_queueTail.load(std::memory_order_acquire) >= QueueSize)
        return;
    m_queue[head % QueueSize] = StopAll;
    m_queueHead.store(head + 1, std::memory_order_release);
}

bool Mixer::hasPendingCommands() const
{
    return m_queueHead.load(std::memory_order_acquire) != m_queueTail.load(std::memory_order_acquire);
}

void Mixer::takeCommands()
{
    std::uint32_t tail = m_queueTail.load(std::memory_order_relaxed);
    const std::uint32_t head = m_queueHead.load(std::memory_order_acquire);
    for (; tail != head; ++tail) {
        const std::int8_t command = m_queue[tail % QueueSize];
        if (command == StopAll) {
            for (Voice &voice : m_voices)
                voice.sounding = false;
        } else {
            start(command);
        }
    }
    m_queueTail.store(tail, std::memory_order_release);
}

void Mixer::start(int index)
{
    const Samples *samples = m_clips[index].load(std::memory_order_acquire);
    if (!samples)
        return;
    Voice *chosen = nullptr;
    for (int i = 0; i < m_createdVoices && !chosen; ++i)
        if (m_voices[i].clip == index && !m_voices[i].sounding)
            chosen = &m_voices[i];
    if (!chosen) {
        if (m_createdVoices == MaxVoices)
            return;
        chosen = &m_voices[m_createdVoices];
        chosen->clip = index;
        m_voiceClip[m_createdVoices].store(std::int8_t(index), std::memory_order_relaxed);
        ++m_createdVoices;
    }
    chosen->samples = samples;
    chosen->position = 0;
    chosen->sounding = true;
}

void Mixer::reset()
{
    m_queueTail.store(m_queueHead.load(std::memory_order_acquire), std::memory_order_release);
    for (int i = 0; i < m_createdVoices; ++i) {
        m_voices[i].sounding = false;
        m_voiceSounding[i].store(false, std::memory_order_relaxed);
    }
    m_soundingCount.store(0, std::memory_order_release);
}

void Mixer::render(float *out, int frames) noexcept
{
    takeCommands();
    std::fill(out, out + frames, 0.0f);
    int sounding = 0;
    for (int i = 0; i < m_createdVoices; ++i) {
        Voice &voice = m_voices[i];
        if (voice.sounding) {
            const std::vector<float> &data = voice.samples->data;
            const std::size_t count = std::min(std::size_t(frames), data.size() - voice.position);
            const float *from = data.data() + voice.position;
            for (std::size_t f = 0; f < count; ++f)
                out[f] += from[f];
            voice.position += count;
            voice.sounding = voice.position < data.size();
        }
        sounding += voice.sounding;
        m_voiceSounding[i].store(voice.sounding, std::memory_order_relaxed);
    }
    // Many cues at once would sum past full scale: they are held at its edge.
    const float gain = m_volume.load(std::memory_order_relaxed);
    for (int f = 0; f < frames; ++f)
        out[f] = std::clamp(out[f] * gain, -1.0f, 1.0f);
    m_soundingCount.store(sounding, std::memory_order_release);
}

int Mixer::voiceCount(int index) const
{
    int count = 0;
    for (const auto &clip : m_voiceClip)
        count += clip.load(std::memory_order_relaxed) == index;
    return count;
}

std::vector<bool> Mixer::soundingVoices(int index) const
{
    std::vector<bool> sounding;
    for (int i = 0; i < MaxVoices; ++i)
        if (m_voiceClip[i].load(std::memory_order_relaxed) == index)
            sounding.push_back(m_voiceSounding[i].load(std::memory_order_relaxed));
    return sounding;
}
