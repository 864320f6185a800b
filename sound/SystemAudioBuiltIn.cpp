#include "sound/SystemAudio.h"

const SystemAudio &LoadSystemAudio()
{
    return *clattern_system_audio();
}
