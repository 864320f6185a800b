#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

// Digital silence cut into a sound, found in a sink's monitor: what a listener
// hears as a click broken off.
namespace Bench {

// The monitor's rate, as every recorder here takes it.
inline constexpr size_t MonitorRate = 48000;

struct Gap
{
    size_t start = 0;
    size_t length = 0;
    bool delays = true; // what follows is the sound before it, later by `length`
};

// Runs of exact zeros of `shortest` samples to 50 ms cut into a sound: louder
// than `loudness` within 0.25 ms before and after the run.
inline std::vector<Gap> silencesCutIn(const std::vector<float> &samples, size_t shortest, float loudness)
{
    constexpr size_t Longest = MonitorRate / 20, Edge = MonitorRate / 4000;
    const auto loud = [&samples, loudness](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k)
            if (std::fabs(samples[k]) > loudness)
                return true;
        return false;
    };
    std::vector<Gap> gaps;
    for (size_t i = Edge; i < samples.size();) {
        if (samples[i] != 0.0f) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < samples.size() && samples[end] == 0.0f)
            ++end;
        if (end - i >= shortest && end - i <= Longest && end + Edge <= samples.size() && loud(i - Edge, i)
            && loud(end, end + Edge))
            gaps.push_back({i, end - i, true});
        i = end;
    }
    return gaps;
}

// Dropouts: 0.5 to 50 ms of exact zeros with a sound (above 0.01) right before
// and right after. A click fades out before it falls silent, and the silence
// between clicks is longer; a stream that runs dry cuts off. Runs that meet
// one of `recorderMisses` ((start, length): pieces the recorder lost and
// filled with zeros itself) are no sound's and do not count.
inline int dropoutsIn(const std::vector<float> &samples, const std::vector<std::pair<size_t, size_t>> &recorderMisses)
{
    int dropouts = 0;
    for (const Gap &gap : silencesCutIn(samples, MonitorRate / 2000, 0.01f)) {
        bool missed = false;
        for (const auto &[start, length] : recorderMisses)
            missed = missed || (start < gap.start + gap.length && start + length > gap.start);
        if (!missed)
            ++dropouts;
    }
    return dropouts;
}

} // namespace Bench
