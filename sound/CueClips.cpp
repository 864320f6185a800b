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
// than reading one flag.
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
    // Converting the clips takes a few tens of milliseconds: done on the
    // opening thread, the start cue's clip first, so that neither the event
    // loop nor the start cue waits for the others. A cue asked for before its
    // clip is ready is silent, a few milliseconds after the start at most.
    m_device.setOpeningWork(
        [this] {
            fillClip(CueOpen);
            m_filledWhileOpening = true;
        },
        [this] {
            for (int i = 0; i < CueCount; ++i)
                if (i != CueOpen)
                    fillClip(i);
        });
    deviceSettled();
}

void CueClips::deviceSettled()
{
    if (m_startedWithDevice || !m_device.isOpen())
        return;
    m_startedWithDevice = true;
    m_device.mixer().setVolume(m_volume);
    if (!m_filledWhileOpening)
        fillAll();
    if (m_muted)
        m_device.pause();
    else
        m_idleTimer.start();
}

void CueClips::fillAll()
{
    for (int i = 0; i < CueCount; ++i)
        fillClip(i);
}

void CueClips::fillClip(int index)
{
    QFile resource(QString::fromLatin1(ClipResources[index]));
    if (resource.open(QIODevice::ReadOnly))
        fill(index, resource.readAll());
}

CueClips::~CueClips()
{
    m_device.finishOpening(); // it may be filling the clips for us
    m_device.setOpeningWork(nullptr, nullptr);
}

// Also on the opening thread: only the mixer's clips, published atomically,
// and the clip's play count, which no play touches before the clip is there.
bool CueClips::fill(int index, QByteArrayView waveBytes)
{
    if (!validIndex(index))
        return false;
    const std::optional<WaveClip> wave = ReadWaveClip(waveBytes);
    m_plays[index] = 0;
    return m_device.mixer().setClip(index, wave.value_or(WaveClip{}));
}

bool CueClips::isFilled(int index) const
{
    return m_device.isOpen() && m_device.mixer().hasClip(index);
}

void CueClips::PlayCue(int index)
{
    // A clip not filled skips its play; without a device the play still
    // brings the next reopening forward.
    if (m_device.isOpen() && !isFilled(index))
        return;
    if (!readyToPlay())
        return;
    m_device.mixer().play(index);
    ++m_plays[index];
    m_idleTimer.start();
}

void CueClips::PlaySetSound(int sound, int take, float rate, float gain)
{
    if (!readyToPlay())
        return;
    m_device.mixer().playSound(sound, take, rate, gain);
    ++m_setSoundPlays;
    m_idleTimer.start();
}

// Whether a play can start now: the device resumed if it rested.
bool CueClips::readyToPlay()
{
    if (m_muted || !m_startedWithDevice)
        return false;
    if (!m_device.isOpen()) {
        // Typing brings the next try forward, to no sooner than FirstRetry after the last.
        const int wait = int(std::clamp<qint64>(FirstRetry - m_sinceLastTry.elapsed(), 0, FirstRetry));
        if (!m_reopenTimer.isActive() || m_reopenTimer.remainingTime() > wait)
            m_reopenTimer.start(wait);
        return false;
    }
    if (!m_watchTimer.isActive()) {
        // The first cue after a rest: the device may have gone while it rested.
        if (!m_device.isConnected()) {
            deviceLost();
            return false;
        }
        m_device.resume();
        m_watchTimer.start();
    }
    return true;
}

void CueClips::pauseWhenSilent()
{
    if (m_device.mixer().isSounding()) {
        m_idleTimer.start(); // a long cue still sounds
        return;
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

// The clips stay in the mixer, which outlives every output.
void CueClips::reopenDevice()
{
    m_sinceLastTry.start();
    if (!m_device.reopen()) {
        m_reopenTimer.start(m_retryDelay);
        m_retryDelay = std::min(2 * m_retryDelay, LongestRetry);
        return;
    }
    m_retryDelay = FirstRetry;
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
    m_device.mixer().stopAll();
    m_idleTimer.stop();
    m_watchTimer.stop();
    m_device.pause();
}

void CueClips::setVolume(float gain)
{
    m_volume = std::clamp(gain, 0.0f, 1.0f);
    m_device.mixer().setVolume(m_volume);
}

int CueClips::voiceCount(int index) const
{
    return validIndex(index) ? m_device.mixer().voiceCount(index) : 0;
}

int CueClips::playCount(int index) const
{
    return validIndex(index) ? m_plays[index] : 0;
}

std::vector<bool> CueClips::soundingVoices(int index) const
{
    return validIndex(index) ? m_device.mixer().soundingVoices(index) : std::vector<bool>{};
}
