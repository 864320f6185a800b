// make-assets: synthesises Clattern's sound cues and draws its icon.
//
//   make-assets OUTDIR
//
// Writes the seven cue clips (16-bit mono PCM WAVE), the 32 px icon (XPM), the
// 256 px icon (PNG) and the sound sets that come with the program (sounds/*/:
// keyboard sound packs, config.json and one WAVE file each) into OUTDIR. The output depends on nothing but this file: no
// clock, no system randomness, and maths built from +, -, *, / and sqrt only, so
// every platform and compiler produces the same bytes and a test can check that
// the committed assets still come from this source.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Reproducible maths. The C library's sin and exp may differ in the last bit
// between platforms, which is enough to flip a rounded sample.

constexpr double Pi = 3.14159265358979323846;

// sin(2*pi*turns), any turns.
double sineOfTurns(double turns)
{
    double r = turns - static_cast<double>(static_cast<long long>(turns));
    if (r < 0.0)
        r += 1.0;
    if (r >= 0.5)
        r -= 1.0;          // r in [-0.5, 0.5)
    if (r > 0.25)
        r = 0.5 - r;       // sin(pi - x) = sin(x)
    else if (r < -0.25)
        r = -0.5 - r;
    const double x = 2.0 * Pi * r;   // |x| <= pi/2: the series converges quickly
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 9; ++k) {
        term *= -x2 / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double cosineOfTurns(double turns) { return sineOfTurns(turns + 0.25); }

double exponential(double x)
{
    if (x < -700.0)
        return 0.0;
    constexpr double Ln2 = 0.69314718055994530942;
    const double scaled = x / Ln2;
    const long long k = static_cast<long long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    const double r = x - static_cast<double>(k) * Ln2;   // |r| <= ln2 / 2
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 14; ++n) {
        term *= r / n;
        sum += term;
    }
    double power = 1.0;   // 2^k by repeated exact doubling or halving
    for (long long i = 0; i < (k < 0 ? -k : k); ++i)
        power *= (k < 0 ? 0.5 : 2.0);
    return sum * power;
}

double hyperbolicTangent(double x)
{
    const double e = exponential(-2.0 * (x < 0 ? -x : x));
    const double t = (1.0 - e) / (1.0 + e);
    return x < 0 ? -t : t;
}

// xorshift64*: small, fast and the same everywhere.
class NoiseSource
{
public:
    explicit NoiseSource(std::uint64_t seed) : state(seed ? seed : 0x9e3779b97f4a7c15ULL) {}

    // Uniform in [-1, 1).
    double next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t value = state * 0x2545f4914f6cdd1dULL;
        return static_cast<double>(value >> 11) * (1.0 / 4503599627370496.0) - 1.0;
    }

private:
    std::uint64_t state;
};

// ---------------------------------------------------------------------------
// Signals: a buffer of samples at a fixed rate, built by adding voices.

struct Signal
{
    Signal(int rate, int length) : rate(rate), samples(static_cast<std::size_t>(length), 0.0) {}

    double seconds(std::size_t index) const { return static_cast<double>(index) / rate; }
    std::size_t indexAt(double time) const
    {
        return std::min(samples.size(), static_cast<std::size_t>(time * rate + 0.5));
    }

    int rate;
    std::vector<double> samples;
};

// A struck resonance: a sine that starts at zero and decays exponentially.
void addPartial(Signal &signal, double start, double frequency, double amplitude, double decay)
{
    for (std::size_t i = signal.indexAt(start); i < signal.samples.size(); ++i) {
        const double t = signal.seconds(i) - start;
        const double envelope = amplitude * exponential(-t / decay);
        if (envelope < 1e-7)
            break;
        signal.samples[i] += envelope * sineOfTurns(frequency * t);
    }
}

// A tone that swells in over `attack` seconds (no mallet click) and then decays.
void addSoftPartial(Signal &signal, double start, double frequency, double amplitude,
                    double attack, double decay)
{
    for (std::size_t i = signal.indexAt(start); i < signal.samples.size(); ++i) {
        const double t = signal.seconds(i) - start;
        double envelope = amplitude * exponential(-t / decay);
        if (t < attack)
            envelope *= 0.5 - 0.5 * cosineOfTurns(0.5 * t / attack);
        else if (envelope < 1e-7)
            break;
        signal.samples[i] += envelope * sineOfTurns(frequency * t);
    }
}

// A noise burst with a short linear rise and an exponential tail.
Signal noiseBurst(int rate, int length, NoiseSource &noise, double start, double attack,
                  double decay)
{
    Signal burst(rate, length);
    for (std::size_t i = burst.indexAt(start); i < burst.samples.size(); ++i) {
        const double t = burst.seconds(i) - start;
        const double rise = t < attack ? t / attack : 1.0;
        const double envelope = rise * exponential(-t / decay);
        if (t > attack && envelope < 1e-7)
            break;
        burst.samples[i] = envelope * noise.next();
    }
    return burst;
}

void mixInto(Signal &target, const Signal &source, double gain)
{
    for (std::size_t i = 0; i < target.samples.size() && i < source.samples.size(); ++i)
        target.samples[i] += gain * source.samples[i];
}

// Second-order sections after the well-known audio-EQ cookbook formulas.
class Biquad
{
public:
    enum class Kind { LowPass, HighPass, BandPass };

    Biquad(Kind kind, int rate, double frequency, double q)
    {
        const double turns = frequency / rate;
        const double cosine = cosineOfTurns(turns);
        const double alpha = sineOfTurns(turns) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        switch (kind) {
        case Kind::LowPass:
            b0 = b2 = (1.0 - cosine) / 2.0 / a0;
            b1 = (1.0 - cosine) / a0;
            break;
        case Kind::HighPass:
            b0 = b2 = (1.0 + cosine) / 2.0 / a0;
            b1 = -(1.0 + cosine) / a0;
            break;
        case Kind::BandPass:
            b0 = alpha / a0;
            b1 = 0.0;
            b2 = -alpha / a0;
            break;
        }
        a1 = -2.0 * cosine / a0;
        a2 = (1.0 - alpha) / a0;
    }

