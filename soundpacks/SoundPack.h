#pragma once

#include "sound/Mixer.h"
#include "soundpacks/PackConfig.h"

#include <QString>
#include <memory>
#include <vector>

// Which of a loaded pack's sounds each key plays, and how.
struct PackKeys
{
    std::vector<int> keyOfSound;   // the pack key (KeyCodes.h) of each of the bank's sounds
    std::vector<int> takesOfSound; // how many takes each sound has
    int fallbackSound = -1;        // KeyA's sound, for keys the pack leaves out; -1: none
    float recommendedVolume = 1;
    bool randomPitch = false;

    // The sound of the key, KeyA's for a key without one, or -1.
    int soundFor(int packKey) const;
};

// A pack read and decoded, ready for the mixer.
struct SoundPack
{
    QString name;
    std::unique_ptr<SoundBank> bank;
    PackKeys keys;
};

// The decoded samples of one set are held to this.
inline constexpr qint64 MaxDecodedBytes = qint64(64) << 20;

// Reads the pack in `folder` (config.json and its audio files) and decodes the
// defined slices at `sampleRate`. Files must lie within the folder, links
// included. On failure `error` names the pack, the file and the reason.
// Takes a while: not for the event loop's thread.
bool LoadSoundPack(const QString &folder, int sampleRate, SoundPack &pack, PackError &error);

// A pack's name as config.json gives it, or the folder's name where it cannot be read.
QString SoundPackName(const QString &folder);
