#pragma once

#include <QByteArrayView>
#include <QString>
#include <vector>

// A slice of a pack's audio file, in milliseconds from its start.
struct PackSegment
{
    double startMs = 0;
    double lengthMs = -1; // below 0: to the file's end
};

// One key of a pack: its audio file and one slice per take.
struct PackKeySound
{
    int key = 0; // the IOHook number (KeyCodes.h)
    QString file;
    std::vector<PackSegment> takes;
};

// What a pack's config.json says, in either version.
struct PackConfig
{
    QString name;
    int version = 1;
    std::vector<PackKeySound> keys;
    double recommendedVolume = 1;
    bool randomPitch = false;
};

// Why a pack cannot be played, in Japanese for the user: the pack, the file and the reason.
struct PackError
{
    QString pack;
    QString file;
    QString reason;

    QString message() const;
};

// Reads config.json's bytes; on failure `error` says why (its pack and file
// left for the caller to fill). Keys that no keyboard table knows, mouse
// definitions and keys without sound are left out.
bool ReadPackConfig(QByteArrayView json, PackConfig &config, PackError &error);

// A take's timings beyond reason: more than this many in a pack is refused.
inline constexpr int MaxPackSegments = 10000;