    void apply(Signal &signal) const
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double &sample : signal.samples) {
            const double x = sample;
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            sample = y;
        }
    }

private:
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

void filter(Signal &signal, Biquad::Kind kind, double frequency, double q = 0.7071)
{
    Biquad(kind, signal.rate, frequency, q).apply(signal);
}

double peakOf(const Signal &signal)
{
    double peak = 0.0;
    for (double sample : signal.samples)
        peak = std::max(peak, sample < 0 ? -sample : sample);
    return peak;
}

void scale(Signal &signal, double gain)
{
    for (double &sample : signal.samples)
        sample *= gain;
}

// Rounds off a hard transient so the clip carries more body for the same peak.
void saturate(Signal &signal, double drive)
{
    scale(signal, 1.0 / peakOf(signal));
    const double norm = hyperbolicTangent(drive);
    for (double &sample : signal.samples)
        sample = hyperbolicTangent(drive * sample) / norm;
}

// Removes any rumble and DC, then fades both ends to exactly zero. The mean is taken
// out in the shape of the fade itself, so the ends stay at zero.
void finish(Signal &signal, double fadeIn, double fadeOut)
{
    filter(signal, Biquad::Kind::HighPass, 40.0);

    const std::size_t count = signal.samples.size();
    const std::size_t inLength = std::max<std::size_t>(2, signal.indexAt(fadeIn));
    const std::size_t outLength = std::max<std::size_t>(2, signal.indexAt(fadeOut));
    std::vector<double> window(count, 1.0);
    for (std::size_t i = 0; i < inLength && i < count; ++i)
        window[i] = 0.5 - 0.5 * cosineOfTurns(0.5 * static_cast<double>(i) / inLength);
    for (std::size_t i = 0; i < outLength && i < count; ++i)
        window[count - 1 - i] *= 0.5 - 0.5 * cosineOfTurns(0.5 * static_cast<double>(i) / outLength);

    double sum = 0.0, weight = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        signal.samples[i] *= window[i];
        sum += signal.samples[i];
        weight += window[i];
    }
    const double offset = sum / weight;
    for (std::size_t i = 0; i < count; ++i)
        signal.samples[i] -= offset * window[i];
}

// ---------------------------------------------------------------------------
// Loudness. Cues are matched on the RMS of their loudest 50 ms (long enough to hold
// a whole key click, short enough not to favour the long chimes) and never peak
// above -6 dBFS: typing cues are layered over one another and need the headroom.
// The sharp clicks reach that ceiling first and so end up a dB or two quieter.

constexpr double PeakCeiling = 0.5;       // -6 dBFS
constexpr double LoudnessTarget = 0.085;  // RMS over the loudest 50 ms, about -21 dBFS

double loudestRms(const Signal &signal)
{
    const std::size_t window = static_cast<std::size_t>(signal.rate / 20);
    double best = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < signal.samples.size(); ++i) {
        energy += signal.samples[i] * signal.samples[i];
        if (i >= window)
            energy -= signal.samples[i - window] * signal.samples[i - window];
        best = std::max(best, energy);
    }
    return std::sqrt(best / static_cast<double>(window));
}

void normalise(Signal &signal)
{
    const double byLoudness = LoudnessTarget / loudestRms(signal);
    const double byPeak = PeakCeiling / peakOf(signal);
    scale(signal, std::min(byLoudness, byPeak));
}

// ---------------------------------------------------------------------------
// The cues.

// A key strike: the type bar slaps the platen (a bright crack over a dull thud, with
// the ring of the steel bar), and the escapement lets the carriage step on a moment
// later with a smaller, higher click.
Signal keyStrike()
{
    const int rate = 44100;
    const int length = 13230;
    NoiseSource noise(0x4b6579);
    Signal strike(rate, length);

    Signal crack = noiseBurst(rate, length, noise, 0.0, 0.0002, 0.0016);
    filter(crack, Biquad::Kind::HighPass, 1400.0);
    Signal body = crack;
    filter(crack, Biquad::Kind::BandPass, 3600.0, 0.9);
    filter(body, Biquad::Kind::BandPass, 1500.0, 1.4);
    mixInto(strike, crack, 1.0);
    mixInto(strike, body, 0.8);

    Signal platen = noiseBurst(rate, length, noise, 0.0, 0.0004, 0.006);
    filter(platen, Biquad::Kind::LowPass, 700.0);
    mixInto(strike, platen, 0.7);
    addPartial(strike, 0.0, 212.0, 0.10, 0.014);
    addPartial(strike, 0.0, 138.0, 0.06, 0.022);

    // The type bar and its linkage ring briefly; inharmonic, like any bent steel.
    addPartial(strike, 0.0005, 1873.0, 0.050, 0.020);
    addPartial(strike, 0.0005, 2941.0, 0.040, 0.016);
    addPartial(strike, 0.0005, 4417.0, 0.032, 0.010);
    addPartial(strike, 0.0005, 6183.0, 0.022, 0.007);

    Signal escapement = noiseBurst(rate, length, noise, 0.036, 0.0002, 0.0009);
    filter(escapement, Biquad::Kind::BandPass, 5200.0, 1.6);
    mixInto(strike, escapement, 0.55);
    addPartial(strike, 0.0362, 3327.0, 0.020, 0.012);
    addPartial(strike, 0.0362, 5149.0, 0.014, 0.008);

    saturate(strike, 1.6);
    finish(strike, 0.0004, 0.030);
    return strike;
}

