#include "sound/PipeWireOutput.h"

#include "sound/MixSource.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace {

// The graph's quantum while a cue may play: the floor of the key-to-sound time.
constexpr const char *NodeLatency = "128/48000";

} // namespace

// PipeWire keeps pointers to these hooks and event tables rather than copies, so they must outlive
// the core and the stream.
struct PipeWireOutput::Listeners
{
    spa_hook core{};
    spa_hook stream{};
    pw_core_events coreEvents{};
    pw_stream_events streamEvents{};
};

PipeWireOutput::PipeWireOutput(MixSource &mixer)
    : m_mixer(mixer)
    , m_listeners(new Listeners)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });

    m_listeners->coreEvents.version = PW_VERSION_CORE_EVENTS;
    m_listeners->coreEvents.error = [](void *self, uint32_t id, int seq, int res, const char *message) {
        onCoreError(self, id, seq, res, message);
    };
    m_listeners->streamEvents.version = PW_VERSION_STREAM_EVENTS;
    m_listeners->streamEvents.process = onProcess;
    m_listeners->streamEvents.state_changed = [](void *self, pw_stream_state old, pw_stream_state state,
                                                 const char *error) {
        onStreamStateChanged(self, old, state, error);
    };
}

PipeWireOutput::~PipeWireOutput()
{
    // Joins the loop's thread, so the rest can be torn down without the lock; the lock must not be
    // held here. The null checks cover an open() that returned early.
    if (m_loop)
        pw_thread_loop_stop(m_loop);
    if (m_stream)
        pw_stream_destroy(m_stream);
    if (m_core)
        pw_core_disconnect(m_core);
    if (m_context)
        pw_context_destroy(m_context);
    if (m_loop)
        pw_thread_loop_destroy(m_loop);
    // Last, as the hooks stay linked into the stream and the core until those are destroyed.
    delete m_listeners;
}

AudioOutput::Opening PipeWireOutput::open()
{
    m_loop = pw_thread_loop_new("clattern-pw", nullptr);
    if (!m_loop)
        return Opening::NoServer;
    // The real-time client setup, as players have: the graph's thread of a
    // plain client is scheduled like any other, and on a busy machine it
    // wakes too late for a 128-frame quantum now and then (an xrun, heard as
    // a gap). Where no real-time priority is to be had it runs as before.
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop),
                               pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!m_context || pw_thread_loop_start(m_loop) < 0)
        return Opening::NoServer;

    pw_thread_loop_lock(m_loop);
    m_core = pw_context_connect(m_context, nullptr, 0);
    if (!m_core) {
        pw_thread_loop_unlock(m_loop);
        return Opening::NoServer;
    }
    pw_core_add_listener(m_core, &m_listeners->core, &m_listeners->coreEvents, this);

    pw_properties *props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                             PW_KEY_APP_NAME, "Clattern", PW_KEY_NODE_NAME, "clattern",
                                             PW_KEY_NODE_LATENCY, NodeLatency, nullptr);
    m_stream = pw_stream_new(m_core, "Clattern cues", props);
    if (!m_stream) {
        pw_thread_loop_unlock(m_loop);
        return Opening::StreamRefused;
    }
    pw_stream_add_listener(m_stream, &m_listeners->stream, &m_listeners->streamEvents, this);

    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = SampleRate;
    info.channels = MixSource::Channels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod *params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const int connected = pw_stream_connect(
        m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS),
        params, 1);
    pw_thread_loop_unlock(m_loop);
    return connected < 0 ? Opening::StreamRefused : Opening::Opened;
}

// In the graph's real-time thread: no locks, no allocation.
void PipeWireOutput::onProcess(void *self)
{
    auto *output = static_cast<PipeWireOutput *>(self);
    pw_buffer *buffer = pw_stream_dequeue_buffer(output->m_stream);
    if (!buffer)
        return;
    spa_data &data = buffer->buffer->datas[0];
    auto *samples = static_cast<float *>(data.data);
    if (samples) {
        constexpr uint32_t frameBytes = MixSource::Channels * sizeof(float);
        uint32_t frames = data.maxsize / frameBytes;
        if (buffer->requested)
            frames = std::min<uint32_t>(frames, uint32_t(buffer->requested));
        output->m_mixer.render(samples, int(frames));
        data.chunk->offset = 0;
        data.chunk->stride = frameBytes;
        data.chunk->size = frames * frameBytes;
    }
    pw_stream_queue_buffer(output->m_stream, buffer);
}

void PipeWireOutput::onStreamStateChanged(void *self, int, int state, const char *)
{
    // A paused stream is still connected, so pause() does not count as a loss.
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        static_cast<PipeWireOutput *>(self)->m_connected = false;
}

// The server gone (its socket closed) is an error on the core itself.
void PipeWireOutput::onCoreError(void *self, unsigned id, int, int res, const char *)
{
    if (id == PW_ID_CORE && res == -EPIPE)
        static_cast<PipeWireOutput *>(self)->m_connected = false;
}

void PipeWireOutput::setActive(bool active)
{
    // Nothing to switch before open() has made a stream; once there is one, m_loop is set too.
    if (!m_stream)
        return;
    pw_thread_loop_lock(m_loop);
    pw_stream_set_active(m_stream, active);
    pw_thread_loop_unlock(m_loop);
}

void PipeWireOutput::pause()
{
    setActive(false);
}

void PipeWireOutput::resume()
{
    setActive(true);
}
