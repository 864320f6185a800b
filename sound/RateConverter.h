#pragma once

#include <vector>

// One channel of samples at another rate, band-limited, for sounds converted
// once at load: the cue clips and a chosen set's sounds. Nothing when the
// conversion fails.
std::vector<float> ConvertRate(const std::vector<float> &samples, int fromRate, int toRate);

// Both channels of a stereo sound, in place, as ConvertRate converts each;
// with libsamplerate in one pass, which takes little more than one channel's
// time. Both empty when the conversion fails.
void ConvertStereoRate(std::vector<float> &left, std::vector<float> &right, int fromRate, int toRate);