// A light tick, for a caret move or a click: tiny, bright and dry.
Signal tick()
{
    const int rate = 44100;
    const int length = 8584;
    NoiseSource noise(0x7469636b);
    Signal result(rate, length);

    Signal snap = noiseBurst(rate, length, noise, 0.0, 0.0001, 0.0010);
    filter(snap, Biquad::Kind::BandPass, 4600.0, 1.2);
    mixInto(result, snap, 1.0);
    addPartial(result, 0.0, 3170.0, 0.12, 0.007);
    addPartial(result, 0.0, 1260.0, 0.08, 0.006);

    // The release of a click, much softer.
    Signal release = noiseBurst(rate, length, noise, 0.018, 0.0001, 0.0005);
    filter(release, Biquad::Kind::BandPass, 5600.0, 1.5);
    mixInto(result, release, 0.18);

    saturate(result, 2.0);
    finish(result, 0.0003, 0.030);
    return result;
}

// The carriage-return bell: a small steel dome struck by a hammer. The fundamental
// is two close modes that beat slowly, which gives the ring its shimmer.
Signal carriageBell()
{
    const int rate = 22050;
    const int length = 13230;
    NoiseSource noise(0x62656c6c);
    Signal bell(rate, length);

    const double f = 1760.0;
    addPartial(bell, 0.0, f, 0.50, 0.34);
    addPartial(bell, 0.0, f * 1.0021, 0.42, 0.30);
    addPartial(bell, 0.0, f * 2.317, 0.34, 0.15);
    addPartial(bell, 0.0, f * 2.327, 0.14, 0.12);
    addPartial(bell, 0.0, f * 4.061, 0.16, 0.06);
    addPartial(bell, 0.0, f * 5.544, 0.05, 0.03);

    Signal hammer = noiseBurst(rate, length, noise, 0.0, 0.0002, 0.0012);
    filter(hammer, Biquad::Kind::HighPass, 2500.0);
    mixInto(bell, hammer, 0.5);

    // The carriage lever's clunk under the bell.
    Signal clunk = noiseBurst(rate, length, noise, 0.0, 0.0005, 0.008);
    filter(clunk, Biquad::Kind::LowPass, 500.0);
    mixInto(bell, clunk, 0.8);
    addPartial(bell, 0.0, 176.0, 0.10, 0.02);

    finish(bell, 0.0005, 0.160);
    return bell;
}

// An eraser rubbed twice across paper: band-limited noise in two grainy strokes.
Signal scratch()
{
    const int rate = 22050;
    const int length = 2205;
    NoiseSource noise(0x72756262);
    Signal result(rate, length);

    Signal grain(rate, length);   // slow random flutter that makes the rub sound fibrous
    for (double &sample : grain.samples)
        sample = noise.next();
    filter(grain, Biquad::Kind::LowPass, 260.0);
    const double grainPeak = peakOf(grain);

    struct Stroke { double start, length, level; };
    const std::array<Stroke, 2> strokes = {{{0.002, 0.045, 1.0}, {0.050, 0.042, 0.8}}};
    for (std::size_t i = 0; i < result.samples.size(); ++i) {
        const double t = result.seconds(i);
        double envelope = 0.0;
        for (const Stroke &stroke : strokes) {
            const double u = (t - stroke.start) / stroke.length;
            if (u > 0.0 && u < 1.0)
                envelope += stroke.level * sineOfTurns(0.5 * u) * sineOfTurns(0.5 * u);
        }
        const double flutter = 0.55 + 0.45 * grain.samples[i] / grainPeak;
        result.samples[i] = envelope * flutter * noise.next();
    }
    filter(result, Biquad::Kind::HighPass, 900.0);
    filter(result, Biquad::Kind::BandPass, 3000.0, 0.8);
    finish(result, 0.002, 0.006);
    return result;
}

// A soft desk chime note: a warm fundamental with an octave and a faint inharmonic
// overtone, struck with a felt mallet rather than a hammer.
void addChimeNote(Signal &signal, double start, double frequency, double level, double decay)
{
    addSoftPartial(signal, start, frequency, level, 0.004, decay);
    addSoftPartial(signal, start, frequency * 2.0, level * 0.22, 0.003, decay * 0.45);
    addSoftPartial(signal, start, frequency * 2.76, level * 0.08, 0.002, decay * 0.25);
    addSoftPartial(signal, start, frequency * 5.40, level * 0.03, 0.002, decay * 0.12);
}

constexpr double NoteC5 = 523.251;
constexpr double NoteE5 = 659.255;
constexpr double NoteG5 = 783.991;
constexpr double NoteC6 = 1046.502;
constexpr double NoteE6 = 1318.510;

// Start-up or open: a quick rising arpeggio.
Signal risingChime()
{
    Signal chime(44100, 26460);
    addChimeNote(chime, 0.000, NoteC5, 0.55, 0.20);
    addChimeNote(chime, 0.065, NoteE5, 0.55, 0.20);
    addChimeNote(chime, 0.130, NoteG5, 0.55, 0.20);
    addChimeNote(chime, 0.195, NoteC6, 0.65, 0.22);
    finish(chime, 0.002, 0.200);
    return chime;
}

// Closing: the same notes falling, slower, and dying away over the whole clip.
Signal fallingChime()
{
    Signal chime(44100, 46540);
    addChimeNote(chime, 0.000, NoteC6, 0.50, 0.30);
    addChimeNote(chime, 0.110, NoteG5, 0.50, 0.30);
    addChimeNote(chime, 0.220, NoteE5, 0.50, 0.32);
    addChimeNote(chime, 0.330, NoteC5, 0.60, 0.36);
    const double total = chime.seconds(chime.samples.size() - 1);
    for (std::size_t i = 0; i < chime.samples.size(); ++i) {
        const double remaining = 1.0 - chime.seconds(i) / total;
        chime.samples[i] *= remaining;   // a steady fade to nothing under the decays
    }
    finish(chime, 0.002, 0.250);
    return chime;
}

