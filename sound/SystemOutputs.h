#pragma once

#include "sound/AudioOutput.h"

// The output of the system's sound servers and cards that `name` names
// (pipewire, pulse or alsa; wasapi on Windows), or for any other name or none
// the first that opens of PipeWire, PulseAudio and ALSA (on Windows WASAPI).
// Nothing where it does not open.
OpenedOutput OpenSystemOutput(const char *name, MixSource &mixer);
