#pragma once

#include "sound/Cues.h"

#include <AL/al.h>
#include <QByteArrayView>
#include <QTimer>
#include <array>
#include <vector>

class SoundDevice;

// The seven cue clips on an open sound device. Each clip is one buffer filled
// once, and a list of voices (sources) playing it: a play takes the first idle
// voice or adds one, so fast cues layer instead of cutting each other off.
// A while after the last cue has ended the device pauses, so an idle editor
// costs no processor time; the next cue resumes it.
class CueClips
{
public:
    // Fills every clip from the program's embedded WAVE files when the device is open.
    explicit CueClips(SoundDevice &device);
    ~CueClips();
    CueClips(const CueClips &) = delete;
    CueClips &operator=(const CueClips &) = delete;

    // Fills them for a device that was still opening then (SoundDevice::settle);
    // does nothing once they are filled or while the device is closed.
    void fillAll();

    // Starts one play of the clip and returns at once. Silent without a device,
    // for a clip that could not be filled, or when the device refuses a new voice.
    void PlayCue(int index);

    // Replaces the clip's samples; a clip whose bytes are not usable stays silent.
    bool fill(int index, QByteArrayView waveBytes);

    // How long the device keeps mixing after the last cue has ended.
    void setPauseAfter(int milliseconds) { m_idleTimer.setInterval(milliseconds); }

    bool isFilled(int index) const;
    int voiceCount(int index) const;
    // For each voice of the clip, in creation order: whether it is sounding now.
    std::vector<bool> soundingVoices(int index) const;
    // Plays started since the clips were filled; a skipped play does not count.
    int playCount(int index) const;

private:
    struct Clip
    {
        ALuint buffer = 0;
        std::vector<ALuint> voices; // in creation order
        int plays = 0;
    };

    static bool isSounding(ALuint voice);
    void release(Clip &clip);
    void pauseWhenSilent();

    SoundDevice &m_device;
    bool m_deviceOpen = false;
    QTimer m_idleTimer;
    std::array<Clip, CueCount> m_clips;
};
