#include "sound/SystemAudio.h"

#include "sound/RateConverter.h"
#include "sound/SystemOutputs.h"
#include "soundpacks/AudioFile.h"

extern "C" Q_DECL_EXPORT const SystemAudio *clattern_system_audio()
{
    static constexpr SystemAudio parts{OpenSystemOutput, ConvertRate, ConvertStereoRate, OpenAudioFile};
    return &parts;
}
