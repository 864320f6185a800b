/*
 * Works out a buffer target in frames from the times of the events it is told about. Starting,
 * running dry and filling each update their own time marks and end in settle(), which sets
 * m_frames and reports whether it moved.
 */
#include "sound/AdaptiveLatency.h"

#include <algorithm>

AdaptiveLatency::AdaptiveLatency(std::uint32_t shortestFrames, std::uint32_t stepFrames)
    : m_shortest(shortestFrames)
    , m_step(stepFrames)
    , m_grown(shortestFrames)
    , m_frames(shortestFrames)
{
}

bool AdaptiveLatency::starting(Clock::time_point now)
{
    m_startingUntil = now + Starting;
    m_lastSound = now; // the start cue is on its way
    return settle(now);
}

bool AdaptiveLatency::ranDry(Clock::time_point now)
{
    if (now - m_lastSound >= SoundLingers)
        return settle(now); // nobody heard it
    m_lastChange = now; // no quiet spell
    const bool sameStall = m_grown > m_shortest && now - m_lastGrowth < SameStall;
    if (!sameStall && m_grown < longestFrames()) {
        // With a shortest of 256 and a step of 128, the target grows 256, 384, 512 and stops
        // there.
        m_grown = std::min(m_grown + m_step, longestFrames());
        m_lastGrowth = now;
    }
    return settle(now);
}

bool AdaptiveLatency::filling(bool sounding, Clock::time_point now)
{
    if (sounding)
        m_lastSound = now;
    if (m_grown > m_shortest && now - m_lastChange >= QuietSpell) {
        m_grown = std::max(m_grown - m_step, m_shortest);
        // Restarted here, so the target shrinks one step per quiet spell, not one per fill.
        m_lastChange = now;
    }
    return settle(now);
}

bool AdaptiveLatency::settle(Clock::time_point now)
{
    const std::uint32_t forSound = now < m_startingUntil ? longestFrames() : m_grown;
    const std::uint32_t wanted = now - m_lastSound < SoundLingers ? forSound : m_shortest;
    const bool changed = wanted != m_frames;
    m_frames = wanted;
    return changed;
}