// Saved: two notes, a rising fourth, like a small desk bell answering "done".
Signal confirmation()
{
    Signal chime(44100, 46116);
    addChimeNote(chime, 0.000, NoteG5, 0.55, 0.26);
    addChimeNote(chime, 0.120, NoteC6, 0.70, 0.32);
    addChimeNote(chime, 0.120, NoteE6, 0.10, 0.20);   // a hint of the third, for warmth
    finish(chime, 0.002, 0.300);
    return chime;
}

// ---------------------------------------------------------------------------
// Little-endian file writing.

class ByteWriter
{
public:
    void u8(unsigned value) { bytes.push_back(static_cast<char>(value & 0xff)); }
    void u16le(unsigned value) { u8(value); u8(value >> 8); }
    void u32le(std::uint32_t value) { u16le(value & 0xffff); u16le(value >> 16); }
    void u32be(std::uint32_t value) { u8(value >> 24); u8(value >> 16); u8(value >> 8); u8(value); }
    void append(const std::string &value) { bytes += value; }

    std::string bytes;
};

bool writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "make-assets: cannot write " << path.string() << '\n';
        return false;
    }
    return true;
}

// The samples as 16-bit mono PCM WAVE, as they stand.
std::string pcmWave(const Signal &signal)
{
    const auto count = static_cast<std::uint32_t>(signal.samples.size());
    ByteWriter wave;
    wave.append("RIFF");
    wave.u32le(36 + 2 * count);
    wave.append("WAVE");
    wave.append("fmt ");
    wave.u32le(16);
    wave.u16le(1);   // PCM
    wave.u16le(1);   // mono
    wave.u32le(static_cast<std::uint32_t>(signal.rate));
    wave.u32le(static_cast<std::uint32_t>(signal.rate) * 2);
    wave.u16le(2);
    wave.u16le(16);
    wave.append("data");
    wave.u32le(2 * count);
    for (double sample : signal.samples) {
        const double scaled = sample * 32767.0;
        long value = static_cast<long>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
        value = std::clamp(value, -32767L, 32767L);
        wave.u16le(static_cast<unsigned>(value) & 0xffff);
    }
    return wave.bytes;
}

// A cue: normalised, then written.
std::string waveFile(Signal signal)
{
    normalise(signal);
    return pcmWave(signal);
}

// ---------------------------------------------------------------------------
// The sets that come with the program: keyboard sound packs in the shared
// format's version 2, one WAV file of every take in a row and a config.json
// naming each take's slice. Each take is matched to the cues' loudness.

constexpr int PackRate = 48000; // the mixer's: played as written, unconverted
constexpr int PackSamplesPerMs = PackRate / 1000;

// A type bar striking the platen, in a voice of its own: `tone` moves its
// resonances, `seed` its noise, so that no two takes are the same.
Signal typeBarStrike(std::uint64_t seed, double tone, double escapementAt)
{
    const int length = PackRate / 4;
    NoiseSource noise(seed);
    Signal strike(PackRate, length);

    Signal crack = noiseBurst(PackRate, length, noise, 0.0, 0.0002, 0.0014 + 0.0004 * (tone - 1.0));
    filter(crack, Biquad::Kind::HighPass, 1300.0 * tone);
    Signal body = crack;
    filter(crack, Biquad::Kind::BandPass, 3400.0 * tone, 0.9);
    filter(body, Biquad::Kind::BandPass, 1450.0 * tone, 1.4);
    mixInto(strike, crack, 1.0);
    mixInto(strike, body, 0.8);

    Signal platen = noiseBurst(PackRate, length, noise, 0.0, 0.0004, 0.007);
    filter(platen, Biquad::Kind::LowPass, 650.0 * tone);
    mixInto(strike, platen, 0.75);
    addPartial(strike, 0.0, 205.0 * tone, 0.10, 0.015);
    addPartial(strike, 0.0, 131.0 * tone, 0.06, 0.022);
    addPartial(strike, 0.0005, 1811.0 * tone, 0.050, 0.018);
    addPartial(strike, 0.0005, 3013.0 * tone, 0.038, 0.014);
    addPartial(strike, 0.0005, 4580.0 * tone, 0.030, 0.009);

    Signal escapement = noiseBurst(PackRate, length, noise, escapementAt, 0.0002, 0.0009);
    filter(escapement, Biquad::Kind::BandPass, 5000.0 * tone, 1.6);
    mixInto(strike, escapement, 0.5);
    addPartial(strike, escapementAt + 0.0002, 3391.0 * tone, 0.018, 0.011);

    saturate(strike, 1.6);
    finish(strike, 0.0004, 0.030);
    return strike;
}

// The space bar: no type bar, only the carriage stepping on, deep and wooden.
Signal typewriterSpace(std::uint64_t seed)
{
    const int length = PackRate / 4;
    NoiseSource noise(seed);
    Signal space(PackRate, length);
    Signal thud = noiseBurst(PackRate, length, noise, 0.0, 0.0006, 0.010);
    filter(thud, Biquad::Kind::LowPass, 420.0);
    mixInto(space, thud, 1.0);
    addPartial(space, 0.0, 118.0, 0.14, 0.030);
    addPartial(space, 0.0, 176.0, 0.08, 0.022);
    Signal step = noiseBurst(PackRate, length, noise, 0.021, 0.0002, 0.0012);
    filter(step, Biquad::Kind::BandPass, 2600.0, 1.2);
    mixInto(space, step, 0.45);
    addPartial(space, 0.0212, 1630.0, 0.025, 0.012);
    saturate(space, 1.4);
    finish(space, 0.0006, 0.040);
    return space;
}

