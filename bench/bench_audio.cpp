// The whole path of a key's sound, measured from outside: a real key press sent
// to the X server (XTest) until the click's first sample in the sound server's
// null sink, recorded from the sink's monitor.
//
//     bench_audio NAME TITLE SERVER SERVER_PIDS [--keys N] [--silent N]
//                 [--recorder pulse|pipewire] [--load SECONDS] -- PROGRAM [ARGUMENTS...]
//
// Starts PROGRAM (its window's title holds TITLE), types into it and prints rows
// for the table: for Clattern when its start cue sounds after its window shows,
// the delay of single keys, of the first key after six seconds of silence,
// whether every click of fast typing (25 and 50 keys a second) is heard, the
// processor time of the program and of the sound server (SERVER_PIDS,
// comma-separated) while it sits idle and the sink's state then, and with
// --load, typing while spinning loops keep one core busy, then both; in each
// part, the dropouts heard in the sink's monitor.
//
// The recorder: a libpulse client (--recorder pulse), or a native PipeWire
// stream (--recorder pipewire) that asks for the program's own 128-frame
// quantum; a pulse-protocol client would hold PipeWire's graph at 256 frames.
//
// The clock: the recorder gets the monitor in small pieces as the server mixes
// them in real time, as for a sound card (libpulse: a sink held to at most 2 ms
// ahead; PipeWire: one piece a quantum). Sample k of the recording was mixed
// at t0 + k / rate; t0 is found from when the pieces reached the recorder: a
// piece cannot arrive before it was mixed, so t0 is the least of (arrival - its
// last index / rate) over the pieces of the second around k. Pieces that the
// busy server or machine delivered late (up to 130 ms here) then do not matter.
// The key's time is taken just before the key is sent, so a delay can only come
// out longer than it was. The sound server's own timing of a monitor's record
// stream could not serve: its estimates of when a sample plays spread over 15
// ms, and over a second while the sink's latency changed as streams came and
// went.

#include "BenchChild.h"
#include "BenchReport.h"
#include "Dropouts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <pipewire/pipewire.h>
#include <pulse/pulseaudio.h>
#include <spa/param/audio/format-utils.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's macros that clash with names used here.
#undef None
#undef Bool
#undef Status

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <time.h>

using namespace Bench;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t Rate = MonitorRate;

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The monitor's samples as they arrive, placed on the monotonic clock.
class Recorder
{
public:
    virtual ~Recorder() = default;
    virtual bool start() = 0;

    struct Recording
    {
        std::vector<float> samples;
        std::vector<std::pair<size_t, double>> arrivals; // (end index, monotonic time)
        std::vector<double> startBySecond;              // t0 from the pieces of each second
        // (start index, when that sample was mixed) for each piece, where the
        // server's own clock says so; then t0 is not needed.
        std::vector<std::pair<size_t, double>> placed;
        int holes = 0; // pieces the server lost, or quanta the recorder missed
        std::vector<std::pair<size_t, size_t>> holeSpans; // (start, length), silent in `samples`

        void placeOnClock()
        {
            startBySecond.assign(samples.size() / Rate + 1, std::numeric_limits<double>::infinity());
            for (const auto &[end, time] : arrivals) {
                double &start = startBySecond[(end - 1) / Rate];
                start = std::min(start, time - double(end) / Rate);
            }
        }
        // When the server mixed sample k into the sink.
        double mixedAt(size_t index) const
        {
            if (!placed.empty()) {
                auto piece = std::upper_bound(placed.begin(), placed.end(), index,
                                              [](size_t i, const auto &p) { return i < p.first; });
                if (piece != placed.begin())
                    --piece;
                return piece->second + (double(index) - double(piece->first)) / Rate;
            }
            const size_t second = std::min(index / Rate, startBySecond.size() - 1);
            double start = startBySecond[second];
            if (second > 0)
                start = std::min(start, startBySecond[second - 1]);
            if (second + 1 < startBySecond.size())
                start = std::min(start, startBySecond[second + 1]);
            return start + double(index) / Rate;
        }
        // The first sample mixed at or after a moment.
        size_t indexAt(double time) const
        {
            if (!placed.empty()) {
                auto piece = std::upper_bound(placed.begin(), placed.end(), time,
                                              [](double t, const auto &p) { return t < p.second; });
                if (piece == placed.begin())
                    return 0;
                const size_t next = piece == placed.end() ? samples.size() : piece->first;
                --piece;
                const auto index = size_t(std::ceil(std::max(0.0, (time - piece->second) * Rate))) + piece->first;
                return std::min(index, next);
            }
            size_t index = 0;
            for (int step = 0; step < 3; ++step) // t0 barely moves between seconds
                index = size_t(std::clamp((time - (mixedAt(index) - double(index) / Rate)) * Rate, 0.0,
                                          double(samples.size())));
            while (index < samples.size() && mixedAt(index) < time)
                ++index;
            return index;
        }
    };

    // Ends the recording and hands it over.
    Recording recording()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        Recording recording;
        recording.samples.assign(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(m_size));
        recording.arrivals = std::move(m_arrivals);
        recording.placed = std::move(m_placed);
        recording.holes = int(m_holeSpans.size());
        recording.holeSpans = std::move(m_holeSpans);
        recording.placeOnClock();
        return recording;
    }

