#pragma once

#include <vector>

// One channel of samples at another rate, band-limited, for sounds converted
// once at load: the cue clips and a chosen set's sounds. Nothing when the
// conversion fails.
std::vector<float> ConvertRate(const std::vector<float> &samples, int fromRate, int toRate);