// The carriage return: the ratchet runs the carriage back, it knocks home,
// and the bell rings.
Signal carriageReturn()
{
    const int length = PackRate * 11 / 10;
    NoiseSource noise(0x63722d6c);
    Signal result(PackRate, length);
    double at = 0.0;
    for (int click = 0; click < 16; ++click) {
        Signal tooth = noiseBurst(PackRate, length, noise, at, 0.0002, 0.0011);
        filter(tooth, Biquad::Kind::BandPass, 3100.0 + 90.0 * click, 1.5);
        mixInto(result, tooth, 0.35 + 0.02 * click);
        at += 0.017 - 0.0004 * click;
    }
    Signal slide = noiseBurst(PackRate, length, noise, 0.0, 0.05, 0.16);
    filter(slide, Biquad::Kind::BandPass, 900.0, 0.8);
    mixInto(result, slide, 0.25);
    const double home = at + 0.01;
    Signal knock = noiseBurst(PackRate, length, noise, home, 0.0005, 0.012);
    filter(knock, Biquad::Kind::LowPass, 600.0);
    mixInto(result, knock, 1.1);
    addPartial(result, home, 142.0, 0.12, 0.03);
    const double bell = home + 0.004;
    const double f = 1975.0;
    addPartial(result, bell, f, 0.30, 0.30);
    addPartial(result, bell, f * 1.0023, 0.26, 0.27);
    addPartial(result, bell, f * 2.305, 0.20, 0.13);
    addPartial(result, bell, f * 4.12, 0.08, 0.05);
    finish(result, 0.0005, 0.150);
    return result;
}

// The backspace key: the carriage pulled back one step, a dry double clack.
Signal typewriterBackspace(std::uint64_t seed)
{
    const int length = PackRate / 5;
    NoiseSource noise(seed);
    Signal result(PackRate, length);
    Signal pull = noiseBurst(PackRate, length, noise, 0.0, 0.0003, 0.004);
    filter(pull, Biquad::Kind::BandPass, 850.0, 1.1);
    mixInto(result, pull, 1.0);
    addPartial(result, 0.0, 262.0, 0.08, 0.012);
    Signal pawl = noiseBurst(PackRate, length, noise, 0.014, 0.0002, 0.0015);
    filter(pawl, Biquad::Kind::BandPass, 2200.0, 1.3);
    mixInto(result, pawl, 0.8);
    addPartial(result, 0.0142, 1240.0, 0.04, 0.010);
    saturate(result, 1.5);
    finish(result, 0.0004, 0.030);
    return result;
}

// A soft keyboard: a damped key meeting its felt-lined bottom, a muted thock
// with a faint release.
Signal softKey(std::uint64_t seed, double tone, double releaseAt)
{
    const int length = PackRate / 6;
    NoiseSource noise(seed);
    Signal key(PackRate, length);
    Signal bottom = noiseBurst(PackRate, length, noise, 0.0, 0.0009, 0.006);
    filter(bottom, Biquad::Kind::LowPass, 1100.0 * tone);
    mixInto(key, bottom, 1.0);
    addSoftPartial(key, 0.0, 310.0 * tone, 0.10, 0.0012, 0.016);
    addSoftPartial(key, 0.0, 520.0 * tone, 0.04, 0.0010, 0.010);
    Signal release = noiseBurst(PackRate, length, noise, releaseAt, 0.0006, 0.003);
    filter(release, Biquad::Kind::BandPass, 1800.0 * tone, 1.0);
    mixInto(key, release, 0.12);
    finish(key, 0.0008, 0.030);
    return key;
}

// Its space bar: deeper, with the stabiliser's small rattle.
Signal softSpace(std::uint64_t seed)
{
    Signal space = softKey(seed, 0.68, 0.085);
    NoiseSource noise(seed ^ 0x7261);
    Signal rattle = noiseBurst(PackRate, int(space.samples.size()), noise, 0.005, 0.0003, 0.0015);
    filter(rattle, Biquad::Kind::BandPass, 2400.0, 1.4);
    mixInto(space, rattle, 0.10);
    finish(space, 0.0008, 0.030);
    return space;
}

struct PackSound
{
    const char *key; // KeyboardEvent.code
    std::vector<Signal> takes;
};

struct PackDefinition
{
    const char *folder;
    const char *name;
    bool randomPitch;
    std::vector<PackSound> sounds;
    std::vector<std::pair<const char *, const char *>> sameAs; // a key playing another's slices
};

// Each take as loud as the key cue, padded to whole milliseconds, with
// 20 ms of silence between takes.
std::vector<std::pair<std::string, std::string>> packFiles(const PackDefinition &pack)
{
    Signal keyCue = keyStrike();
    normalise(keyCue);
    const double keyCueLoudness = loudestRms(keyCue);
    std::vector<double> all;
    std::map<std::string, std::string> timings;
    for (const PackSound &sound : pack.sounds) {
        std::string list;
        for (Signal take : sound.takes) {
            // As loud as the key cue, which its peak holds below the target: a
            // take whose peak holds it lower still is rounded off until it fits.
            for (int round = 0; round < 6 && loudestRms(take) * PeakCeiling / peakOf(take) < keyCueLoudness; ++round)
                saturate(take, 1.5);
            scale(take, std::min(keyCueLoudness / loudestRms(take), PeakCeiling / peakOf(take)));
            const std::size_t start = all.size();
            all.insert(all.end(), take.samples.begin(), take.samples.end());
            all.resize((all.size() + PackSamplesPerMs - 1) / PackSamplesPerMs * PackSamplesPerMs);
            const std::size_t end = all.size();
            all.resize(all.size() + 20 * PackSamplesPerMs, 0.0);
            list += (list.empty() ? "[" : ", [") + std::to_string(start / PackSamplesPerMs) + ", "
                    + std::to_string(end / PackSamplesPerMs) + "]";
        }
        timings[sound.key] = list;
    }
    for (const auto &[key, other] : pack.sameAs)
        timings[key] = timings[other];
    const std::string audio = std::string(pack.folder) + ".wav";
    std::string config = "{\n  \"config_version\": \"2\",\n  \"name\": \"" + std::string(pack.name)
                         + "\",\n  \"author\": \"Clattern\",\n  \"definition_method\": \"single\",\n"
                           "  \"audio_file\": \"" + audio + "\",\n  \"options\": {\"recommended_volume\": 1, "
                           "\"random_pitch\": "
                           + (pack.randomPitch ? "true" : "false") + "},\n  \"definitions\": {\n";
    std::size_t written = 0;
    for (const auto &[key, list] : timings)
        config += "    \"" + key + "\": {\"timing\": [" + list + "]}" + (++written < timings.size() ? ",\n" : "\n");
    config += "  }\n}\n";
    Signal whole(PackRate, int(all.size()));
    whole.samples = all;
    const std::string folder = std::string("sounds/") + pack.folder + "/";
    return {{folder + "config.json", config}, {folder + audio, pcmWave(whole)}};
}

