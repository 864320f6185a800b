// The least a program can do to click on a key, for scripts/bench-audio-server
// to measure beside Clattern on the same machine and server: a bare X window
// that plays the key clip on each key press, into a stream set up as the
// sound servers' low-latency clients set theirs up. What it misses, the
// machine and the server miss; what Clattern misses beyond it is Clattern's.
//
//     reference_client pipewire|pulse CLIP.wav
//
// pipewire: a pw_stream at a 128-frame quantum, filled in the graph's
// real-time thread (PW_STREAM_FLAG_RT_PROCESS, the real-time client setup).
// pulse: a libpulse stream with a target of 2 x 128 frames, filled from
// libpulse's thread on request. The window's title is "Reference client".

#include "sound/RateConverter.h"
#include "sound/WaveClip.h"

#include <QFile>

#include <pipewire/pipewire.h>
#include <pulse/pulseaudio.h>
#include <spa/param/audio/format-utils.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Both backends ask their server for this format and readClip converts the clip to Rate
// beforehand, so one step through the clip is one output frame. A frame is 2 floats, 8 bytes.
constexpr int Rate = 48000;
constexpr int Channels = 2;
constexpr size_t FrameBytes = Channels * sizeof(float);

// The clip, layered: each key starts a voice; the stream's thread renders them.
class Clicker
{
public:
    explicit Clicker(std::vector<float> clip)
        : m_clip(std::move(clip))
    {
        // -1 marks an idle voice. The zeros from the member initialiser would mean "at the first
        // sample", and all 32 voices would sound on the first render.
        m_voices.fill(-1);
    }

    // On the window's thread.
    void press() { m_presses.fetch_add(1, std::memory_order_release); }

    // On the stream's thread: no lock, no allocation.
    void render(float *out, size_t frames)
    {
        // The press count is the only thing the two threads exchange. Presses that arrive between
        // two calls are all picked up here and start together at the beginning of this block.
        const unsigned presses = m_presses.load(std::memory_order_acquire);
        // Comparing with != keeps this right when the unsigned counter wraps. A press that finds
        // all 32 voices busy still advances m_started, so it is dropped and not played late.
        for (; m_started != presses; ++m_started) {
            auto idle = std::find(m_voices.begin(), m_voices.end(), -1);
            if (idle != m_voices.end())
                *idle = 0;
        }
        // Voices are added into the block, so it has to start as silence; this also covers the
        // frames after a clip ends and blocks in which nothing sounds.
        std::fill_n(out, frames * Channels, 0.0f);
        for (long &position : m_voices) {
            if (position < 0)
                continue;
            // The last block of a voice is usually partial: with a 1000-sample clip at position
            // 896 and 128 frames wanted, n is 104, position reaches 1000 and the voice becomes
            // idle.
            const size_t n = std::min(frames, m_clip.size() - size_t(position));
            for (size_t i = 0; i < n; ++i) {
                const float sample = m_clip[size_t(position) + i];
                out[i * Channels] += sample;
                out[i * Channels + 1] += sample;
            }
            position += long(n);
            if (size_t(position) >= m_clip.size())
                position = -1;
        }
    }

private:
    std::vector<float> m_clip;
    std::atomic<unsigned> m_presses{0};
    // Presses already turned into voices or dropped; only render touches it, so it need not be
    // atomic.
    unsigned m_started = 0;
    // Each entry is the next clip sample to play, or -1 when idle. The fixed size lets render
    // start voices without allocating.
    std::array<long, 32> m_voices{};
};

// The stream and what it renders, for the graph's thread.
struct PipeWireStream
{
    Clicker *clicker = nullptr;
    pw_stream *stream = nullptr;
    // The listener keeps a pointer to this table, not a copy, so it has to live as long as the
    // stream.
    pw_stream_events events{};
    spa_hook listener{};
};

void onProcess(void *self)
{
    auto *player = static_cast<PipeWireStream *>(self);
    // With no buffer free this cycle is skipped; presses stay counted and start with the next
    // render.
    pw_buffer *buffer = pw_stream_dequeue_buffer(player->stream);
    if (!buffer)
        return;
    spa_data &data = buffer->buffer->datas[0];
    if (data.data) {
        // The buffer's capacity is the upper limit and requested, when not zero, lowers it: 8192
        // bytes hold 1024 frames, but a request for 128 renders 128. Filling the whole buffer
        // would queue more sound ahead and delay later clicks.
        uint32_t frames = data.maxsize / FrameBytes;
        if (buffer->requested)
            frames = std::min<uint32_t>(frames, uint32_t(buffer->requested));
        player->clicker->render(static_cast<float *>(data.data), frames);
        // The chunk tells the graph which bytes are valid, so its size follows the frames
        // rendered, not the capacity.
        data.chunk->offset = 0;
        data.chunk->stride = FrameBytes;
        data.chunk->size = frames * FrameBytes;
    }
    // A dequeued buffer goes back even if it had no memory to fill; otherwise the stream would run
    // out of buffers.
    pw_stream_queue_buffer(player->stream, buffer);
}

