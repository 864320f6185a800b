#include "sound/AudioOutput.h"

#include "sound/FileOutput.h"
#include "sound/SystemAudio.h"

#include <QByteArray>
#include <QString>

OpenedOutput OpenAudioOutput(MixSource &mixer)
{
    const QByteArray chosen = qgetenv("CLATTERN_AUDIO");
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
    return LoadSystemAudio().openOutput(chosen.isEmpty() ? nullptr : chosen.constData(), mixer);
}
