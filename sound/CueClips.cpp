#include "sound/CueClips.h"

#include "sound/SoundDevice.h"
#include "sound/WaveClip.h"

#include <QFile>
#include <algorithm>

namespace {

const char *const ClipResources[CueCount] = {
    ":/assets/CueKey.wav",  ":/assets/CueMove.wav",  ":/assets/CueEnter.wav", ":/assets/CueErase.wav",
    ":/assets/CueOpen.wav", ":/assets/CueClose.wav", ":/assets/CueSave.wav",
};

bool validIndex(int index)
{
    return index >= 0 && index < CueCount;
}

// Long enough that typing never waits for the device to resume, short enough
// that an idle editor soon stops mixing silence.
constexpr int IdleBeforePause = 5000; // ms

// A lost device is noticed within this while it mixes; the look costs no more
// than reading one flag under OpenAL's lock.
constexpr int WatchInterval = 500; // ms

// Reopening is tried after FirstRetry, then at doubling intervals up to
// LongestRetry while no device opens. A cue asked for meanwhile brings the next
// try forward, to FirstRetry after the last, so typing hears a returning device soon.
constexpr int FirstRetry = 250;   // ms
constexpr int LongestRetry = 4000; // ms

} // namespace

CueClips::CueClips(SoundDevice &device)
    : m_device(device)
    , m_retryDelay(FirstRetry)
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(IdleBeforePause);
    QObject::connect(&m_idleTimer, &QTimer::timeout, [this] { pauseWhenSilent(); });
    m_watchTimer.setInterval(WatchInterval);
    QObject::connect(&m_watchTimer, &QTimer::timeout, [this] { checkDevice(); });
    m_reopenTimer.setSingleShot(true);
    QObject::connect(&m_reopenTimer, &QTimer::timeout, [this] { reopenDevice(); });
    deviceSettled();
}

void CueClips::deviceSettled()
{
    if (m_startedWithDevice || !m_device.isOpen())
        return;
    m_startedWithDevice = true;
    alListenerf(AL_GAIN, m_volume);
    fillAll();
    if (m_muted)
        m_device.pause();
}

void CueClips::fillAll()
{
    for (int i = 0; i < CueCount; ++i) {
        QFile resource(QString::fromLatin1(ClipResources[i]));
        if (resource.open(QIODevice::ReadOnly))
            fill(i, resource.readAll());
    }
}

CueClips::~CueClips()
{
    for (Clip &clip : m_clips)
        release(clip);
}

void CueClips::release(Clip &clip)
{
    if (!clip.voices.empty())
        alDeleteSources(ALsizei(clip.voices.size()), clip.voices.data());
    clip.voices.clear();
    if (clip.buffer)
        alDeleteBuffers(1, &clip.buffer);
    clip.buffer = 0;
}

bool CueClips::fill(int index, QByteArrayView waveBytes)
{
    if (!m_device.isOpen() || !validIndex(index))
        return false;
    Clip &clip = m_clips[index];
    release(clip);

    const std::optional<WaveClip> wave = ReadWaveClip(waveBytes);
    if (!wave || wave->samples.isEmpty())
        return false;
    const ALenum format = wave->channels == 1 ? (wave->bitsPerSample == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8)
                                              : (wave->bitsPerSample == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8);
    alGetError();
    alGenBuffers(1, &clip.buffer);
    if (alGetError() != AL_NO_ERROR) {
        clip.buffer = 0;
        return false;
    }
    alBufferData(clip.buffer, format, wave->samples.constData(), ALsizei(wave->samples.size()), wave->sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        release(clip);
        return false;
    }
    return true;
}

bool CueClips::isFilled(int index) const
{
    return validIndex(index) && m_clips[index].buffer != 0;
}

