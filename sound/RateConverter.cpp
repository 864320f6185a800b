#include "sound/RateConverter.h"

#include <algorithm>
#ifdef CLATTERN_OWN_RESAMPLER
#include <cmath>
#include <numbers>
#else
#include <samplerate.h>
#endif

#ifdef CLATTERN_OWN_RESAMPLER
// Where libsamplerate is not at hand (Debian has no MinGW build of it): a
// windowed-sinc converter, run once per clip at load. The kernel spans 16 zero
// crossings either side of the lower rate's band edge, under a Blackman window,
// read from a table so the seven clips take milliseconds, not a start-up's worth.
std::vector<float> ConvertRate(const std::vector<float> &samples, int fromRate, int toRate)
{
    if (fromRate == toRate || samples.empty())
        return samples;
    constexpr double pi = std::numbers::pi;
    constexpr int Crossings = 16;
    constexpr int Resolution = 256; // table points per zero crossing
    static const std::vector<float> kernel = [] {
        std::vector<float> table(Crossings * Resolution + 2);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const double x = double(i) / Resolution;
            const double sinc = i == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double blackman = x >= Crossings ? 0.0
                : 0.42 + 0.5 * std::cos(pi * x / Crossings) + 0.08 * std::cos(2 * pi * x / Crossings);
            table[i] = float(sinc * blackman);
        }
        return table;
    }();
    const double step = double(fromRate) / toRate; // input samples per output sample
    const double cutoff = 0.95 * std::min(1.0, 1.0 / step); // of the input's Nyquist frequency
    const double reach = Crossings / cutoff; // kernel half-width, in input samples
    const std::size_t count = std::size_t(double(samples.size()) / step);
    const auto last = std::ptrdiff_t(samples.size()) - 1;
    std::vector<float> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double at = double(n) * step;
        const auto first = std::max<std::ptrdiff_t>(0, std::ptrdiff_t(std::ceil(at - reach)));
        const auto end = std::min<std::ptrdiff_t>(last, std::ptrdiff_t(std::floor(at + reach)));
        double sum = 0;
        for (std::ptrdiff_t k = first; k <= end; ++k) {
            const double x = std::abs(double(k) - at) * cutoff * Resolution;
            const auto i = std::size_t(x);
            const double fraction = x - double(i);
            sum += samples[std::size_t(k)] * (kernel[i] + fraction * (kernel[i + 1] - kernel[i]));
        }
        out[n] = float(sum * cutoff);
    }
    return out;
}

void ConvertStereoRate(std::vector<float> &left, std::vector<float> &right, int fromRate, int toRate)
{
    left = ConvertRate(left, fromRate, toRate);
    right = ConvertRate(right, fromRate, toRate);
}
#else
// Once per clip at load, beside the device's opening. The fastest of the
// band-limited converters: the better ones took 36 to 128 ms for the seven clips.
std::vector<float> ConvertRate(const std::vector<float> &samples, int fromRate, int toRate)
{
    if (fromRate == toRate || samples.empty())
        return samples;
    const double ratio = double(toRate) / fromRate;
    std::vector<float> out(std::size_t(double(samples.size()) * ratio) + 1);
    SRC_DATA data{};
    data.data_in = samples.data();
    data.input_frames = long(samples.size());
    data.data_out = out.data();
    data.output_frames = long(out.size());
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0)
        return {};
    out.resize(std::size_t(data.output_frames_gen));
    return out;
}

void ConvertStereoRate(std::vector<float> &left, std::vector<float> &right, int fromRate, int toRate)
{
    const std::size_t frames = std::min(left.size(), right.size());
    if (fromRate == toRate || frames == 0)
        return;
    std::vector<float> in(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        in[2 * f] = left[f];
        in[2 * f + 1] = right[f];
    }
    const double ratio = double(toRate) / fromRate;
    std::vector<float> out(2 * (std::size_t(double(frames) * ratio) + 1));
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = long(frames);
    data.data_out = out.data();
    data.output_frames = long(out.size() / 2);
    data.src_ratio = ratio;
    const bool converted = src_simple(&data, SRC_SINC_FASTEST, 2) == 0;
    const std::size_t made = converted ? std::size_t(data.output_frames_gen) : 0;
    left.resize(made);
    right.resize(made);
    for (std::size_t f = 0; f < made; ++f) {
        left[f] = out[2 * f];
        right[f] = out[2 * f + 1];
    }
}
#endif
