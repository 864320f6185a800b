#pragma once

#include "sound/Cues.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct WaveClip;

// The cue clips mixed into one mono stream of float samples, with no device in
// it: an output's thread pulls the mix with render().
//
// Each clip is converted once to the mixer's rate. A play takes the first voice
// of its clip, in creation order, that is not sounding, or adds one, so fast
// cues layer instead of cutting each other off. Plays and stops reach the
// rendering thread through a lock-free queue: play() neither waits nor allocates,
// and render() never allocates.
class Mixer
{
public:
    // Voices of all clips together; a play beyond that is skipped.
    static constexpr int MaxVoices = 128;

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

    // From one thread only (the event loop's).
    void play(int index);
    void stopAll();

    // 0 to 1, applied to the sum.
    void setVolume(float gain) { m_volume.store(gain, std::memory_order_relaxed); }
    float volume() const { return m_volume.load(std::memory_order_relaxed); }

    // Drops the plays not yet started and silences every voice. Only while no
    // output pulls the mix: a returning device must not play what was asked
    // of the lost one all at once.
    void reset();

    // The output's thread: the next `frames` samples of the mix, each in [-1, 1].
    void render(float *out, int frames) noexcept;

    // What the last render left sounding.
    bool isSounding() const { return m_soundingCount.load(std::memory_order_acquire) > 0 || hasPendingCommands(); }
    int voiceCount(int index) const;
    // For each voice of the clip, in creation order: whether it is sounding now.
    std::vector<bool> soundingVoices(int index) const;

private:
    struct Samples
    {
        std::vector<float> data;
    };
    struct Voice
    {
        int clip = -1; // -1: not created yet
        const Samples *samples = nullptr;
        std::size_t position = 0;
        bool sounding = false;
    };
    enum Command : std::int8_t { StopAll = -1 };

    bool hasPendingCommands() const;
    void takeCommands();
    void start(int index);

    const int m_sampleRate;
    std::atomic<float> m_volume{1.0f};

    // Written by setClip, read by render; replaced samples are kept until the
    // mixer goes, as a voice may still be playing them.
    std::array<std::atomic<const Samples *>, CueCount> m_clips{};
    std::vector<std::unique_ptr<Samples>> m_allSamples;

    // Single producer (play, stopAll), single consumer (render).
    static constexpr std::uint32_t QueueSize = 256;
    std::array<std::int8_t, QueueSize> m_queue{};
    std::atomic<std::uint32_t> m_queueHead{0}; // next to write
    std::atomic<std::uint32_t> m_queueTail{0}; // next to read

    // Owned by the rendering thread.
    std::array<Voice, MaxVoices> m_voices{};
    int m_createdVoices = 0;

    // Published by render for any thread to read.
    std::array<std::atomic<std::int8_t>, MaxVoices> m_voiceClip{};
    std::array<std::atomic<bool>, MaxVoices> m_voiceSounding{};
    std::atomic<int> m_soundingCount{0};
};
