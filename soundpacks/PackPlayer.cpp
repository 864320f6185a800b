/*
 * Turns key presses into plays: setKeys takes a pack's tables and forgets the takes played before,
 * then choose finds the sound, draws a take and a rate, and works out the gain.
 */
#include "soundpacks/PackPlayer.h"

#include <algorithm>

PackPlayer::PackPlayer(std::uint32_t seed)
    : m_random(seed)
{
}

void PackPlayer::setKeys(PackKeys keys)
{
    m_keys = std::move(keys);
    // -1: no take of this sound played yet.
    m_lastTake.assign(m_keys.takesOfSound.size(), -1);
}

std::optional<PackPlay> PackPlayer::choose(int packKey, float volume)
{
    const int sound = m_keys.soundFor(packKey);
    if (sound < 0 || std::size_t(sound) >= m_keys.takesOfSound.size())
        return std::nullopt;
    PackPlay play;
    play.sound = sound;
    const int takes = m_keys.takesOfSound[std::size_t(sound)];
    int &last = m_lastTake[std::size_t(sound)];
    if (takes > 1) {
        // One of the takes other than the last: a pick among takes - 1, moved past it.
        std::uniform_int_distribution<int> pick(0, last < 0 ? takes - 1 : takes - 2);
        play.take = pick(m_random);
        // Of 3 takes with 1 played last, the draw is 0 or 1, and 1 becomes 2.
        if (last >= 0 && play.take >= last)
            ++play.take;
    }
    last = play.take;
    if (m_keys.randomPitch)
        play.rate = std::uniform_real_distribution<float>(1.0f - PitchRange, 1.0f + PitchRange)(m_random);
    const float wanted = std::clamp(m_keys.recommendedVolume * volume, 0.0f, 1.0f);
    // Recommended 1.5 at volume 0.8 wants 1.2, held to 1: gain 1.25.
    play.gain = volume > 0.0f ? wanted / volume : 1.0f;
    return play;
}
