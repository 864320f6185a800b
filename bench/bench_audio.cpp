// The whole path of a key's sound, measured from outside: a real key press sent
// to the X server (XTest) until the click's first sample in the sound server's
// null sink, recorded from the sink's monitor.
//
//     bench_audio NAME TITLE SERVER SERVER_PIDS [--keys N] [--silent N] -- PROGRAM [ARGUMENTS...]
//
// Starts PROGRAM (its window's title holds TITLE), types into it and prints rows
// for the table: the delay of single keys, of the first key after five seconds
// of silence, whether every click of fast typing is heard, and the processor
// time of the program and of the sound server (SERVER_PIDS, comma-separated)
// while it sits idle.
//
// The clock: the recorder asks for a sink that runs at most 2 ms ahead, so the
// null sink mixes in small steps in real time, as a sound card would, and hands
// each piece to the monitor as it mixes it. Sample k of the recording was mixed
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

#include <QStringList>

#include <pulse/pulseaudio.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// Xlib's macros that clash with names used here.
#undef None
#undef Bool
#undef Status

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

constexpr uint32_t Rate = 48000;

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Records the default source (the null sink's monitor) as mono float samples.
class MonitorRecorder
{
public:
    bool start()
    {
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "bench_audio");
        pa_context_set_state_callback(m_context, &MonitorRecorder::signal, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        pa_threaded_mainloop_lock(m_loop);
        pa_threaded_mainloop_start(m_loop);
        bool ready = waitFor([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(m_context) == PA_CONTEXT_READY;
        if (ready) {
            const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, Rate, 1};
            m_stream = pa_stream_new(m_context, "monitor", &spec, nullptr);
            pa_stream_set_state_callback(m_stream, &MonitorRecorder::signal, this);
            pa_stream_set_read_callback(m_stream, &MonitorRecorder::readable, this);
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

    ~MonitorRecorder()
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

    struct Recording
    {
        std::vector<float> samples;
        std::vector<std::pair<size_t, double>> arrivals; // (end index, monotonic time)
        std::vector<double> startBySecond;              // t0 from the pieces of each second
        int holes = 0;                                   // pieces the server lost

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
            size_t index = 0;
            for (int step = 0; step < 3; ++step) // t0 barely moves between seconds
                index = size_t(std::clamp((time - (mixedAt(index) - double(index) / Rate)) * Rate, 0.0,
                                          double(samples.size())));
            while (index < samples.size() && mixedAt(index) < time)
                ++index;
            return index;
        }
    };

    Recording recording()
    {
        std::lock_guard lock(m_mutex);
        Recording recording = m_recording;
        recording.placeOnClock();
        return recording;
    }

private:
    template<typename Ready>
    bool waitFor(Ready ready)
    {
        for (int i = 0; i < 100 && !ready(); ++i) // the lock is held; woken by signal()
            pa_threaded_mainloop_wait(m_loop);
        return ready();
    }

    static void signal(pa_context *, void *self) { pa_threaded_mainloop_signal(static_cast<MonitorRecorder *>(self)->m_loop, 0); }
    static void signal(pa_stream *, void *self) { pa_threaded_mainloop_signal(static_cast<MonitorRecorder *>(self)->m_loop, 0); }

    static void readable(pa_stream *stream, size_t, void *userdata)
    {
        auto *self = static_cast<MonitorRecorder *>(userdata);
        const void *data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const double now = monotonicSeconds();
            {
                std::lock_guard lock(self->m_mutex);
                std::vector<float> &samples = self->m_recording.samples;
                const size_t count = bytes / sizeof(float);
                if (data)
                    samples.insert(samples.end(), static_cast<const float *>(data),
                                   static_cast<const float *>(data) + count);
                else { // a hole: silence in its place keeps the positions
                    samples.insert(samples.end(), count, 0.0f);
                    ++self->m_recording.holes;
                }
                self->m_recording.arrivals.emplace_back(samples.size(), now);
            }
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    std::mutex m_mutex;
    Recording m_recording;
};

// The X display: finds the program's window, gives it the focus, presses keys.
class Keyboard
{
public:
    Keyboard()
        : m_display(XOpenDisplay(nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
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

    // Waits for a managed window whose title holds text and focuses it.
    bool focusWindowTitled(const QString &text, double timeoutSeconds)
    {
        const double until = monotonicSeconds() + timeoutSeconds;
        while (monotonicSeconds() < until) {
            if (const std::optional<Window> window = windowTitled(text)) {
                XRaiseWindow(m_display, *window);
                XSetInputFocus(m_display, *window, RevertToParent, CurrentTime);
                XSync(m_display, False);
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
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
Delays delaysOf(const MonitorRecorder::Recording &recording, const std::vector<double> &keys)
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
// 2.5 times the loudest of the 4 ms before. A click's own later, softer parts
// (the escapement's tick) stay under that; overlapping clicks add up, and each
// still rises sharply.
int clicksIn(const std::vector<float> &samples, size_t from, size_t to, float clickPeak)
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
        if (peaks[b] > before && rise >= clickPeak / 2 && rise >= 2.5f * before && (!any || b - lastClick >= 20)) {
            ++clicks;
            lastClick = b;
            any = true;
        }
    }
    return clicks;
}

// Dropouts: 1 to 50 ms of digital silence cut into a sound, loud right before
// it and right after it. A click fades out before it falls silent, and the
// silence between clicks is longer; a stream that runs dry cuts off.
int dropoutsIn(const std::vector<float> &samples)
{
    constexpr size_t Shortest = Rate / 1000, Longest = Rate / 20, Edge = Rate / 4000;
    const auto loud = [&samples](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (std::fabs(samples[i]) > 0.01f)
                return true;
        return false;
    };
    int dropouts = 0;
    for (size_t i = Edge; i < samples.size();) {
        if (samples[i] != 0.0f) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < samples.size() && samples[end] == 0.0f)
            ++end;
        const size_t length = end - i;
        if (length >= Shortest && length <= Longest && end + Edge <= samples.size() && loud(i - Edge, i)
            && loud(end, end + Edge))
            ++dropouts;
        i = end;
    }
    return dropouts;
}

// The median peak of the lone clicks.
float lonePeak(const MonitorRecorder::Recording &recording, const std::vector<double> &keys)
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
void save(const MonitorRecorder::Recording &recording, const QString &part,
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
    int keyCount = 40, silentCount = 5;
    for (int i = 4; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--keys"))
            keyCount = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--silent"))
            silentCount = arguments[i + 1].toInt();
    }
    if (arguments.size() < 4 || command.isEmpty()) {
        std::fputs("usage: bench_audio NAME TITLE SERVER SERVER_PIDS [--keys N] [--silent N] -- PROGRAM [ARGUMENTS...]\n",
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

    auto recorder = std::make_unique<MonitorRecorder>();
    if (!recorder->start()) {
        row(figure, QStringLiteral("%1: error").arg(label), QStringLiteral("cannot record the sound server"));
        return 1;
    }
    // FocusWriter now and then ends at once when started on a fresh display; a
    // second start has always come up.
    std::unique_ptr<Child> program;
    double launched = 0;
    double found = 0;
    for (int attempt = 0; attempt < 2 && !program; ++attempt) {
        launched = monotonicSeconds();
        program = std::make_unique<Child>(command);
        if (!keyboard.focusWindowTitled(title, 30))
            program.reset();
        found = monotonicSeconds();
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

    // Fast typing: 25 keys a second.
    constexpr int BurstKeys = 60;
    std::vector<double> burst;
    for (int i = 0; i < BurstKeys; ++i) {
        const double key = type(0.015);
        burst.push_back(key);
        sleepSeconds(burst.front() + 0.04 * (i + 1) - monotonicSeconds());
    }
    sleepSeconds(0.5);
    const MonitorRecorder::Recording typing = recorder->recording();
    // Idle without the recorder, which keeps the server busy: from 6 s after the
    // last sound (the device pauses 5 s after it) for 10 s.
    recorder.reset();
    sleepSeconds(6.0);
    const double programBefore = program->processorSeconds();
    serverBefore = serverSeconds();
    since = monotonicSeconds();
    sleepSeconds(10);
    const double idleSeconds = monotonicSeconds() - since;
    const double programIdle = 100 * (program->processorSeconds() - programBefore) / idleSeconds;
    const double serverIdle = 100 * (serverSeconds() - serverBefore) / idleSeconds;

    // First keys after at least 5 s of silence.
    recorder = std::make_unique<MonitorRecorder>();
    if (!recorder->start()) {
        row(figure, QStringLiteral("%1: error").arg(label), QStringLiteral("cannot record the sound server"));
        return 1;
    }
    sleepSeconds(1.0);
    std::vector<double> afterSilence;
    for (int i = 0; i < silentCount; ++i) {
        if (i > 0)
            sleepSeconds(6.0);
        afterSilence.push_back(type(0.03));
        sleepSeconds(0.3);
    }
    sleepSeconds(0.3);
    const MonitorRecorder::Recording silence = recorder->recording();
    const bool stillRunning = program->isRunning();

    save(typing, name + QLatin1Char('-') + server + QStringLiteral("-typing"), {{"lone", &lone}, {"burst", &burst}});
    save(silence, name + QLatin1Char('-') + server + QStringLiteral("-silence"), {{"silent", &afterSilence}});

    const Delays loneDelays = delaysOf(typing, lone);
    const Delays silentDelays = delaysOf(silence, afterSilence);
    const float peak = lonePeak(typing, lone);
    const int burstClicks = clicksIn(typing.samples, typing.indexAt(burst.front()),
                                     typing.indexAt(burst.back() + 0.25), peak);
    const int dropouts = dropoutsIn(typing.samples) + dropoutsIn(silence.samples);

    // The start cue, heard once the sound device has opened after the window showed.
    if (isClattern) {
        const std::optional<size_t> startCue = onsetAfter(typing.samples, typing.indexAt(launched), typing.indexAt(launched + 2.0));
        row(figure, QStringLiteral("%1: launch -> start cue's first sample (window found after)").arg(label),
            startCue ? QStringLiteral("%1 ms (%2 ms)").arg(fixed(1000 * (typing.mixedAt(*startCue) - launched)),
                                                         fixed(1000 * (found - launched)))
                     : QStringLiteral("no start cue heard (window found after %1 ms)").arg(fixed(1000 * (found - launched))));
    }

    const Samples &delays = loneDelays.ms;
    row(figure, QStringLiteral("%1: key -> first sample in the null sink's monitor").arg(label),
        delayFigures(delays), isClattern ? QStringLiteral("<= 10 ms median, <= 15 ms p90") : QString(),
        isClattern ? verdict(!delays.isEmpty() && delays.median() <= 10 && delays.percentile(90) <= 15)
                   : Verdict::None);
    row(figure, QStringLiteral("%1: lone keys without a click / over a sounding one").arg(label),
        QStringLiteral("%1 / %2 of %3").arg(loneDelays.missing).arg(loneDelays.overlapping).arg(lone.size()),
        isClattern ? QStringLiteral("none") : QString(), isClattern ? verdict(loneDelays.missing == 0) : Verdict::None);
    const Samples &silent = silentDelays.ms;
    row(figure, QStringLiteral("%1: first key after >= 6 s of silence").arg(label),
        delayFigures(silent)
            + (silentDelays.missing ? QStringLiteral(", %1 without a click").arg(silentDelays.missing) : QString()),
        isClattern ? QStringLiteral("<= 15 ms median") : QString(),
        isClattern ? verdict(!silent.isEmpty() && silent.median() <= 15 && silentDelays.missing == 0) : Verdict::None);
    row(figure, QStringLiteral("%1: 25 keys/s, clicks heard / keys").arg(label),
        QStringLiteral("%1 / %2").arg(burstClicks).arg(burst.size()), isClattern ? QStringLiteral("every key") : QString(),
        isClattern ? verdict(burstClicks == int(burst.size())) : Verdict::None);
    row(figure, QStringLiteral("%1: idle 10 s, program / sound server").arg(label),
        QStringLiteral("%1 / %2 % of a core (server alone: %3 %)")
            .arg(fixed(programIdle, 2), fixed(serverIdle, 2), fixed(serverAlone, 2)),
        isClattern ? QStringLiteral("< 0.5 % (program)") : QString(),
        isClattern ? verdict(programIdle < 0.5) : Verdict::None);
    row(figure, QStringLiteral("%1: dropouts (silence cut into a sound)").arg(label),
        QStringLiteral("%1 in %2 keys (holes in the recording: %3)").arg(dropouts).arg(2 + keyCount + BurstKeys + silentCount).arg(typing.holes + silence.holes));
    if (!stillRunning)
        row(figure, QStringLiteral("%1: error").arg(label), QStringLiteral("the program ended during the run"));
    return 0;
}
