#pragma once

#include "sound/MixSource.h"

#include <memory>

// Where the mix goes: a sound server's stream or a sound card, pulled on the
// output's own thread from the mixer given when it opened.
class AudioOutput
{
public:
    // Every output plays at this rate; the server or the card's plug layer
    // converts where the hardware runs at another.
    static constexpr int SampleRate = 48000;

    enum class Opening {
        Opened,
        NoServer,      // nothing to connect to: the next output is tried
        StreamRefused, // connected, but no stream could be made
    };

    virtual ~AudioOutput() = default;

    virtual const char *name() const = 0;

    // Stops and restarts pulling the mix; while paused the output costs no
    // processor time and lets the server's sink suspend.
    virtual void pause() = 0;
    virtual void resume() = 0;

    // False once the server or the card has gone (a restarted sound server, an
    // unplugged headset); an output never comes back by itself.
    virtual bool isConnected() const = 0;
};

struct OpenedOutput
{
    std::unique_ptr<AudioOutput> output;
    bool streamRefused = false; // a server answered but gave no stream
};

// The output named by CLATTERN_AUDIO (pipewire, pulse, alsa, wave, null or
// none), or else the first of PipeWire, PulseAudio and ALSA that opens. No
// output when none opens. On Windows: wasapi (the default), wave, null or none.
OpenedOutput OpenAudioOutput(MixSource &mixer);
