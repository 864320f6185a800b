#pragma once

#include "sound/Cues.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <vector>

class SoundDevice;

// The seven cue clips on the sound device's mixer, filled once the device has
// opened; the mixer layers fast cues instead of cutting one off with the next.
// A while after the last cue has ended the device pauses, so an idle editor
// costs no processor time; the next cue resumes it.
//
// A device that the system takes away is looked at every half second while it
// mixes, and by the first cue after a rest. Once it is lost, it is opened again
// from the event loop, never inside a play, at growing intervals while none
// opens; cues meanwhile are skipped. Without a device at construction nothing
// is retried.
class CueClips
{
public:
    // Fills every clip from the program's embedded WAVE files when the device is open.
    explicit CueClips(SoundDevice &device);
    ~CueClips();
    CueClips(const CueClips &) = delete;
    CueClips &operator=(const CueClips &) = delete;

    // Starts one play of the clip and returns at once. Silent without a device,
    // for a clip that could not be filled, or when every voice is taken.
    void PlayCue(int index);
    // The same for a take of the chosen set's sounds (Mixer::playSound).
    void PlaySetSound(int sound, int take, float rate, float gain);

    // Fills the clips, with the volume and muting set meanwhile, for a device
    // that was still opening when they were built (SoundDevice::settle); does
    // nothing after that or without a device.
    void deviceSettled();

    // Replaces the clip's samples; a clip whose bytes are not usable stays silent.
    // Converting costs milliseconds: not for the middle of typing.
    bool fill(int index, QByteArrayView waveBytes);

    // How long the device keeps mixing after the last cue has ended.
    void setPauseAfter(int milliseconds) { m_idleTimer.setInterval(milliseconds); }

    // Muted, no cue plays and the device rests at once.
    void setMuted(bool muted);
    bool isMuted() const { return m_muted; }

    // The loudness of every cue, 0 to 1, applied to the mix: costs a play nothing.
    void setVolume(float gain);
    float volume() const { return m_volume; }

    bool isFilled(int index) const;
    int voiceCount(int index) const;
    // For each voice of the clip, in creation order: whether it is sounding now.
    std::vector<bool> soundingVoices(int index) const;
    // Plays started since the clips were filled; a skipped play does not count.
    int playCount(int index) const;
    // Plays of the chosen set's sounds started; a skipped play does not count.
    int setSoundPlayCount() const { return m_setSoundPlays; }

private:
    bool readyToPlay();
    void pauseWhenSilent();
    void fillAll();
    void fillClip(int index);
    void checkDevice();
    void deviceLost();
    void reopenDevice();

    SoundDevice &m_device;
    bool m_startedWithDevice = false;
    bool m_filledWhileOpening = false;
    bool m_muted = false;
    float m_volume = 1.0f;
    QTimer m_idleTimer;
    QTimer m_watchTimer; // runs while the device mixes
    QTimer m_reopenTimer;
    QElapsedTimer m_sinceLastTry;
    int m_retryDelay;
    std::array<int, CueCount> m_plays{};
    int m_setSoundPlays = 0;
};