bool CueClips::isSounding(ALuint voice)
{
    ALint state = AL_STOPPED;
    alGetSourcei(voice, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void CueClips::PlayCue(int index)
{
    if (m_muted || !m_startedWithDevice)
        return;
    if (!m_device.isOpen()) {
        // Typing brings the next try forward, to no sooner than FirstRetry after the last.
        const int wait = int(std::clamp<qint64>(FirstRetry - m_sinceLastTry.elapsed(), 0, FirstRetry));
        if (!m_reopenTimer.isActive() || m_reopenTimer.remainingTime() > wait)
            m_reopenTimer.start(wait);
        return;
    }
    if (!isFilled(index))
        return;
    if (!m_watchTimer.isActive()) {
        // The first cue after a rest: the device may have gone while it rested.
        if (!m_device.isConnected()) {
            deviceLost();
            return;
        }
        m_device.resume();
        m_watchTimer.start();
    }
    Clip &clip = m_clips[index];

    auto idle = std::find_if_not(clip.voices.begin(), clip.voices.end(), isSounding);
    ALuint voice;
    if (idle != clip.voices.end()) {
        voice = *idle;
    } else {
        alGetError();
        alGenSources(1, &voice);
        if (alGetError() != AL_NO_ERROR)
            return; // the device has no voice left: skip this one play
        alSourcei(voice, AL_BUFFER, ALint(clip.buffer));
        alSourcei(voice, AL_LOOPING, AL_FALSE);
        clip.voices.push_back(voice);
    }
    // Voices keep the defaults: the clip's own rate, centred, full volume.
    alSourceRewind(voice);
    alSourcePlay(voice);
    ++clip.plays;
    m_idleTimer.start();
}

void CueClips::pauseWhenSilent()
{
    for (int cue = 0; cue < CueCount; ++cue) {
        if (std::ranges::any_of(m_clips[cue].voices, isSounding)) {
            m_idleTimer.start(); // a long cue still sounds
            return;
        }
    }
    m_device.pause();
    m_watchTimer.stop();
}

void CueClips::checkDevice()
{
    if (!m_device.isConnected())
        deviceLost();
}

void CueClips::deviceLost()
{
    m_watchTimer.stop();
    m_idleTimer.stop();
    m_retryDelay = FirstRetry;
    m_reopenTimer.start(0); // from the event loop, not inside the play that noticed
}

// Buffers belong to the device: every clip is released before it closes and
// filled again on the new one.
void CueClips::reopenDevice()
{
    for (Clip &clip : m_clips)
        release(clip);
    m_sinceLastTry.start();
    if (!m_device.reopen()) {
        m_reopenTimer.start(m_retryDelay);
        m_retryDelay = std::min(2 * m_retryDelay, LongestRetry);
        return;
    }
    m_retryDelay = FirstRetry;
    alListenerf(AL_GAIN, m_volume);
    fillAll();
    if (m_muted) {
        m_device.pause();
    } else {
        m_watchTimer.start();
        m_idleTimer.start();
    }
}

void CueClips::setMuted(bool muted)
{
    m_muted = muted;
    if (!muted || !m_device.isOpen())
        return;
    for (const Clip &clip : m_clips)
        for (ALuint voice : clip.voices)
            alSourceStop(voice);
    m_idleTimer.stop();
    m_watchTimer.stop();
    m_device.pause();
}

void CueClips::setVolume(float gain)
{
    m_volume = std::clamp(gain, 0.0f, 1.0f);
    if (m_device.isOpen())
        alListenerf(AL_GAIN, m_volume);
}

int CueClips::voiceCount(int index) const
{
    return validIndex(index) ? int(m_clips[index].voices.size()) : 0;
}

int CueClips::playCount(int index) const
{
    return validIndex(index) ? m_clips[index].plays : 0;
}

std::vector<bool> CueClips::soundingVoices(int index) const
{
    std::vector<bool> sounding;
    if (validIndex(index))
        for (ALuint voice : m_clips[index].voices)
            sounding.push_back(isSounding(voice));
    return sounding;
}