std::vector<PackDefinition> builtInPacks()
{
    // A typewriter's takes vary enough; the soft keys vary in pitch as well.
    PackDefinition typewriter{"typewriter", "タイプライター", false, {}, {{"Delete", "Backspace"}}};
    PackSound strike{"KeyA", {}};
    const double tones[] = {1.0, 0.96, 1.04, 0.98, 1.02};
    for (int i = 0; i < 5; ++i)
        strike.takes.push_back(typeBarStrike(0x7479706500 + std::uint64_t(i), tones[i], 0.034 + 0.002 * i));
    typewriter.sounds.push_back(std::move(strike));
    typewriter.sounds.push_back({"Space", {typewriterSpace(0x737061), typewriterSpace(0x737062)}});
    typewriter.sounds.push_back({"Enter", {carriageReturn()}});
    typewriter.sounds.push_back({"Backspace", {typewriterBackspace(0x627331), typewriterBackspace(0x627332)}});

    PackDefinition soft{"soft", "静かなキーボード", true, {}, {{"Delete", "Backspace"}, {"NumpadEnter", "Enter"}}};
    PackSound key{"KeyA", {}};
    for (int i = 0; i < 5; ++i)
        key.takes.push_back(softKey(0x736f667400 + std::uint64_t(i), tones[i], 0.070 + 0.004 * i));
    soft.sounds.push_back(std::move(key));
    soft.sounds.push_back({"Space", {softSpace(0x7331), softSpace(0x7332)}});
    soft.sounds.push_back({"Enter", {softKey(0x656e31, 0.82, 0.09), softKey(0x656e32, 0.80, 0.095)}});
    soft.sounds.push_back({"Backspace", {softKey(0x627331, 1.18, 0.07), softKey(0x627332, 1.22, 0.072)}});
    return {typewriter, soft};
}

// ---------------------------------------------------------------------------
// The icon: a round typewriter key with a "C" on its face and two sound waves
// leaving it. The scene is described once in unit coordinates (y down) and
// sampled at any size.

struct Colour
{
    double r, g, b, a;   // straight (not premultiplied), 0..1
};

