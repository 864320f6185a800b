#pragma once

#include "sound/AudioOutput.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class AudioFile;
class QIODevice;
class QString;

// What the program asks of the system's audio libraries: the sound servers'
// and the card's outputs, libsamplerate's rate conversion and libsndfile's
// decoding. On Linux these parts live in a module beside the program
// (clattern-audio.so, beside the tests and benchmarks too in the build),
// loaded the first time one is asked for: on the thread that opens the device
// once the window has painted, so that start-up does not wait for the fifteen
// libraries they bring. On Windows they are part of the program.
struct SystemAudio
{
    // As OpenSystemOutput (sound/SystemOutputs.h).
    OpenedOutput (*openOutput)(const char *name, MixSource &mixer);
    // As ConvertRate and ConvertStereoRate (sound/RateConverter.h).
    std::vector<float> (*convertRate)(const std::vector<float> &samples, int fromRate, int toRate);
    void (*convertStereoRate)(std::vector<float> &left, std::vector<float> &right, int fromRate, int toRate);
    // As OpenAudioFile (soundpacks/AudioFile.h).
    std::unique_ptr<AudioFile> (*openAudioFile)(QIODevice &device, QString &reason);
};

// The parts, loaded once, from any thread. Where the module cannot be loaded
// (said once on standard error), parts that do nothing: no output opens, no
// sound converts, and no pack's audio file reads, which says why.
const SystemAudio &LoadSystemAudio();

// The module's one entry point, and the parts themselves where there is no module.
extern "C" Q_DECL_EXPORT const SystemAudio *clattern_system_audio();
