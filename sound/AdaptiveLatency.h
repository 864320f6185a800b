#pragma once

#include <chrono>
#include <cstdint>

// How much a stream keeps in flight, kept as short as plays without gaps: it
// starts at the shortest that does on a quiet machine, grows a step each time
// the stream runs dry in a sound (the listener hears a gap), up to twice that,
// and comes back a step after each quiet spell, as sound servers do with their
// own buffers. The grown target holds only while sounds play: in the silence
// between keys the stream keeps the shortest, so that a lone key waits behind
// no more than on a quiet machine. A target changed at a sound's start was
// heard to cut into that sound, so it changes there only once it has grown.
// The caller passes the time, so that it is tested without waiting.
class AdaptiveLatency
{
public:
    using Clock = std::chrono::steady_clock;

    // A dry stream is reported again while the grown buffer fills: one step
    // per stall.
    static constexpr std::chrono::milliseconds SameStall{250};
    static constexpr std::chrono::seconds QuietSpell{20};
    // Running dry this soon after a sound was written cuts into it; later,
    // only silence ran out. The grown target is kept as long.
    static constexpr std::chrono::milliseconds SoundLingers{100};
    // How long the program counts as starting: the busiest moments of its
    // run, when the start cue plays.
    static constexpr std::chrono::seconds Starting{2};

    AdaptiveLatency(std::uint32_t shortestFrames, std::uint32_t stepFrames);

    // The target now.
    std::uint32_t frames() const { return m_frames; }
    std::uint32_t longestFrames() const { return 2 * m_shortest; }

    // The program starts: what sounds meanwhile is played with the longest
    // target, the start cue being heard whole before anything is quick.
    // True when the target changed.
    bool starting(Clock::time_point now);
    // The stream ran dry at now; true when the target changed.
    bool ranDry(Clock::time_point now);
    // Asked as the stream is filled, with or without a sound in what is
    // written; true when the target changed.
    bool filling(bool sounding, Clock::time_point now);

private:
    bool settle(Clock::time_point now);

    std::uint32_t m_shortest;
    std::uint32_t m_step;
    std::uint32_t m_grown;  // what a sound is played with
    std::uint32_t m_frames; // what is asked for now
    Clock::time_point m_lastSound{};
    Clock::time_point m_startingUntil{};
    Clock::time_point m_lastGrowth{};
    Clock::time_point m_lastChange{}; // grown, shrunk or run dry
};