Colour hex(std::uint32_t rgb, double alpha = 1.0)
{
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

Colour mix(Colour from, Colour to, double amount)
{
    amount = std::clamp(amount, 0.0, 1.0);
    return {from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
            from.b + (to.b - from.b) * amount, from.a + (to.a - from.a) * amount};
}

// Paint at one point: each layer either covers the point or not; anti-aliasing
// comes from averaging many points per pixel.
class PointPainter
{
public:
    void paint(Colour c)
    {
        const double keep = 1.0 - c.a;
        r = c.r * c.a + r * keep;
        g = c.g * c.a + g * keep;
        b = c.b * c.a + b * keep;
        a = c.a + a * keep;
    }

    double r = 0, g = 0, b = 0, a = 0;   // premultiplied
};

double squareLength(double x, double y) { return x * x + y * y; }

struct Arc
{
    double cx, cy;           // centre
    double radius, width;    // centre line and thickness of the band
    double dirX, dirY;       // unit direction to the middle of the arc
    double halfSpanCos;      // cos of half the angle the arc covers
    double endAX, endAY, endBX, endBY;   // centre-line end points, for round caps

    static Arc make(double cx, double cy, double radius, double width, double middleTurns,
                    double halfSpanTurns)
    {
        Arc arc{cx, cy, radius, width, cosineOfTurns(middleTurns), sineOfTurns(middleTurns),
                cosineOfTurns(halfSpanTurns), 0, 0, 0, 0};
        arc.endAX = cx + radius * cosineOfTurns(middleTurns - halfSpanTurns);
        arc.endAY = cy + radius * sineOfTurns(middleTurns - halfSpanTurns);
        arc.endBX = cx + radius * cosineOfTurns(middleTurns + halfSpanTurns);
        arc.endBY = cy + radius * sineOfTurns(middleTurns + halfSpanTurns);
        return arc;
    }

    // Inside the band grown by `grow` on every side, round caps included.
    bool contains(double x, double y, double grow) const
    {
        const double half = width / 2 + grow;
        const double dx = x - cx, dy = y - cy;
        const double d2 = squareLength(dx, dy);
        const double inner = radius - half, outer = radius + half;
        if (d2 >= inner * inner && d2 <= outer * outer) {
            const double along = dx * dirX + dy * dirY;
            if (along > 0 && along * along >= halfSpanCos * halfSpanCos * d2)
                return true;
        }
        return squareLength(x - endAX, y - endAY) <= half * half
            || squareLength(x - endBX, y - endBY) <= half * half;
    }
};

class IconScene
{
public:
    IconScene()
        : waves{Arc::make(KeyX, KeyY, 0.425, 0.075, -0.125, 0.068),
                Arc::make(KeyX, KeyY, 0.553, 0.075, -0.125, 0.068)}
    {
    }

    Colour at(double x, double y) const
    {
        PointPainter p;
        const double top = squareLength(x - KeyX, y - KeyY);
        const double skirt = squareLength(x - KeyX, y - KeyY - SkirtDrop);
        const double outlined = KeyRadius + Outline;

        if (top <= outlined * outlined || skirt <= outlined * outlined)
            p.paint(Ink);
        if (skirt <= KeyRadius * KeyRadius)
            p.paint(mix(hex(0x8a939c), hex(0x4c535b), (x - KeyX + KeyRadius) / (2 * KeyRadius)));
        if (top <= KeyRadius * KeyRadius) {
            // A chrome rim lit from the upper left.
            const double light = ((x - KeyX) + (y - KeyY)) / (2.0 * KeyRadius) + 0.5;
            p.paint(mix(hex(0xf7f9fb), hex(0x98a2ad), light));
        }
        if (top <= (FaceRadius + Outline * 0.6) * (FaceRadius + Outline * 0.6))
            p.paint(hex(0x3b4148));
        if (top <= FaceRadius * FaceRadius) {
            const double shade = (y - KeyY + FaceRadius) / (2.0 * FaceRadius);
            p.paint(mix(hex(0x20242a), hex(0x353b43), shade));
        }
        if (inLetter(x, y))
            p.paint(hex(0xf6efdc));
        if (inHighlight(x, y))
            p.paint(hex(0xffffff, 0.75));

        for (const Arc &wave : waves) {
            if (wave.contains(x, y, Outline))
                p.paint(Ink);
            if (wave.contains(x, y, 0.0)) {
                const double warm = (y - (KeyY - 0.6)) / 0.6;
                p.paint(mix(hex(0xffc23d), hex(0xff7a1a), warm));
            }
        }
        if (p.a <= 0.0)
            return {0, 0, 0, 0};
        return {p.r / p.a, p.g / p.a, p.b / p.a, p.a};
    }

private:
    // A bold "C": a ring open on the right, with round ends.
    bool inLetter(double x, double y) const
    {
        const double dx = x - KeyX, dy = y - KeyY;
        const double d2 = squareLength(dx, dy);
        const double mid = (LetterOuter + LetterInner) / 2, half = (LetterOuter - LetterInner) / 2;
        const double openCos = 0.64;   // the opening spans about +-50 degrees
        const bool ring = d2 >= LetterInner * LetterInner && d2 <= LetterOuter * LetterOuter;
        if (ring && !(dx > 0 && dx * dx >= openCos * openCos * d2))
            return true;
        const double capX = KeyX + mid * openCos;
        const double capY = mid * 0.768;   // sin of the same angle
        return squareLength(x - capX, y - (KeyY - capY)) <= half * half
            || squareLength(x - capX, y - (KeyY + capY)) <= half * half;
    }

    // A glint on the rim, upper left.
    bool inHighlight(double x, double y) const
    {
        const double dx = x - KeyX, dy = y - KeyY;
        const double d2 = squareLength(dx, dy);
        const double r = (KeyRadius + FaceRadius) / 2 + 0.004, half = 0.014;
        if (d2 < (r - half) * (r - half) || d2 > (r + half) * (r + half))
            return false;
        const double along = -(dx + dy) * 0.70710678;   // towards the upper left
        return along > 0 && along * along >= 0.80 * d2;
    }

    static constexpr double KeyX = 0.365, KeyY = 0.61;
    static constexpr double KeyRadius = 0.29, SkirtDrop = 0.05, FaceRadius = 0.215;
    static constexpr double LetterOuter = 0.14, LetterInner = 0.068;
    static constexpr double Outline = 0.036;
    static inline const Colour Ink = hex(0x15181c);

    std::array<Arc, 2> waves;
};

struct Image
{
    int size;
    std::vector<Colour> pixels;   // straight alpha, row by row
};

Image render(const IconScene &scene, int size, int samplesPerSide)
{
    Image image{size, std::vector<Colour>(static_cast<std::size_t>(size) * size)};
    const double step = 1.0 / (size * samplesPerSide);
    const double count = samplesPerSide * samplesPerSide;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samplesPerSide; ++sy) {
                for (int sx = 0; sx < samplesPerSide; ++sx) {
                    const double x = (px * samplesPerSide + sx + 0.5) * step;
                    const double y = (py * samplesPerSide + sy + 0.5) * step;
                    const Colour c = scene.at(x, y);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            Colour &out = image.pixels[static_cast<std::size_t>(py) * size + px];
            out = a > 0 ? Colour{r / a, g / a, b / a, a / count} : Colour{0, 0, 0, 0};
        }
    }
    return image;
}

unsigned toByte(double value)
{
    return static_cast<unsigned>(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5);
}

// ---- PNG, written with stored (uncompressed) deflate blocks.

std::uint32_t crc32(const std::string &bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes)
        crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

std::uint32_t adler32(const std::string &bytes)
{
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void pngChunk(ByteWriter &png, const std::string &type, const std::string &data)
{
    png.u32be(static_cast<std::uint32_t>(data.size()));
    png.append(type + data);
    png.u32be(crc32(type + data));
}

std::string pngFile(const Image &image)
{
    std::string raw;
    for (int y = 0; y < image.size; ++y) {
        raw += '\0';   // filter type: none
        for (int x = 0; x < image.size; ++x) {
            const Colour &c = image.pixels[static_cast<std::size_t>(y) * image.size + x];
            const unsigned alpha = toByte(c.a);
            for (unsigned v : {alpha ? toByte(c.r) : 0u, alpha ? toByte(c.g) : 0u,
                               alpha ? toByte(c.b) : 0u, alpha})
                raw += static_cast<char>(v);
        }
    }

    ByteWriter zlib;
    zlib.u8(0x78);
    zlib.u8(0x01);
    for (std::size_t offset = 0; offset < raw.size();) {
        const std::size_t length = std::min<std::size_t>(65535, raw.size() - offset);
        zlib.u8(offset + length == raw.size() ? 1 : 0);   // BFINAL, BTYPE 00 (stored)
        zlib.u16le(static_cast<unsigned>(length));
        zlib.u16le(static_cast<unsigned>(~length) & 0xffff);
        zlib.append(raw.substr(offset, length));
        offset += length;
    }
    zlib.u32be(adler32(raw));

    ByteWriter header;
    header.u32be(static_cast<std::uint32_t>(image.size));
    header.u32be(static_cast<std::uint32_t>(image.size));
    header.u8(8);   // bits per channel
    header.u8(6);   // RGBA
    header.u8(0);
    header.u8(0);
    header.u8(0);

    ByteWriter png;
    png.append("\x89PNG\r\n\x1a\n");
    pngChunk(png, "IHDR", header.bytes);
    pngChunk(png, "IDAT", zlib.bytes);
    pngChunk(png, "IEND", "");
    return png.bytes;
}

// ---- XPM: a small palette chosen by k-means, transparency as "None".

struct Rgb
{
    double r, g, b;
};

double distance2(Rgb p, Rgb q)
{
    return (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
}

std::size_t nearest(const std::vector<Rgb> &palette, Rgb colour)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < palette.size(); ++i)
        if (distance2(palette[i], colour) < distance2(palette[best], colour))
            best = i;
    return best;
}

