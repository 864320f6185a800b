#pragma once

#include "sound/Cues.h"
#include "sound/MixSource.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct WaveClip;

// One recorded sound at the mixer's rate: one channel, played centred, or two.
struct SoundSamples
{
    std::vector<float> left;
    std::vector<float> right; // empty for a mono sound

    bool isStereo() const { return !right.empty(); }
    std::size_t frames() const { return left.size(); }
};

// A chosen set's own sounds, played beside the cue clips: each sound in one
// or more takes (recordings of the same key).
struct SoundBank
{
    std::vector<std::vector<SoundSamples>> sounds; // [sound][take]
    std::uint32_t generation = 0; // set by the mixer
};

// The cue clips and a set's sounds mixed into one stereo stream of float
// samples, with no device in it: an output's thread pulls the mix with render().
//
// Each clip is converted once to the mixer's rate. A play takes the first voice
// of its clip, in creation order, that is not sounding, or adds one, so fast
// cues layer instead of cutting each other off; the set's sounds share voices of
// their own the same way. A sound may play at another rate (a pitch). Plays and
// stops reach the rendering thread through a lock-free queue: play() neither
// waits nor allocates, and render() never allocates, waits or frees.
class Mixer final : public MixSource
{
public:
    // Voices of all clips and sounds together; a play beyond that is skipped.
    static constexpr int MaxVoices = 128;
    // The voices' owner for a set's sounds, in voiceCount() and soundingVoices().
    static constexpr int SetSounds = CueCount;
    // The most a play's gain may raise a sound.
    static constexpr float MaxGain = 4.0f;

    explicit Mixer(int sampleRate);
    ~Mixer();
    Mixer(const Mixer &) = delete;
    Mixer &operator=(const Mixer &) = delete;

    int sampleRate() const { return m_sampleRate; }

    // Replaces the clip's samples with the given 8- or 16-bit PCM clip,
    // converted to the mixer's rate; false, and the clip silent, when it has no
    // samples. A clip replaced while it sounds plays on from its old samples.
    bool setClip(int index, const WaveClip &clip);
    bool hasClip(int index) const;

    // Replaces the set's sounds (an empty bank: none). Those replaced go at a
    // later releaseUnused(), once no voice plays them. From the event loop's thread.
    void setBank(std::unique_ptr<SoundBank> bank);
    // Frees the banks replaced that no voice plays any more.
    void releaseUnused();
    // Banks replaced and not yet freed.
    int retainedBanks() const { return int(m_retired.size()); }

    // From one thread only (the event loop's).
    void play(int index);
    // A take of one of the bank's sounds, at `rate` times its speed (1: as
    // recorded) and `gain` times its loudness, under the volume; a sound or
    // take the bank lacks is skipped.
    void playSound(int sound, int take, float rate = 1.0f, float gain = 1.0f);
    void stopAll();

    // 0 to 1, applied to the sum.
    void setVolume(float gain) { m_volume.store(gain, std::memory_order_relaxed); }
    float volume() const { return m_volume.load(std::memory_order_relaxed); }

    // Drops the plays not yet started and silences every voice. Only while no
    // output pulls the mix: a returning device must not play what was asked
    // of the lost one all at once.
    void reset();

    // The output's thread: the next `frames` frames of the mix, left and right
    // interleaved (2 × frames samples), each in [-1, 1].
    void render(float *out, int frames) noexcept override;

    // What the last render left sounding.
    bool isSounding() const override { return m_soundingCount.load(std::memory_order_acquire) > 0 || hasPendingCommands(); }
    // Voices made for the clip (or SetSounds).
    int voiceCount(int owner) const;
    // For each voice of the clip (or SetSounds), in creation order: whether it is sounding now.
    std::vector<bool> soundingVoices(int owner) const;

private:
    struct Voice
    {
        int owner = -1; // -1: not created yet
        const SoundSamples *samples = nullptr;
        std::uint32_t bank = NoBank; // the generation of the bank its samples are from
        double position = 0; // in frames of the samples
        double step = 1; // frames of the samples per frame of the mix
        float gain = 1;
        bool sounding = false;
    };
    struct Command
    {
        std::int32_t what; // a clip, StopAll, or SetSounds + the bank's sound
        std::int32_t take;
        std::uint32_t bank; // the bank a sound was chosen from
        float rate;
        float gain;
    };
    static constexpr std::int32_t StopAll = -1;
    static constexpr std::uint32_t NoBank = UINT32_MAX;
    // Mixed in slices of this many frames, whatever an output asks for.
    static constexpr int SliceFrames = 256;

    bool hasPendingCommands() const;
    void push(const Command &command);
    const SoundBank *takeCommands();
    void start(const Command &command, const SoundBank &bank);
    void mixVoice(Voice &voice, int frames, bool &sides);

    const int m_sampleRate;
    std::atomic<float> m_volume{1.0f};

    // Written by setClip, read by render; replaced samples are kept until the
    // mixer goes, as a voice may still be playing them.
    std::array<std::atomic<const SoundSamples *>, CueCount> m_clips{};
    std::vector<std::unique_ptr<SoundSamples>> m_allSamples;

    // The bank in use, written by setBank and read by render; the ones replaced
    // wait in m_retired until render reports no voice playing them.
    std::unique_ptr<SoundBank> m_bank;
    std::atomic<const SoundBank *> m_publishedBank{nullptr};
    std::vector<std::unique_ptr<SoundBank>> m_retired;
    std::atomic<std::uint32_t> m_oldestBankInUse{0};

    // Single producer (play, playSound, stopAll), single consumer (render).
    static constexpr std::uint32_t QueueSize = 256;
    std::array<Command, QueueSize> m_queue{};
    std::atomic<std::uint32_t> m_queueHead{0}; // next to write
    std::atomic<std::uint32_t> m_queueTail{0}; // next to read

    // Owned by the rendering thread.
    std::array<Voice, MaxVoices> m_voices{};
    int m_createdVoices = 0;
    std::array<float, SliceFrames> m_centre{};
    std::array<float, SliceFrames> m_left{};
    std::array<float, SliceFrames> m_right{};

    // Published by render for any thread to read.
    std::array<std::atomic<std::int8_t>, MaxVoices> m_voiceOwner{};
    std::array<std::atomic<bool>, MaxVoices> m_voiceSounding{};
    std::atomic<int> m_soundingCount{0};
};
