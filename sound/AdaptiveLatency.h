#pragma once

#include <chrono>
#include <cstdint>

// How much a stream keeps in flight, kept as short as plays without gaps: it
// starts at the shortest that does on a quiet machine, grows a step each time
// the stream runs dry (the listener hears a gap), up to twice that, and comes
// back a step after each quiet spell, as sound servers do with their own
// buffers. The caller passes the time, so that it is tested without waiting.
class AdaptiveLatency
{
public:
    using Clock = std::chrono::steady_clock;

    // A dry stream is reported again while the grown buffer fills: one step
    // per stall.
    static constexpr std::chrono::milliseconds SameStall{250};
    static constexpr std::chrono::seconds QuietSpell{20};

    AdaptiveLatency(std::uint32_t shortestFrames, std::uint32_t stepFrames);

    std::uint32_t frames() const { return m_frames; }
    std::uint32_t longestFrames() const { return 2 * m_shortest; }

    // The stream ran dry at now; true when the target grew.
    bool ranDry(Clock::time_point now);
    // Asked as the stream is filled; true when the target came back a step.
    bool quietSince(Clock::time_point now);

private:
    std::uint32_t m_shortest;
    std::uint32_t m_step;
    std::uint32_t m_frames;
    Clock::time_point m_lastGrowth{};
    Clock::time_point m_lastChange{}; // grown, shrunk or run dry
};
