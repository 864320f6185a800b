#include "sound/RateConverter.h"
#include "sound/SystemAudio.h"
#include "soundpacks/AudioFile.h"

// The parts a pack's load asks for, linked in rather than loaded from the
// program's module: libsndfile's decoding and libsamplerate's conversion.
const SystemAudio &LoadSystemAudio()
{
    static constexpr SystemAudio parts{
        [](const char *, MixSource &) { return OpenedOutput{}; }, ConvertRate, ConvertStereoRate, OpenAudioFile};
    return parts;
}
