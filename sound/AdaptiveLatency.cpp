#include "sound/AdaptiveLatency.h"

#include <algorithm>

AdaptiveLatency::AdaptiveLatency(std::uint32_t shortestFrames, std::uint32_t stepFrames)
    : m_shortest(shortestFrames)
    , m_step(stepFrames)
    , m_frames(shortestFrames)
{
}

bool AdaptiveLatency::ranDry(Clock::time_point now)
{
    m_lastChange = now; // no quiet spell
    const bool sameStall = m_frames > m_shortest && now - m_lastGrowth < SameStall;
    if (sameStall || m_frames >= longestFrames())
        return false;
    m_frames = std::min(m_frames + m_step, longestFrames());
    m_lastGrowth = now;
    return true;
}

bool AdaptiveLatency::quietSince(Clock::time_point now)
{
    if (m_frames <= m_shortest || now - m_lastChange < QuietSpell)
        return false;
    m_frames = std::max(m_frames - m_step, m_shortest);
    m_lastChange = now;
    return true;
}
