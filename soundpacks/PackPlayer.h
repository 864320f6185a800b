#pragma once

#include "soundpacks/SoundPack.h"

#include <optional>
#include <random>

// What one key press of a chosen pack plays: which sound and take, at which
// rate, and how loud under the user's volume.
struct PackPlay
{
    int sound = 0;
    int take = 0;
    float rate = 1;
    float gain = 1;
};

// Chooses the plays of a pack's keys. Takes are picked at random, never the
// same one twice in a row for a sound; with random pitch each press plays at
// a rate within ±6 %.
class PackPlayer
{
public:
    static constexpr float PitchRange = 0.06f;

    explicit PackPlayer(std::uint32_t seed = std::random_device{}());

    void setKeys(PackKeys keys);
    const PackKeys &keys() const { return m_keys; }

    // The play for a pack key (KeyCodes.h), or none where the pack has neither
    // the key nor KeyA. `volume` is the user's, which the mixer applies to the
    // sum: the gain brings the set to its recommended volume under it, at most full scale.
    std::optional<PackPlay> choose(int packKey, float volume);

private:
    PackKeys m_keys;
    std::vector<int> m_lastTake;
    std::minstd_rand m_random;
};
