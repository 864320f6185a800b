#include "sound/Mixer.h"

#include "sound/SystemAudio.h"
#include "sound/WaveClip.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdint>

// Resampled sounds eight frames at a time where the processor has AVX2. Not in
// the Windows build: GCC there does not align the stack for AVX values.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define CLATTERN_MIXER_AVX2 1
#include <immintrin.h>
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

void addSamples(float *to, const float *from, std::size_t count, float gain)
{
    for (std::size_t f = 0; f < count; ++f)
        to[f] += gain * from[f];
}

// Adds `count` frames read from `from` at `position`, `step` frames apart, by
// linear interpolation. Over a slice the read position drifts from the mix's
// frame by less than a frame every few frames, so the slice is cut into runs
// in which the frame read is the mix's frame plus a constant: each run reads
// its samples in order. Reads up to floor(position + (count - 1) * step) + 2.
void addResampledInRuns(float *to, const float *from, double position, double step, int count, float gain)
{
    const double drift = step - 1.0;
    int f = 0;
    while (f < count) {
        const double at = position + f * drift; // the frame read, less f
        const double offset = std::floor(at);
        double end = count;
        if (drift > 0)
            end = std::ceil((offset + 1.0 - position) / drift);
        else if (drift < 0)
            end = std::floor((offset - position) / drift) + 1.0;
        const int runEnd = std::clamp(int(std::min<double>(end, count)), f + 1, count);
        const float *a = from + (std::ptrdiff_t(offset) + f);
        const float fraction = float(at - offset);
        const float slope = float(drift);
        float *out = to + f;
        const int length = runEnd - f;
        for (int i = 0; i < length; ++i) {
            const float part = fraction + float(i) * slope;
            out[i] += gain * (a[i] + part * (a[i + 1] - a[i]));
        }
        f = runEnd;
    }
}

#ifdef CLATTERN_MIXER_AVX2
// The same, eight frames at a time with AVX2: over eight frames at a rate
// below 2 the frames read lie within 16 samples from the first one, so two
// loads and a permutation give each lane its pair. The channels (one or two)
// share the positions. Frames left over, or too near the end of the sound
// (`available` samples), are for the caller. Returns how many frames were added.
//
// Many voices read as many places at once, more than the processor's own
// prefetching follows: each read asks for the samples of the next quantum.
constexpr std::uintptr_t PrefetchAhead = 128 * sizeof(float);
__attribute__((target("avx2"))) int addResampledAvx2(float *const *to, const float *const *from, int channels,
                                                       std::size_t available, double position, double step,
                                                       int count, float gain)
{
    const __m256 steps = _mm256_mul_ps(_mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_ps(float(step)));
    const __m256 gains = _mm256_set1_ps(gain);
    const __m256i seven = _mm256_set1_epi32(7), one = _mm256_set1_epi32(1);
    int f = 0;
    for (; f + 8 <= count; f += 8) {
        const double at = position + f * step;
        const double first = std::floor(at);
        if (first + 16.0 > double(available))
            break;
        const __m256 read = _mm256_add_ps(_mm256_set1_ps(float(at - first)), steps);
        const __m256 whole = _mm256_floor_ps(read);
        const __m256 part = _mm256_sub_ps(read, whole);
        const __m256i index = _mm256_cvttps_epi32(whole);
        const __m256i next = _mm256_add_epi32(index, one);
        const __m256 indexBeyond = _mm256_castsi256_ps(_mm256_cmpgt_epi32(index, seven));
        const __m256 nextBeyond = _mm256_castsi256_ps(_mm256_cmpgt_epi32(next, seven));
        for (int c = 0; c < channels; ++c) {
            const float *base = from[c] + std::ptrdiff_t(first);
            _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<std::uintptr_t>(base) + PrefetchAhead),
                         _MM_HINT_T0);
            const __m256 low = _mm256_loadu_ps(base), high = _mm256_loadu_ps(base + 8);
            const __m256 a = _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, index),
                                              _mm256_permutevar8x32_ps(high, index), indexBeyond);
            const __m256 b = _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, next),
                                              _mm256_permutevar8x32_ps(high, next), nextBeyond);
            const __m256 value = _mm256_add_ps(a, _mm256_mul_ps(part, _mm256_sub_ps(b, a)));
            _mm256_storeu_ps(to[c] + f, _mm256_add_ps(_mm256_loadu_ps(to[c] + f), _mm256_mul_ps(gains, value)));
        }
    }
    return f;
}

// Set among the static constructors, perhaps before the one that reads the
// processor's features: it reads them itself first.
const bool HasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Adds `count` frames of each channel of `from` (one or two, `available`
// samples each) read at `position`, `step` frames apart, by linear
// interpolation, to the same channel of `to`.
void addResampled(float *const *to, const float *const *from, int channels, [[maybe_unused]] std::size_t available,
                  double position, double step, int count, float gain)
{
    int done = 0;
#ifdef CLATTERN_MIXER_AVX2
    if (HasAvx2 && step > 0.0 && step < 2.0)
        done = addResampledAvx2(to, from, channels, available, position, step, count, gain);
#endif
    for (int c = 0; c < channels; ++c)
        addResampledInRuns(to[c] + done, from[c], position + done * step, step, count - done, gain);
}

} // namespace

