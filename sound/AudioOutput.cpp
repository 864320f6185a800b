/*
 * Picks and opens the output that plays the mixer. A known name in CLATTERN_AUDIO is tried alone,
 * with no fallback; an unset or unknown one leads to the platform's own order at the end.
 */
#include "sound/AudioOutput.h"

#include "sound/FileOutput.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "sound/WasapiOutput.h"
#else
#include "sound/AlsaOutput.h"
#include "sound/PipeWireOutput.h"
#include "sound/PulseOutput.h"
#endif

namespace {

// An output that did not open is destroyed on return, so its destructor has to cope with a
// half-opened state, as AlsaOutput's does by checking its thread and its handle.
template<typename Output>
OpenedOutput tryOpen(Mixer &mixer)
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

OpenedOutput OpenAudioOutput(Mixer &mixer)
{
    const QByteArray chosen = qgetenv("CLATTERN_AUDIO");
#ifdef Q_OS_WIN
    if (chosen == "wasapi")
        return tryOpen<WasapiOutput>(mixer);
#else
    if (chosen == "pipewire")
        return tryOpen<PipeWireOutput>(mixer);
    if (chosen == "pulse")
        return tryOpen<PulseOutput>(mixer);
    if (chosen == "alsa")
        return tryOpen<AlsaOutput>(mixer);
#endif
    if (chosen == "wave" || chosen == "null") {
        // For tests: the real mix, paced as a device would take it, written to
        // CLATTERN_AUDIO_FILE or dropped.
        auto output = std::make_unique<FileOutput>(
            mixer, chosen == "wave" ? qEnvironmentVariable("CLATTERN_AUDIO_FILE") : QString());
        if (output->open() != AudioOutput::Opening::Opened)
            return {};
        return {std::move(output), false};
    }
    if (chosen == "none")
        return {};

#ifdef Q_OS_WIN
    return tryOpen<WasapiOutput>(mixer);
#else
    OpenedOutput opened = tryOpen<PipeWireOutput>(mixer);
    // Only a missing server leads on to the next kind. A refused stream ends the search, and
    // streamRefused reaches the caller.
    if (!opened.output && !opened.streamRefused)
        opened = tryOpen<PulseOutput>(mixer);
    if (!opened.output && !opened.streamRefused)
        opened = tryOpen<AlsaOutput>(mixer);
    return opened;
#endif
}
