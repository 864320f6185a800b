#include "sound/RateConverter.h"

#include <algorithm>
#include <samplerate.h>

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