protected:
    // Room for the longest part of a run, taken and touched before it starts:
    // growing the buffers, or their first page faults, in the server's
    // real-time thread would make the recorder miss cycles.
    static constexpr size_t MaxSeconds = 100;

    Recorder()
        : m_samples(MaxSeconds * Rate)
    {
        m_arrivals.reserve(MaxSeconds * 1000);
        m_placed.reserve(MaxSeconds * 1000);
        m_holeSpans.reserve(MaxSeconds * 100);
    }

    // A piece of `count` samples (silence in place of a lost piece, which keeps
    // the positions) that arrived just now; `mixedAt`, where known, is when its
    // first sample was mixed.
    void append(const float *data, size_t count, std::optional<double> mixedAt = std::nullopt)
    {
        const double now = monotonicSeconds();
        std::lock_guard lock(m_mutex);
        if (m_finished || m_size + count > m_samples.size() || m_arrivals.size() == m_arrivals.capacity()
            || m_placed.size() == m_placed.capacity())
            return;
        if (mixedAt)
            m_placed.emplace_back(m_size, *mixedAt);
        if (data)
            std::copy_n(data, count, m_samples.begin() + std::ptrdiff_t(m_size));
        else if (m_holeSpans.size() < m_holeSpans.capacity())
            m_holeSpans.emplace_back(m_size, count); // the buffer is silent already
        m_size += count;
        m_arrivals.emplace_back(m_size, now);
    }

private:
    std::mutex m_mutex; // held only for a piece's copy
    bool m_finished = false;
    std::vector<float> m_samples;
    size_t m_size = 0;
    std::vector<std::pair<size_t, double>> m_arrivals;
    std::vector<std::pair<size_t, double>> m_placed;
    std::vector<std::pair<size_t, size_t>> m_holeSpans;
};

