#pragma once

#include "sound/AdaptiveLatency.h"
#include "sound/AudioOutput.h"

#include <atomic>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// A native PulseAudio stream with a short target latency, filled on request
// from libpulse's own thread (real-time where the system grants it); corked
// while paused so that the sink can suspend. Where the stream runs dry in a
// sound all the same (a loaded machine), its target for sounds grows, and
// comes back once quiet; between sounds it holds the shortest.
class PulseOutput final : public AudioOutput
{
public:
    explicit PulseOutput(MixSource &mixer);
    ~PulseOutput() override;

    Opening open();
    const char *name() const override { return "pulse"; }
    void pause() override;
    void resume() override;
    bool isConnected() const override { return m_connected.load(); }

private:
    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onWrite(pa_stream *stream, size_t bytes, void *self);
    static void onUnderflow(pa_stream *stream, void *self);
    void setTarget(std::uint32_t frames);
    void cork(bool corked);

    MixSource &m_mixer;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::atomic<bool> m_connected{true};
    // On libpulse's thread once open.
    AdaptiveLatency m_latency;
};