// The stream lives as long as the program: nothing is torn down.
bool playOnPipeWire(Clicker &clicker)
{
    pw_init(nullptr, nullptr);
    pw_thread_loop *loop = pw_thread_loop_new("reference-pw", nullptr);
    pw_context *context = pw_context_new(pw_thread_loop_get_loop(loop),
                                         pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!context || pw_thread_loop_start(loop) < 0)
        return false;
    // The loop's thread is running from here on, so its objects may only be touched under this
    // lock, and each way out has to release it.
    pw_thread_loop_lock(loop);
    pw_core *core = pw_context_connect(context, nullptr, 0);
    if (!core) {
        pw_thread_loop_unlock(loop);
        return false;
    }
    // On the heap because onProcess and the listener hook use it long after this function has
    // returned.
    auto *player = new PipeWireStream;
    player->clicker = &clicker;
    player->events.version = PW_VERSION_STREAM_EVENTS;
    player->events.process = onProcess;
    // The latency property asks for 128 frames at 48000 Hz, about 2.7 ms per cycle.
    pw_stream *stream = pw_stream_new(core, "Reference client",
                                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                                        PW_KEY_APP_NAME, "Reference client", PW_KEY_NODE_LATENCY,
                                                        "128/48000", nullptr));
    player->stream = stream;
    pw_stream_add_listener(stream, &player->listener, &player->events, player);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = Rate;
    info.channels = Channels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    // The format description is built inside this array and params points into it, so it must stay
    // in scope until the connect call returns.
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod *params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    // MAP_BUFFERS gives onProcess a pointer it can write through. RT_PROCESS calls it straight
    // from the real-time thread, which is why render must not block. A result of 0 means the
    // request was accepted; the format is negotiated afterwards.
    const int connected = pw_stream_connect(
        stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params,
        1);
    pw_thread_loop_unlock(loop);
    return connected == 0;
}

bool playOnPulse(Clicker &clicker)
{
    pa_threaded_mainloop *loop = pa_threaded_mainloop_new();
    pa_context *context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Reference client");
    // Wakes the wait below at each change of state; without it that wait would not return. It is
    // set before connecting so that no change is missed.
    pa_context_set_state_callback(
        context, [](pa_context *, void *loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0); },
        loop);
    // NOAUTOSPAWN makes a missing server an error instead of starting one.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(loop) < 0)
        return false;
    pa_threaded_mainloop_lock(loop);
    pa_context_state_t state;
    // Waiting releases the lock so the loop's thread can progress. The loop ends at READY, or at a
    // failed or terminated state, which IS_GOOD rejects.
    while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
        pa_threaded_mainloop_wait(loop);
    if (state != PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(loop);
        return false;
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(Rate), Channels};
    pa_stream *stream = pa_stream_new(context, "Reference client", &spec, nullptr);
    pa_stream_set_write_callback(
        stream,
        [](pa_stream *stream, size_t bytes, void *clicker) {
            // The server may hand out less memory than asked for, so the request is met in pieces:
            // 2048 bytes granted 1024 at a time take two rounds of 128 frames.
            while (bytes >= FrameBytes) {
                void *data = nullptr;
                size_t size = bytes;
                if (pa_stream_begin_write(stream, &data, &size) < 0 || !data)
                    return;
                // render works in whole frames, so a block of 1030 bytes is cut to 1024.
                size -= size % FrameBytes;
                static_cast<Clicker *>(clicker)->render(static_cast<float *>(data), size / FrameBytes);
                if (pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                    return;
                bytes -= size;
            }
        },
        &clicker);
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    // 2 x 128 frames of 8 bytes are 2048 bytes, about 5.3 ms. The fields set to -1 are left to the
    // server.
    attributes.tlength = uint32_t(2 * 128 * FrameBytes);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    // ADJUST_LATENCY has the server count its device buffer towards that target, not add it on
    // top.
    const bool connected =
        pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0;
    pa_threaded_mainloop_unlock(loop);
    return connected;
}

std::vector<float> readClip(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<WaveClip> clip = ReadWaveClip(file.readAll());
    // The cast below reads the data as int16_t, so other sample widths are refused. Each failure
    // returns an empty vector, which main reports.
    if (!clip || clip->bitsPerSample != 16)
        return {};
    // The first channel of 16-bit PCM.
    std::vector<float> samples;
    const auto *pcm = reinterpret_cast<const int16_t *>(clip->samples.constData());
    // Stepping by the channel count keeps the first channel: indices 0, 2, 4 in a stereo clip.
    // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
    for (int i = 0; i < clip->sampleCount(); i += clip->channels)
        samples.push_back(float(pcm[i]) / 32768.0f);
    return ConvertRate(samples, clip->sampleRate, Rate);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "pipewire") != 0 && std::strcmp(argv[1], "pulse") != 0)) {
        std::fputs("usage: reference_client pipewire|pulse CLIP.wav\n", stderr);
        return 2;
    }
    std::vector<float> clip = readClip(argv[2]);
    if (clip.empty()) {
        std::fprintf(stderr, "reference_client: cannot read %s as 16-bit PCM WAVE\n", argv[2]);
        return 1;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("reference_client: no X display\n", stderr);
        return 1;
    }
    // The stream callbacks keep this object's address; it stays valid because the event loop below
    // never returns.
    Clicker clicker(std::move(clip));
    // The stream is requested before the window exists, so no press can come before it. The
    // arguments were checked above, so anything but pipewire is pulse here.
    const bool playing = std::strcmp(argv[1], "pipewire") == 0 ? playOnPipeWire(clicker) : playOnPulse(clicker);
    if (!playing) {
        std::fprintf(stderr, "reference_client: no %s stream\n", argv[1]);
        return 1;
    }

    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 120, 0, 0,
                                              WhitePixel(display, DefaultScreen(display)));
    const char title[] = "Reference client";
    XStoreName(display, window, title);
    // XStoreName sets only the older WM_NAME; window managers and tools prefer this UTF-8
    // property. The length leaves out the terminating zero.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title), int(sizeof title - 1));
    // Selected before mapping, so the first press after the window appears is delivered.
    XSelectInput(display, window, KeyPressMask);
    XMapWindow(display, window);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        // Some events, such as MappingNotify, arrive whatever the mask. Auto-repeat of a held key
        // also sends KeyPress, and each one clicks.
        if (event.type == KeyPress)
            clicker.press();
    }
}