// Records the default source (the null sink's monitor) through libpulse.
class PulseRecorder final : public Recorder
{
public:
    bool start() override
    {
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "bench_audio");
        pa_context_set_state_callback(m_context, &PulseRecorder::signal, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_threaded_mainloop_lock(m_loop);
        pa_threaded_mainloop_start(m_loop);
        bool ready = waitFor([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(m_context) == PA_CONTEXT_READY;
        if (ready) {
            const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, Rate, 1};
            m_stream = pa_stream_new(m_context, "monitor", &format, nullptr);
            pa_stream_set_state_callback(m_stream, &PulseRecorder::signal, this);
            pa_stream_set_read_callback(m_stream, &PulseRecorder::readable, this);
            // Small pieces, and a sink held to that latency: a null sink left alone
            // mixes up to two seconds ahead in bursts, and rewinds when a stream
            // comes, so the arrival of its pieces would say nothing.
            pa_buffer_attr attributes;
            std::memset(&attributes, 0xff, sizeof attributes);
            attributes.fragsize = uint32_t(sizeof(float) * Rate * 2 / 1000);
            const auto flags = PA_STREAM_ADJUST_LATENCY;
            ready = pa_stream_connect_record(m_stream, nullptr, &attributes, flags) == 0 && waitFor([this] {
                const pa_stream_state_t state = pa_stream_get_state(m_stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            }) && pa_stream_get_state(m_stream) == PA_STREAM_READY;
        }
        pa_threaded_mainloop_unlock(m_loop);
        return ready;
    }

    ~PulseRecorder() override
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_stop(m_loop);
        if (m_stream)
            pa_stream_unref(m_stream);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
    }

private:
    template<typename Ready>
    bool waitFor(Ready ready)
    {
        for (int i = 0; i < 100 && !ready(); ++i) // the lock is held; woken by signal()
            pa_threaded_mainloop_wait(m_loop);
        return ready();
    }

    static void signal(pa_context *, void *self) { pa_threaded_mainloop_signal(static_cast<PulseRecorder *>(self)->m_loop, 0); }
    static void signal(pa_stream *, void *self) { pa_threaded_mainloop_signal(static_cast<PulseRecorder *>(self)->m_loop, 0); }

    static void readable(pa_stream *stream, size_t, void *userdata)
    {
        auto *self = static_cast<PulseRecorder *>(userdata);
        const void *data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            self->append(static_cast<const float *>(data), bytes / sizeof(float));
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
};

// Records the default sink's monitor as a native PipeWire stream at the
// program's own quantum, one piece a graph cycle, taken in the graph's thread.
class PipeWireRecorder final : public Recorder
{
public:
    PipeWireRecorder()
    {
        pw_init(nullptr, nullptr);
        m_events.version = PW_VERSION_STREAM_EVENTS;
        m_events.process = &PipeWireRecorder::process;
        m_events.state_changed = [](void *self, pw_stream_state, pw_stream_state state, const char *) {
            auto *recorder = static_cast<PipeWireRecorder *>(self);
            recorder->m_state = state;
            pw_thread_loop_signal(recorder->m_loop, false);
        };
    }

    bool start() override
    {
        m_loop = pw_thread_loop_new("bench-record", nullptr);
        // Real-time scheduling for the graph's thread, as pw-record has: a
        // recorder that wakes late loses whole quanta, and the clock with them.
        m_context = pw_context_new(pw_thread_loop_get_loop(m_loop),
                                   pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
        if (!m_context || pw_thread_loop_start(m_loop) < 0)
            return false;
        pw_thread_loop_lock(m_loop);
        m_core = pw_context_connect(m_context, nullptr, 0);
        bool ready = m_core != nullptr;
        if (ready) {
            pw_properties *props = pw_properties_new(
                PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_APP_NAME, "bench_audio",
                PW_KEY_NODE_NAME, "bench-monitor", PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_NODE_LATENCY,
                "128/48000", nullptr);
            m_stream = pw_stream_new(m_core, "monitor", props);
            pw_stream_add_listener(m_stream, &m_listener, &m_events, this);
            spa_audio_info_raw info{};
            info.format = SPA_AUDIO_FORMAT_F32;
            info.rate = Rate;
            info.channels = 1;
            info.position[0] = SPA_AUDIO_CHANNEL_MONO;
            uint8_t buffer[1024];
            spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
            const spa_pod *params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
            ready = pw_stream_connect(m_stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                                      pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS
                                                      | PW_STREAM_FLAG_RT_PROCESS),
                                      params, 1)
                    == 0;
            // Linked to the sink and running, or given up after 5 s.
            for (int i = 0; ready && i < 50 && m_state != PW_STREAM_STATE_STREAMING && m_state != PW_STREAM_STATE_ERROR;
                 ++i)
                pw_thread_loop_timed_wait(m_loop, 1);
            ready = ready && m_state == PW_STREAM_STATE_STREAMING;
        }
        pw_thread_loop_unlock(m_loop);
        return ready;
    }

    ~PipeWireRecorder() override
    {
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
    }

private:
    static void process(void *userdata)
    {
        auto *self = static_cast<PipeWireRecorder *>(userdata);
        pw_buffer *buffer = pw_stream_dequeue_buffer(self->m_stream);
        if (!buffer)
            return;
        const spa_data &data = buffer->buffer->datas[0];
        const size_t count = data.chunk->size / sizeof(float);
        // The sink, driving the graph, takes in a cycle what its streams gave
        // in the one before: this piece was mixed one quantum before the cycle
        // began (as the arrival-based clock of the pulse recorder dates it).
        // The driver's time of each cycle keeps that right across cycles that
        // did not finish in time (xruns).
        pw_time time{};
        std::optional<double> mixedAt;
        if (pw_stream_get_time_n(self->m_stream, &time, sizeof time) == 0 && time.now > 0) {
            mixedAt = double(time.now) / 1e9 - double(count) / Rate;
            // Quanta this recorder missed: silence in their place keeps the
            // clicks after them where they were.
            if (self->m_nextTick > 0 && time.ticks > self->m_nextTick && time.ticks - self->m_nextTick < Rate)
                self->append(nullptr, size_t(time.ticks - self->m_nextTick));
            self->m_nextTick = time.ticks + count;
        }
        if (data.data && count > 0)
            self->append(reinterpret_cast<const float *>(static_cast<const char *>(data.data) + data.chunk->offset),
                         count, mixedAt);
        pw_stream_queue_buffer(self->m_stream, buffer);
    }

    pw_thread_loop *m_loop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    spa_hook m_listener{};
    pw_stream_events m_events{};
    std::atomic<pw_stream_state> m_state{PW_STREAM_STATE_UNCONNECTED};
    uint64_t m_nextTick = 0; // where the graph's clock should be at the next piece
};

// The X display: finds the program's window, gives it the focus, presses keys.
class Keyboard
{
public:
    Keyboard()
        : m_display(XOpenDisplay(nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        // A window can go away between listing and looking at it: not an error here.
        XSetErrorHandler([](::Display *, XErrorEvent *) { return 0; });
        if (m_display && !XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
        if (m_display)
            m_key = XKeysymToKeycode(m_display, XK_a);
    }
    ~Keyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    // Waits for a managed window whose title holds text to show (mapped and
    // viewable, looked for every millisecond) and focuses it. Returns when it
    // was first seen shown.
    std::optional<double> focusWindowTitled(const QString &text, double timeoutSeconds)
    {
        const double until = monotonicSeconds() + timeoutSeconds;
        while (monotonicSeconds() < until) {
            if (const std::optional<Window> window = windowTitled(text); window && isViewable(*window)) {
                const double shown = monotonicSeconds();
                XRaiseWindow(m_display, *window);
                XSetInputFocus(m_display, *window, RevertToParent, CurrentTime);
                XSync(m_display, False);
                return shown;
            }
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }

    // Presses the key; returns the moment it was sent, the earliest the X
    // server can have taken it.
    double press()
    {
        const double sent = monotonicSeconds();
        XTestFakeKeyEvent(m_display, m_key, True, 0);
        XSync(m_display, False);
        return sent;
    }
    void release()
    {
        XTestFakeKeyEvent(m_display, m_key, False, 0);
        XSync(m_display, False);
    }

private:
    bool isViewable(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }

    std::optional<Window> windowTitled(const QString &text)
    {
        const Atom clients = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        const Atom name = XInternAtom(m_display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        std::vector<Window> windows = property<Window>(DefaultRootWindow(m_display), clients, XA_WINDOW);
        for (Window window : windows) {
            const std::vector<char> title = property<char>(window, name, utf8);
            if (QString::fromUtf8(title.data(), qsizetype(title.size())).contains(text))
                return window;
        }
        return std::nullopt;
    }

    template<typename T>
    std::vector<T> property(Window window, Atom property, Atom type)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        std::vector<T> values;
        if (XGetWindowProperty(m_display, window, property, 0, 4096, False, type, &actual, &format, &items, &after,
                               &data)
                == Success
            && data) {
            if (format == 32) // Xlib hands 32-bit items over as longs
                for (unsigned long i = 0; i < items; ++i)
                    values.push_back(T(reinterpret_cast<long *>(data)[i]));
            else
                values.assign(reinterpret_cast<T *>(data), reinterpret_cast<T *>(data) + items);
            XFree(data);
        }
        return values;
    }

    ::Display *m_display;
    KeyCode m_key = 0;
};

// A click's first sample: the first one above -80 dBFS from a moment on, where
// the 20 ms before it are quiet too (so it is no tail of an earlier sound).
constexpr float Audible = 1e-4f;

std::optional<size_t> onsetAfter(const std::vector<float> &samples, size_t from, size_t to)
{
    to = std::min(to, samples.size());
    for (size_t i = from; i < to; ++i)
        if (std::fabs(samples[i]) > Audible)
            return i;
    return std::nullopt;
}

bool quietBefore(const std::vector<float> &samples, size_t index, size_t span)
{
    for (size_t i = index > span ? index - span : 0; i < index; ++i)
        if (std::fabs(samples[i]) > Audible)
            return false;
    return true;
}

struct Delays
{
    Samples ms;
    int missing = 0;
    int overlapping = 0;
};

// Each key's delay to its click's first sample, looked for up to 250 ms later.
// Nothing that arrived before the key can be its click.
Delays delaysOf(const Recorder::Recording &recording, const std::vector<double> &keys)
{
    Delays delays;
    for (double key : keys) {
        const size_t from = recording.indexAt(key);
        if (!quietBefore(recording.samples, from, Rate / 50)) {
            ++delays.overlapping;
            continue;
        }
        const std::optional<size_t> onset = onsetAfter(recording.samples, from, recording.indexAt(key + 0.25));
        if (!onset) {
            ++delays.missing;
            continue;
        }
        delays.ms.add(1000 * (recording.mixedAt(*onset) - key));
    }
    return delays;
}

// Clicks in fast typing, counted as sharp rises of the sound: over 1 ms blocks,
// its peak climbs within 3 ms to at least half of a lone click's peak and to
// 2.5 times the loudest of the 4 ms before. A click's own later, softer sounds
// (the escapement's tick) stay under that; overlapping clicks add up, and each
// still rises sharply. Rises closer than `spacingMs` count once. Only for the
// peer: its clicks differ from one another, so no template serves.
int clicksIn(const std::vector<float> &samples, size_t from, size_t to, float clickPeak, size_t spacingMs)
{
    constexpr size_t Block = Rate / 1000;
    std::vector<float> peaks;
    for (size_t start = from; start + Block <= std::min(to, samples.size()); start += Block) {
        float peak = 0;
        for (size_t i = start; i < start + Block; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        peaks.push_back(peak);
    }
    int clicks = 0;
    size_t lastClick = 0;
    bool any = false;
    for (size_t b = 4; b + 2 < peaks.size(); ++b) {
        const float before = std::max({peaks[b - 1], peaks[b - 2], peaks[b - 3], peaks[b - 4]});
        const float rise = std::max({peaks[b], peaks[b + 1], peaks[b + 2]});
        if (peaks[b] > before && rise >= clickPeak / 2 && rise >= 2.5f * before && (!any || b - lastClick >= spacingMs)) {
            ++clicks;
            lastClick = b;
            any = true;
        }
    }
    return clicks;
}

// Clattern's clicks are the same samples every time, and the sink holds their
// sum: each key's click is found by taking the clicks already found away from
// the recording and looking for the clip's start after the key, placed to the
// sample where it fits best. A key whose window holds no sound that fits the
// clip has no click. Fast typing, overlapping clicks and all, is then counted
// key by key, with each click's delay.
//
// A gap (digital silence cut into the sound: a stream that ran dry, or a
// quantum the recorder missed) delays what follows it by its length, or (the
// recorder's own miss) by nothing: the clicks found before a gap are taken
// away shifted by it, and where the next click then does not fit, unshifted.
struct Matched
{
    Samples delaysMs;
    int missing = 0;
    int byRiseOnly = 0; // heard as a sharp rise where the clip did not fit
};

// A sharp rise of the sound over [from, to): over 1 ms blocks, a peak within
// 3 ms of at least half a lone click's, and twice the loudest of the 2 ms before.
bool risesIn(const std::vector<float> &samples, size_t from, size_t to, float clickPeak)
{
    constexpr size_t Block = Rate / 1000;
    const auto peakAt = [&samples](size_t begin) {
        float peak = 0;
        for (size_t i = begin; i < std::min(begin + Block, samples.size()); ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        return peak;
    };
    for (size_t b = std::max(from, 2 * Block); b < to; b += Block / 4) {
        const float before = std::max(peakAt(b - 2 * Block), peakAt(b - Block));
        const float rise = std::max({peakAt(b), peakAt(b + Block), peakAt(b + 2 * Block)});
        if (rise >= clickPeak / 2 && rise >= 2 * before)
            return true;
    }
    return false;
}

std::vector<Gap> gapsIn(const std::vector<float> &samples)
{
    return silencesCutIn(samples, 12, 0.001f);
}

Matched matchClicks(const Recorder::Recording &recording, const std::vector<double> &keys,
                    const std::vector<float> &clip, double windowSeconds)
{
    Matched matched;
    if (clip.empty()) {
        matched.missing = int(keys.size());
        return matched;
    }
    float peak = 0;
    for (float sample : clip)
        peak = std::max(peak, std::fabs(sample));
    const float loud = peak / 10;
    const size_t clipFirstLoud =
        size_t(std::find_if(clip.begin(), clip.end(), [loud](float v) { return std::fabs(v) > loud; }) - clip.begin());
    const size_t fitLength = std::min<size_t>(clip.size(), Rate / 100); // its first 10 ms
    double clipEnergy = 0;
    for (size_t j = 0; j < fitLength; ++j)
        clipEnergy += double(clip[j]) * clip[j];

    const std::vector<float> &samples = recording.samples;
    std::vector<Gap> gaps = gapsIn(samples);
    std::vector<size_t> found; // clicks' starts, in order

    // The recording over [from, to) less the clicks found so far.
    const auto residual = [&](size_t from, size_t to) {
        to = std::min(to, samples.size());
        std::vector<float> rest(samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(to));
        for (size_t start : found) {
            if (start + clip.size() + Rate / 10 < from)
                continue; // ended long before, gaps and all
            std::vector<Gap> after; // the gaps that may move this click's rest
            for (const Gap &gap : gaps)
                if (gap.start > start && gap.start < to)
                    after.push_back(gap);
            for (size_t t = std::max(from, start); t < to; ++t) {
                size_t shift = 0;
                bool inGap = false;
                for (const Gap &gap : after) {
                    if (gap.start > t)
                        continue;
                    if (t < gap.start + gap.length)
                        inGap = true;
                    else if (gap.delays)
                        shift += gap.length;
                }
                if (inGap)
                    continue;
                const size_t at = t - start;
                if (at >= shift && at - shift < clip.size())
                    rest[t - from] -= clip[at - shift];
            }
        }
        return rest;
    };
    // The key's click placed where it fits best, if it fits.
    const auto fit = [&](size_t from, size_t to) -> std::optional<size_t> {
        const size_t lookFrom = from > 24 + clipFirstLoud ? from - 24 - clipFirstLoud : 0;
        const std::vector<float> rest = residual(lookFrom, to + fitLength + 24);
        size_t first = from - lookFrom;
        while (first < to - lookFrom && std::fabs(rest[first]) <= loud)
            ++first;
        if (first >= to - lookFrom || first < clipFirstLoud)
            return std::nullopt;
        const size_t guess = first - clipFirstLoud;
        std::optional<size_t> best;
        double bestRatio = 0.1;
        for (size_t start = guess > 24 ? guess - 24 : 0; start <= guess + 24; ++start) {
            // The clip's first 10 ms as the sink would hold them from `start`,
            // gaps in them included.
            double error = 0, energy = 0;
            size_t at = start, j = 0;
            auto gap = std::find_if(gaps.begin(), gaps.end(), [&](const Gap &g) { return g.start + g.length > start + lookFrom; });
            while (j < fitLength && at < rest.size()) {
                const size_t position = at + lookFrom;
                if (gap != gaps.end() && position >= gap->start) {
                    if (position < gap->start + gap->length) {
                        if (!gap->delays)
                            ++j; // lost
                        ++at;
                        continue;
                    }
                    ++gap;
                    continue;
                }
                const double d = double(rest[at]) - clip[j];
                error += d * d;
                energy += double(clip[j]) * clip[j];
                ++at;
                ++j;
            }
            if (j == fitLength && energy > clipEnergy / 4 && error / energy < bestRatio) {
                bestRatio = error / energy;
                best = start + lookFrom;
            }
        }
        return best;
    };

    for (double key : keys) {
        const size_t from = recording.indexAt(key), to = recording.indexAt(key + windowSeconds);
        std::optional<size_t> start = fit(from, to);
        // No fit: the gaps since the last click found may not have delayed
        // what followed them.
        for (auto gap = gaps.rbegin(); !start && gap != gaps.rend(); ++gap) {
            if (gap->start >= to || (!found.empty() && gap->start + Rate / 2 < found.back()))
                continue;
            if (gap->delays) {
                gap->delays = false;
                start = fit(from, to);
                if (!start)
                    gap->delays = true;
            }
        }
        if (!start) {
            // Left in the recording, this click spoils the fit of the next ones
            // too: those that do not fit count as heard by a sharp rise.
            if (risesIn(samples, from, std::min(to, from + Rate * 3 / 100), peak))
                ++matched.byRiseOnly;
            else
                ++matched.missing;
            continue;
        }
        found.push_back(*start);
        matched.delaysMs.add(1000 * (recording.mixedAt(*start) - key));
    }
    return matched;
}

// The clip as the sink holds it: from the first lone key's click with silence
// before it, 300 ms (the key clip's length).
std::vector<float> recordedClip(const Recorder::Recording &recording, const std::vector<double> &keys)
{
    for (double key : keys) {
        const std::optional<size_t> onset = onsetAfter(recording.samples, recording.indexAt(key), recording.indexAt(key + 0.25));
        if (onset && quietBefore(recording.samples, *onset, Rate / 50) && *onset + Rate * 3 / 10 <= recording.samples.size())
            return std::vector<float>(recording.samples.begin() + std::ptrdiff_t(*onset),
                                      recording.samples.begin() + std::ptrdiff_t(*onset + Rate * 3 / 10));
    }
    return {};
}

int dropoutsIn(const Recorder::Recording &recording)
{
    return Bench::dropoutsIn(recording.samples, recording.holeSpans);
}

// The median peak of the lone clicks.
float lonePeak(const Recorder::Recording &recording, const std::vector<double> &keys)
{
    Samples peaks;
    for (double key : keys) {
        float peak = 0;
        for (size_t i = recording.indexAt(key); i < recording.indexAt(key + 0.25); ++i)
            peak = std::max(peak, std::fabs(recording.samples[i]));
        if (peak > Audible)
            peaks.add(peak);
    }
    return peaks.isEmpty() ? 1.0f : float(peaks.median());
}

QString delayFigures(const Samples &samples)
{
    if (samples.isEmpty())
        return QStringLiteral("no click heard");
    return QStringLiteral("median %1, p90 %2, max %3 ms (n=%4)")
        .arg(fixed(samples.median(), 1), fixed(samples.percentile(90), 1), fixed(samples.max(), 1))
        .arg(samples.count());
}

// For a closer look (BENCH_AUDIO_SAVE=PREFIX): the recording as raw mono float
// at 48 kHz, when its pieces arrived, and the keys.
void save(const Recorder::Recording &recording, const QString &part,
          const std::vector<std::pair<const char *, const std::vector<double> *>> &keys)
{
    const char *prefix = std::getenv("BENCH_AUDIO_SAVE");
    if (!prefix)
        return;
    const QString name = QString::fromLocal8Bit(prefix) + QLatin1Char('-') + part;
    if (FILE *file = std::fopen(qPrintable(name + QStringLiteral(".f32")), "wb")) {
        std::fwrite(recording.samples.data(), sizeof(float), recording.samples.size(), file);
        std::fclose(file);
    }
    if (FILE *file = std::fopen(qPrintable(name + QStringLiteral(".txt")), "w")) {
        for (const auto &[index, time] : recording.arrivals)
            std::fprintf(file, "piece %zu %.6f\n", index, time);
        for (const auto &[kind, times] : keys)
            for (double key : *times)
                std::fprintf(file, "%s %.6f\n", kind, key);
        std::fclose(file);
    }
}

void sleepSeconds(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The sink's state (RUNNING, IDLE, SUSPENDED) as the pulse protocol reports it,
// or PipeWire's own tools where it has no pulse server.
QString sinkState()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks"), QStringLiteral("short")});
    if (pactl.waitForFinished(5000)) {
        for (const QByteArray &line : pactl.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() >= 5 && fields[1] == "bench")
                return QString::fromLatin1(fields.last().trimmed());
        }
    }
    QProcess dump;
    dump.start(QStringLiteral("pw-dump"), {});
    if (!dump.waitForFinished(5000))
        return QStringLiteral("unknown");
    const QJsonArray objects = QJsonDocument::fromJson(dump.readAllStandardOutput()).array();
    for (const QJsonValue &object : objects) {
        const QJsonValue info = object[QLatin1String("info")];
        if (info[QLatin1String("props")][QLatin1String("node.name")].toString() == QLatin1String("bench"))
            return info[QLatin1String("state")].toString().toUpper();
    }
    return QStringLiteral("unknown");
}

// Keys at a steady rate, each held for a third of the interval.
std::vector<double> typeSteadily(Keyboard &keyboard, int keys, double interval)
{
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        times.push_back(keyboard.press());
        sleepSeconds(interval / 3);
        keyboard.release();
        sleepSeconds(times.front() + interval * (i + 1) - monotonicSeconds());
    }
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments, command;
    bool inCommand = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!inCommand && argument == QLatin1String("--"))
            inCommand = true;
        else
            (inCommand ? command : arguments) << argument;
    }
    int keyCount = 40, silentCount = 5, loadSeconds = 0;
    bool nativeRecorder = false, keyClip = false;
    for (int i = 4; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--keys"))
            keyCount = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--silent"))
            silentCount = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--load"))
            loadSeconds = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--recorder"))
            nativeRecorder = arguments[i + 1] == QLatin1String("pipewire");
        else if (arguments[i] == QLatin1String("--plays"))
            keyClip = arguments[i + 1] == QLatin1String("key-clip");
    }
    if (arguments.size() < 4 || command.isEmpty()) {
        std::fputs("usage: bench_audio NAME TITLE SERVER SERVER_PIDS [--keys N] [--silent N] [--recorder pulse|pipewire]"
                   " [--load SECONDS] [--plays key-clip] -- PROGRAM [ARGUMENTS...]\n",
                   stderr);
        return 2;
    }
    const QString name = arguments[0], title = arguments[1], server = arguments[2];
    std::vector<pid_t> serverPids;
    for (const QString &pid : arguments[3].split(QLatin1Char(','), Qt::SkipEmptyParts))
        serverPids.push_back(pid_t(pid.toInt()));
    const auto serverSeconds = [&serverPids] {
        double total = 0;
        for (pid_t pid : serverPids)
            total += processorSeconds(pid);
        return total;
    };
    const QString label = QStringLiteral("%1 via %2").arg(name, server);
    const QString figure = QStringLiteral("10");
    const bool isClattern = name == QLatin1String("Clattern");
    const auto newRecorder = [nativeRecorder]() -> std::unique_ptr<Recorder> {
        if (nativeRecorder)
            return std::make_unique<PipeWireRecorder>();
        return std::make_unique<PulseRecorder>();
    };
    const auto recordingError = [&] {
        row(figure, QStringLiteral("%1: error").arg(label), QStringLiteral("cannot record the sound server"));
        return 1;
    };

    Keyboard keyboard;
    if (!keyboard.isOpen()) {
        std::fputs("bench_audio: no X display with XTest\n", stderr);
        return 1;
    }

    // The server on its own, before anything connects.
    double serverBefore = serverSeconds();
    double since = monotonicSeconds();
    sleepSeconds(3);
    const double serverAlone = 100 * (serverSeconds() - serverBefore) / (monotonicSeconds() - since);

    std::unique_ptr<Recorder> recorder = newRecorder();
    if (!recorder->start())
        return recordingError();
    // FocusWriter now and then ends at once when started on a fresh display; a
    // second start has always come up.
    std::unique_ptr<Child> program;
    double launched = 0;
    std::optional<double> shown;
    for (int attempt = 0; attempt < 2 && !program; ++attempt) {
        launched = monotonicSeconds();
        program = std::make_unique<Child>(command);
        shown = keyboard.focusWindowTitled(title, 30);
        if (!shown)
            program.reset();
    }
    if (!program) {
        row(figure, QStringLiteral("%1: error").arg(label), QStringLiteral("no window"));
        return 1;
    }
    const auto type = [&keyboard](double hold) {
        const double key = keyboard.press();
        sleepSeconds(hold);
        keyboard.release();
        return key;
    };

    // The start-up settles, the start cue (if any) ends; two keys wake anything
    // loaded on first use.
    sleepSeconds(2.0);
    for (int i = 0; i < 2; ++i) {
        type(0.03);
        sleepSeconds(0.5);
    }

    // Lone keys, far enough apart for each click to end first.
    std::vector<double> lone;
    for (int i = 0; i < keyCount; ++i) {
        lone.push_back(type(0.03));
        sleepSeconds(0.42);
    }
    sleepSeconds(0.5);

    // Fast typing: 25, then 50 keys a second.
    const std::vector<double> burst25 = typeSteadily(keyboard, 60, 0.04);
    sleepSeconds(0.6);
    const std::vector<double> burst50 = typeSteadily(keyboard, 100, 0.02);
    sleepSeconds(0.5);
    const Recorder::Recording typing = recorder->recording();

    // Idle without the recorder, which keeps the server busy. The program
    // pauses its output 5 s after its last sound, the sink suspends 5 s after
    // its last stream went idle (module-suspend-on-idle; WirePlumber): from
    // 11 s after the last key, 12 s.
    recorder.reset();
    sleepSeconds(11.0);
    const double programBefore = program->processorSeconds();
    serverBefore = serverSeconds();
    since = monotonicSeconds();
    sleepSeconds(12);
    const double idleSeconds = monotonicSeconds() - since;
    const double programIdle = 100 * (program->processorSeconds() - programBefore) / idleSeconds;
    const double serverIdle = 100 * (serverSeconds() - serverBefore) / idleSeconds;
    const QString idleSinkState = sinkState();

    // First keys after at least 6 s of silence; the recorder keeps the sink
    // running meanwhile, so this is the program's own stream waking.
    recorder = newRecorder();
    if (!recorder->start())
        return recordingError();
    sleepSeconds(1.0);
    std::vector<double> afterSilence;
    for (int i = 0; i < silentCount; ++i) {
        if (i > 0)
            sleepSeconds(6.2);
        afterSilence.push_back(type(0.03));
        sleepSeconds(0.3);
    }
    sleepSeconds(0.3);
    const Recorder::Recording silence = recorder->recording();
    recorder.reset();

    // Typing while spinning loops keep one core, then two, busy.
    struct Loaded
    {
        int busyCores = 0;
        Recorder::Recording recording;
        std::vector<double> keys;
    };
    std::vector<Loaded> loads;
    for (int busyCores = 1; loadSeconds > 0 && busyCores <= 2; ++busyCores) {
        std::vector<std::unique_ptr<Child>> spinners;
        for (int i = 0; i < busyCores; ++i)
            spinners.push_back(std::make_unique<Child>(
                QStringList{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("while :; do :; done")}));
        recorder = newRecorder();
        if (!recorder->start())
            return recordingError();
        sleepSeconds(0.5);
        Loaded load;
        load.busyCores = busyCores;
        load.keys = typeSteadily(keyboard, 25 * loadSeconds, 0.04);
        sleepSeconds(0.5);
        load.recording = recorder->recording();
        recorder.reset();
        loads.push_back(std::move(load));
    }
    const bool stillRunning = program->isRunning();

    save(typing, name + QLatin1Char('-') + server + QStringLiteral("-typing"),
         {{"lone", &lone}, {"burst25", &burst25}, {"burst50", &burst50}});
    save(silence, name + QLatin1Char('-') + server + QStringLiteral("-silence"), {{"silent", &afterSilence}});
    for (const Loaded &load : loads)
        save(load.recording, name + QLatin1Char('-') + server + QStringLiteral("-load%1").arg(load.busyCores),
             {{"load", &load.keys}});

    const Delays loneDelays = delaysOf(typing, lone);
    const Delays silentDelays = delaysOf(silence, afterSilence);
    const int dropouts = dropoutsIn(typing) + dropoutsIn(silence);

    // Fast typing, counted: Clattern's clicks key by key against its own clip,
    // the peer's as sharp rises of the sound.
    struct Burst
    {
        int heard = 0;
        int keys = 0;
        int byRiseOnly = 0;
        Samples delaysMs;

        QString describe() const
        {
            return QStringLiteral("%1 / %2").arg(heard).arg(keys)
                   + (byRiseOnly ? QStringLiteral(" (%1 of them by a sharp rise only)").arg(byRiseOnly) : QString())
                   + (delaysMs.isEmpty() ? QString() : QStringLiteral("; key -> click ") + delayFigures(delaysMs));
        }
    };
    // The reference client plays Clattern's key clip, and so may a pack: their
    // clicks are matched alike.
    const bool playsKeyClip = isClattern || keyClip || name == QLatin1String("Reference");
    const std::vector<float> clip = playsKeyClip ? recordedClip(typing, lone) : std::vector<float>{};
    const float peak = lonePeak(typing, lone);
    const auto countBurst = [&](const Recorder::Recording &recording, const std::vector<double> &keys, size_t spacingMs) {
        Burst burst;
        burst.keys = int(keys.size());
        if (keys.empty())
            return burst;
        if (playsKeyClip) {
            const Matched matched = matchClicks(recording, keys, clip, 0.05);
            burst.heard = burst.keys - matched.missing;
            burst.byRiseOnly = matched.byRiseOnly;
            burst.delaysMs = matched.delaysMs;
        } else {
            burst.heard = clicksIn(recording.samples, recording.indexAt(keys.front()),
                                   recording.indexAt(keys.back() + 0.25), peak, spacingMs);
        }
        return burst;
    };
    const Burst fast25 = countBurst(typing, burst25, 20);
    const Burst fast50 = countBurst(typing, burst50, 12);

    // The start cue, heard once the sound device has opened after the window showed.
    if (isClattern) {
        const std::optional<size_t> startCue =
            onsetAfter(typing.samples, typing.indexAt(launched), typing.indexAt(launched + 2.0));
        const double windowMs = 1000 * (*shown - launched);
        if (startCue) {
            const double cueAfterWindow = 1000 * (typing.mixedAt(*startCue) - *shown);
            row(figure, QStringLiteral("%1: start cue's first sample after the window shows (launch -> window shown)").arg(label),
                QStringLiteral("%1 ms (%2 ms)").arg(fixed(cueAfterWindow), fixed(windowMs)),
                QStringLiteral("<= 40 ms"), verdict(cueAfterWindow <= 40));
        } else {
            row(figure, QStringLiteral("%1: start cue's first sample after the window shows (launch -> window shown)").arg(label),
                QStringLiteral("no start cue heard (%1 ms)").arg(fixed(windowMs)), QStringLiteral("<= 40 ms"),
                Verdict::Missed);
        }
    }

    const Samples &delays = loneDelays.ms;
    row(figure, QStringLiteral("%1: key -> first sample in the null sink's monitor").arg(label),
        delayFigures(delays), isClattern ? QStringLiteral("<= 4.0 ms median, <= 6.0 ms p90") : QString(),
        isClattern ? verdict(!delays.isEmpty() && delays.median() <= 4.0 && delays.percentile(90) <= 6.0)
                   : Verdict::None);
    row(figure, QStringLiteral("%1: lone keys without a click / over a sounding one").arg(label),
        QStringLiteral("%1 / %2 of %3").arg(loneDelays.missing).arg(loneDelays.overlapping).arg(lone.size()),
        isClattern ? QStringLiteral("none") : QString(), isClattern ? verdict(loneDelays.missing == 0) : Verdict::None);
    const Samples &silent = silentDelays.ms;
    row(figure, QStringLiteral("%1: first key after >= 6 s of silence").arg(label),
        delayFigures(silent)
            + (silentDelays.missing ? QStringLiteral(", %1 without a click").arg(silentDelays.missing) : QString()),
        isClattern ? QStringLiteral("<= 8 ms p90") : QString(),
        isClattern ? verdict(!silent.isEmpty() && silent.percentile(90) <= 8 && silentDelays.missing == 0) : Verdict::None);
    for (const auto &[rate, burst] : {std::pair{25, &fast25}, std::pair{50, &fast50}}) {
        row(figure, QStringLiteral("%1: %2 keys/s, clicks heard / keys").arg(label).arg(rate),
            burst->describe(),
            isClattern ? QStringLiteral("every key") : QString(),
            isClattern ? verdict(burst->heard == burst->keys) : Verdict::None);
    }
    row(figure, QStringLiteral("%1: idle 12 s, program").arg(label),
        QStringLiteral("%1 % of a core").arg(fixed(programIdle, 2)), isClattern ? QStringLiteral("<= 0.2 %") : QString(),
        isClattern ? verdict(programIdle <= 0.2) : Verdict::None);
    row(figure, QStringLiteral("%1: idle 12 s, sound server's processes / sink").arg(label),
        QStringLiteral("%1 % of a core (server alone: %2 %) / %3").arg(fixed(serverIdle, 2), fixed(serverAlone, 2), idleSinkState),
        isClattern ? QStringLiteral("<= 0.5 %, SUSPENDED") : QString(),
        isClattern ? verdict(serverIdle <= 0.5 && idleSinkState == QLatin1String("SUSPENDED")) : Verdict::None);
    row(figure, QStringLiteral("%1: dropouts (silence cut into a sound)").arg(label),
        QStringLiteral("%1 in %2 keys (holes in the recording: %3)")
            .arg(dropouts)
            .arg(2 + keyCount + fast25.keys + fast50.keys + silentCount)
            .arg(typing.holes + silence.holes),
        isClattern ? QStringLiteral("none") : QString(), isClattern ? verdict(dropouts == 0) : Verdict::None);
    for (const Loaded &load : loads) {
        const Burst underLoad = countBurst(load.recording, load.keys, 20);
        const int loadDropouts = dropoutsIn(load.recording);
        // With one core busy a dropout in 100 clicks is the most allowed; with
        // both busy the figure is only reported.
        const bool judged = isClattern && load.busyCores == 1;
        row(figure,
            QStringLiteral("%1: %2 busy, %3 s at 25 keys/s: dropouts, clicks heard")
                .arg(label, load.busyCores == 1 ? QStringLiteral("one core") : QStringLiteral("both cores"))
                .arg(loadSeconds),
            QStringLiteral("%1 dropouts (holes in the recording: %2); heard / keys: %3")
                .arg(loadDropouts)
                .arg(load.recording.holes)
                .arg(underLoad.describe()),
            judged ? QStringLiteral("every key, <= 1 dropout per 100 clicks") : QString(),
            judged ? verdict(underLoad.heard == underLoad.keys && loadDropouts * 100 <= underLoad.keys)
                   : Verdict::None);
    }
    if (!stillRunning)
        row(figure, QStringLiteral("%1: error").arg(label), QStringLiteral("the program ended during the run"));
    return 0;
}
