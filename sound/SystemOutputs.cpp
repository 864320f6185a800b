#include "sound/SystemOutputs.h"

#include <QtGlobal>

#include <cstring>

#ifdef Q_OS_WIN
#include "sound/WasapiOutput.h"
#else
#include "sound/AlsaOutput.h"
#include "sound/PipeWireOutput.h"
#include "sound/PulseOutput.h"
#endif

namespace {

template<typename Output>
OpenedOutput tryOpen(MixSource &mixer)
{
    auto output = std::make_unique<Output>(mixer);
    switch (output->open()) {
    case AudioOutput::Opening::Opened:
        return {std::move(output), false};
    case AudioOutput::Opening::StreamRefused:
        return {nullptr, true};
    case AudioOutput::Opening::NoServer:
        break;
    }
    return {};
}

} // namespace

OpenedOutput OpenSystemOutput(const char *name, MixSource &mixer)
{
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    return tryOpen<WasapiOutput>(mixer);
#else
    const auto named = [name](const char *output) { return name && std::strcmp(name, output) == 0; };
    if (named("pipewire"))
        return tryOpen<PipeWireOutput>(mixer);
    if (named("pulse"))
        return tryOpen<PulseOutput>(mixer);
    if (named("alsa"))
        return tryOpen<AlsaOutput>(mixer);
    OpenedOutput opened = tryOpen<PipeWireOutput>(mixer);
    if (!opened.output && !opened.streamRefused)
        opened = tryOpen<PulseOutput>(mixer);
    if (!opened.output && !opened.streamRefused)
        opened = tryOpen<AlsaOutput>(mixer);
    return opened;
#endif
}