Mixer::Mixer(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_bank(std::make_unique<SoundBank>())
{
    for (auto &owner : m_voiceOwner)
        owner.store(-1, std::memory_order_relaxed);
    m_bank->generation = 1;
    m_publishedBank.store(m_bank.get(), std::memory_order_release);
    m_oldestBankInUse.store(m_bank->generation, std::memory_order_release);
}

Mixer::~Mixer() = default;

bool Mixer::setClip(int index, const WaveClip &clip)
{
    if (!validIndex(index))
        return false;
    const bool usable = clip.sampleRate > 0 && clip.channels > 0
                        && (clip.bitsPerSample == 8 || clip.bitsPerSample == 16);
    auto samples = std::make_unique<SoundSamples>();
    if (usable)
        samples->left = LoadSystemAudio().convertRate(samplesOf(clip), clip.sampleRate, m_sampleRate);
    const SoundSamples *published = samples->left.empty() ? nullptr : samples.get();
    m_allSamples.push_back(std::move(samples));
    m_clips[index].store(published, std::memory_order_release);
    return published != nullptr;
}

bool Mixer::hasClip(int index) const
{
    return validIndex(index) && m_clips[index].load(std::memory_order_acquire) != nullptr;
}

void Mixer::setBank(std::unique_ptr<SoundBank> bank)
{
    if (!bank)
        bank = std::make_unique<SoundBank>();
    bank->generation = m_bank->generation + 1;
    m_publishedBank.store(bank.get(), std::memory_order_release);
    m_retired.push_back(std::move(m_bank));
    m_bank = std::move(bank);
}

void Mixer::releaseUnused()
{
    const std::uint32_t oldest = m_oldestBankInUse.load(std::memory_order_acquire);
    std::erase_if(m_retired, [oldest](const std::unique_ptr<SoundBank> &bank) { return bank->generation < oldest; });
}

void Mixer::push(const Command &command)
{
    const std::uint32_t head = m_queueHead.load(std::memory_order_relaxed);
    if (head - m_queueTail.load(std::memory_order_acquire) >= QueueSize)
        return; // the output has stopped pulling: nothing would hear this play
    m_queue[head % QueueSize] = command;
    m_queueHead.store(head + 1, std::memory_order_release);
}

void Mixer::play(int index)
{
    if (validIndex(index))
        push({index, 0, NoBank, 1.0f, 1.0f});
}

void Mixer::playSound(int sound, int take, float rate, float gain)
{
    // A rate far off is no pitch but a fault: played as recorded.
    if (!(rate >= 0.25f && rate <= 4.0f))
        rate = 1.0f;
    if (!(gain >= 0.0f && gain <= MaxGain))
        gain = std::isnan(gain) ? 1.0f : std::clamp(gain, 0.0f, MaxGain);
    if (sound >= 0 && take >= 0)
        push({SetSounds + sound, take, m_bank->generation, rate, gain});
}

void Mixer::stopAll()
{
    push({StopAll, 0, NoBank, 1.0f, 1.0f});
}

bool Mixer::hasPendingCommands() const
{
    return m_queueHead.load(std::memory_order_acquire) != m_queueTail.load(std::memory_order_acquire);
}

// The bank is read after the queue's head: a play chosen from a bank is never
// taken before that bank can be seen.
const SoundBank *Mixer::takeCommands()
{
    std::uint32_t tail = m_queueTail.load(std::memory_order_relaxed);
    const std::uint32_t head = m_queueHead.load(std::memory_order_acquire);
    const SoundBank *bank = m_publishedBank.load(std::memory_order_acquire);
    for (; tail != head; ++tail) {
        const Command &command = m_queue[tail % QueueSize];
        if (command.what == StopAll) {
            for (Voice &voice : m_voices)
                voice.sounding = false;
        } else {
            start(command, *bank);
        }
    }
    m_queueTail.store(tail, std::memory_order_release);
    return bank;
}

void Mixer::start(const Command &command, const SoundBank &bank)
{
    const SoundSamples *samples = nullptr;
    int owner = command.what;
    std::uint32_t generation = NoBank;
    double step = 1.0;
    float gain = 1.0f;
    if (command.what < SetSounds) {
        samples = m_clips[owner].load(std::memory_order_acquire);
    } else {
        const auto sound = std::size_t(command.what - SetSounds);
        const auto take = std::size_t(command.take);
        // A play chosen from a bank since replaced is dropped.
        if (command.bank != bank.generation || sound >= bank.sounds.size() || take >= bank.sounds[sound].size())
            return;
        samples = &bank.sounds[sound][take];
        owner = SetSounds;
        generation = bank.generation;
        step = command.rate;
        gain = command.gain;
    }
    if (!samples || samples->frames() == 0)
        return;
    Voice *chosen = nullptr;
    for (int i = 0; i < m_createdVoices && !chosen; ++i)
        if (m_voices[i].owner == owner && !m_voices[i].sounding)
            chosen = &m_voices[i];
    if (!chosen) {
        if (m_createdVoices == MaxVoices)
            return;
        chosen = &m_voices[m_createdVoices];
        chosen->owner = owner;
        m_voiceOwner[m_createdVoices].store(std::int8_t(owner), std::memory_order_relaxed);
        ++m_createdVoices;
    }
    chosen->samples = samples;
    chosen->bank = generation;
    chosen->position = 0;
    chosen->step = step;
    chosen->gain = gain;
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
    m_oldestBankInUse.store(m_bank->generation, std::memory_order_release);
}

// A mono sound goes to the centre, a stereo one to the sides, which are
// cleared for the slice when the first one comes.
void Mixer::mixVoice(Voice &voice, int frames, bool &sides)
{
    const SoundSamples &samples = *voice.samples;
    const bool stereo = samples.isStereo();
    if (stereo && !sides) {
        std::fill_n(m_left.data(), frames, 0.0f);
        std::fill_n(m_right.data(), frames, 0.0f);
        sides = true;
    }
    const std::size_t size = samples.frames();
    if (voice.step == 1.0) {
        const auto at = std::size_t(voice.position);
        const std::size_t count = std::min(std::size_t(frames), size - at);
        if (stereo) {
            addSamples(m_left.data(), samples.left.data() + at, count, voice.gain);
            addSamples(m_right.data(), samples.right.data() + at, count, voice.gain);
        } else {
            addSamples(m_centre.data(), samples.left.data() + at, count, voice.gain);
        }
        voice.position += double(count);
        voice.sounding = at + count < size;
        return;
    }
    // The last frame read is at most two past the read position: it ends that far from the end.
    const double last = double(size) - 3.0;
    int count = 0;
    if (voice.position <= last)
        count = int(std::min<double>(frames, std::floor((last - voice.position) / voice.step) + 1.0));
    float *const stereoTo[] = {m_left.data(), m_right.data()}, *const monoTo[] = {m_centre.data()};
    const float *const channels[] = {samples.left.data(), samples.right.data()};
    addResampled(stereo ? stereoTo : monoTo, channels, stereo ? 2 : 1, size, voice.position, voice.step, count,
                 voice.gain);
    voice.position += count * voice.step;
    voice.sounding = count == frames && voice.position <= last;
}

void Mixer::render(float *out, int frames) noexcept
{
    const SoundBank *bank = takeCommands();
    const float gain = m_volume.load(std::memory_order_relaxed);
    for (int done = 0; done < frames; done += SliceFrames) {
        const int slice = std::min(SliceFrames, frames - done);
        std::fill_n(m_centre.data(), slice, 0.0f);
        bool sides = false;
        for (int i = 0; i < m_createdVoices; ++i)
            if (m_voices[i].sounding)
                mixVoice(m_voices[i], slice, sides);
        // Many sounds at once would sum past full scale: they are held at its edge.
        float *to = out + std::ptrdiff_t(Channels) * done;
        if (sides) {
            for (int f = 0; f < slice; ++f) {
                to[2 * f] = std::clamp((m_centre[f] + m_left[f]) * gain, -1.0f, 1.0f);
                to[2 * f + 1] = std::clamp((m_centre[f] + m_right[f]) * gain, -1.0f, 1.0f);
            }
        } else {
            for (int f = 0; f < slice; ++f)
                to[2 * f] = to[2 * f + 1] = std::clamp(m_centre[f] * gain, -1.0f, 1.0f);
        }
    }
    int sounding = 0;
    std::uint32_t oldestBank = bank->generation;
    for (int i = 0; i < m_createdVoices; ++i) {
        const Voice &voice = m_voices[i];
        sounding += voice.sounding;
        if (voice.sounding)
            oldestBank = std::min(oldestBank, voice.bank);
        m_voiceSounding[i].store(voice.sounding, std::memory_order_relaxed);
    }
    m_soundingCount.store(sounding, std::memory_order_release);
    m_oldestBankInUse.store(oldestBank, std::memory_order_release);
}

int Mixer::voiceCount(int owner) const
{
    int count = 0;
    for (const auto &voiceOwner : m_voiceOwner)
        count += voiceOwner.load(std::memory_order_relaxed) == owner;
    return count;
}

std::vector<bool> Mixer::soundingVoices(int owner) const
{
    std::vector<bool> sounding;
    for (int i = 0; i < MaxVoices; ++i)
        if (m_voiceOwner[i].load(std::memory_order_relaxed) == owner)
            sounding.push_back(m_voiceSounding[i].load(std::memory_order_relaxed));
    return sounding;
}