std::vector<Rgb> choosePalette(const std::vector<Rgb> &colours, std::size_t size)
{
    // Farthest-point seeding keeps small but distinct details (the letter, the
    // glint) from being averaged away; a few rounds of k-means then settle it.
    std::vector<Rgb> palette{colours.front()};
    while (palette.size() < size) {
        std::size_t farthest = 0;
        double farthestDistance = -1;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const double d = distance2(palette[nearest(palette, colours[i])], colours[i]);
            if (d > farthestDistance) {
                farthest = i;
                farthestDistance = d;
            }
        }
        if (farthestDistance <= 0)
            break;
        palette.push_back(colours[farthest]);
    }
    for (int round = 0; round < 20; ++round) {
        std::vector<Rgb> sums(palette.size(), Rgb{0, 0, 0});
        std::vector<int> counts(palette.size(), 0);
        for (const Rgb &c : colours) {
            const std::size_t k = nearest(palette, c);
            sums[k].r += c.r;
            sums[k].g += c.g;
            sums[k].b += c.b;
            ++counts[k];
        }
        for (std::size_t k = 0; k < palette.size(); ++k)
            if (counts[k] > 0)
                palette[k] = {sums[k].r / counts[k], sums[k].g / counts[k], sums[k].b / counts[k]};
    }
    return palette;
}

std::string xpmFile(const Image &image, const std::string &name)
{
    constexpr std::size_t MaxColours = 15;   // plus "None"
    std::vector<Rgb> opaque;
    for (const Colour &c : image.pixels)
        if (c.a >= 0.5)
            opaque.push_back({c.r, c.g, c.b});
    std::vector<Rgb> palette = choosePalette(opaque, MaxColours);

    // Round to bytes first and sort, so the listing does not depend on the seeding.
    struct Entry
    {
        unsigned r, g, b;
    };
    std::vector<Entry> entries;
    for (const Rgb &c : palette)
        entries.push_back({toByte(c.r), toByte(c.g), toByte(c.b)});
    auto luma = [](const Entry &e) { return 299 * e.r + 587 * e.g + 114 * e.b; };
    std::sort(entries.begin(), entries.end(), [&](const Entry &p, const Entry &q) {
        return luma(p) != luma(q) ? luma(p) < luma(q)
                                  : std::tie(p.r, p.g, p.b) < std::tie(q.r, q.g, q.b);
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Entry &p, const Entry &q) {
                                  return p.r == q.r && p.g == q.g && p.b == q.b;
                              }),
                  entries.end());
    palette.clear();
    for (const Entry &e : entries)
        palette.push_back({e.r / 255.0, e.g / 255.0, e.b / 255.0});

    const std::string symbols = "abcdefghijklmnop";
    std::string xpm = "/* XPM */\nstatic const char *";
    xpm += name;
    xpm += "[] = {\n";
    char header[64];
    std::snprintf(header, sizeof header, "\"%d %d %zu 1\",\n", image.size, image.size,
                  palette.size() + 1);
    xpm += header;
    xpm += "\"  c None\",\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "\"%c c #%02X%02X%02X\",\n", symbols[i], entries[i].r,
                      entries[i].g, entries[i].b);
        xpm += line;
    }
    for (int y = 0; y < image.size; ++y) {
        xpm += '"';
        for (int x = 0; x < image.size; ++x) {
            const Colour &c = image.pixels[static_cast<std::size_t>(y) * image.size + x];
            xpm += c.a >= 0.5 ? symbols[nearest(palette, {c.r, c.g, c.b})] : ' ';
        }
        xpm += y + 1 < image.size ? "\",\n" : "\"\n";
    }
    xpm += "};\n";
    return xpm;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::cerr << "usage: make-assets OUTDIR\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out / "sounds" / "typewriter", error);
    if (!error)
        std::filesystem::create_directories(out / "sounds" / "soft", error);
    if (error) {
        std::cerr << "make-assets: cannot create " << out.string() << ": " << error.message() << '\n';
        return 1;
    }

    const IconScene icon;
    std::vector<std::pair<std::string, std::string>> files = {
        {"CueKey.wav", waveFile(keyStrike())},
        {"CueMove.wav", waveFile(tick())},
        {"CueEnter.wav", waveFile(carriageBell())},
        {"CueErase.wav", waveFile(scratch())},
        {"CueOpen.wav", waveFile(risingChime())},
        {"CueClose.wav", waveFile(fallingChime())},
        {"CueSave.wav", waveFile(confirmation())},
        {"clattern.xpm", xpmFile(render(icon, 32, 16), "clattern")},
        {"clattern-256.png", pngFile(render(icon, 256, 4))},
    };
    for (const PackDefinition &pack : builtInPacks())
        for (auto &file : packFiles(pack))
            files.push_back(std::move(file));
    for (const auto &[name, bytes] : files)
        if (!writeFile(out / name, bytes))
            return 1;
    return 0;
}
