#include "sound/PulseOutput.h"

#include "sound/MixSource.h"
#include "sound/RealtimeThread.h"

#include <pulse/pulseaudio.h>

namespace {

// Two server periods of 128 frames in flight: the shortest that plays on
// without gaps here. On a loaded machine it grows by a period at a time.
constexpr uint32_t TargetFrames = 2 * 128;
constexpr uint32_t StepFrames = 128;
constexpr size_t FrameBytes = MixSource::Channels * sizeof(float);

pa_buffer_attr BufferFor(uint32_t frames)
{
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = frames * FrameBytes;
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    return attributes;
}

bool contextSettled(pa_context_state_t state)
{
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

bool streamSettled(pa_stream_state_t state)
{
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
}

} // namespace

PulseOutput::PulseOutput(MixSource &mixer)
    : m_mixer(mixer)
    , m_latency(TargetFrames, StepFrames)
{
}

PulseOutput::~PulseOutput()
{
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

AudioOutput::Opening PulseOutput::open()
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return Opening::NoServer;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Clattern");
    if (!m_context)
        return Opening::NoServer;
    pa_context_set_state_callback(m_context, onContextState, this);
    // Never start a server of our own: with none running, the next output is tried.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return Opening::NoServer;

    if (pa_threaded_mainloop_start(m_loop) < 0)
        return Opening::NoServer;
    pa_threaded_mainloop_lock(m_loop);
    // libpulse's thread serves this one stream and fills it: raised to
    // real-time where the system grants it, before the stream asks for more.
    pa_threaded_mainloop_once_unlocked(m_loop, [](pa_threaded_mainloop *, void *) { RaiseThreadToRealtime(); }, nullptr);
    while (!contextSettled(pa_context_get_state(m_context)))
        pa_threaded_mainloop_wait(m_loop);
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(m_loop);
        return Opening::NoServer;
    }

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(SampleRate), MixSource::Channels};
    m_stream = pa_stream_new(m_context, "Clattern cues", &spec, nullptr);
    if (!m_stream) {
        pa_threaded_mainloop_unlock(m_loop);
        return Opening::StreamRefused;
    }
    pa_stream_set_state_callback(m_stream, onStreamState, this);
    pa_stream_set_write_callback(m_stream, onWrite, this);
    pa_stream_set_underflow_callback(m_stream, onUnderflow, this);
    m_latency.starting(AdaptiveLatency::Clock::now());
    const pa_buffer_attr attributes = BufferFor(m_latency.frames());
    // No timing updates: nothing here reads them, and they would wake the
    // program while it rests.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
    bool ready = pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) == 0;
    if (ready) {
        while (!streamSettled(pa_stream_get_state(m_stream)))
            pa_threaded_mainloop_wait(m_loop);
        ready = pa_stream_get_state(m_stream) == PA_STREAM_READY;
    }
    pa_threaded_mainloop_unlock(m_loop);
    return ready ? Opening::Opened : Opening::StreamRefused;
}

void PulseOutput::onContextState(pa_context *context, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        output->m_connected = false;
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

void PulseOutput::onStreamState(pa_stream *stream, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        output->m_connected = false;
    pa_threaded_mainloop_signal(output->m_loop, 0);
}

// On libpulse's thread, as the server asks for more.
void PulseOutput::onWrite(pa_stream *stream, size_t bytes, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (output->m_latency.filling(output->m_mixer.isSounding(), AdaptiveLatency::Clock::now()))
        output->setTarget(output->m_latency.frames());
    while (bytes >= FrameBytes) {
        void *data = nullptr;
        size_t size = bytes;
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
            return;
        size -= size % FrameBytes;
        output->m_mixer.render(static_cast<float *>(data), int(size / FrameBytes));
        if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= size;
    }
}

// On libpulse's thread: the sink found nothing to play.
void PulseOutput::onUnderflow(pa_stream *, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (output->m_latency.ranDry(AdaptiveLatency::Clock::now()))
        output->setTarget(output->m_latency.frames());
}

void PulseOutput::setTarget(std::uint32_t frames)
{
    const pa_buffer_attr attributes = BufferFor(frames);
    if (pa_operation *operation = pa_stream_set_buffer_attr(m_stream, &attributes, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulseOutput::cork(bool corked)
{
    if (!m_stream)
        return;
    pa_threaded_mainloop_lock(m_loop);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        // What was written before the rest is stale silence that would play
        // ahead of the waking cue: dropped, the server asks for the stream's
        // whole target at once.
        if (!corked) {
            if (pa_operation *operation = pa_stream_flush(m_stream, nullptr, nullptr))
                pa_operation_unref(operation);
        }
        if (pa_operation *operation = pa_stream_cork(m_stream, corked, nullptr, nullptr))
            pa_operation_unref(operation);
    }
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseOutput::pause()
{
    cork(true);
}

void PulseOutput::resume()
{
    cork(false);
}
