// A sound pack's audio file, for any bytes it may hold, through the whole load:
// the pack is read and decoded for the mixer, or refused with a reason; what
// is decoded is bounded and holds only finite samples.

#include "FuzzProperty.h"
#include "soundpacks/SoundPack.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>

namespace {

// One folder for the run: config.json names s.wav, which each input overwrites.
QString packFolder()
{
    static QTemporaryDir folder;
    static const bool written = [] {
        QFile config(folder.filePath(QStringLiteral("config.json")));
        return config.open(QIODevice::WriteOnly)
               && config.write(R"({"name":"f","key_define_type":"multi","defines":{"30":"s.wav","57":"s.wav"}})") > 0;
    }();
    Require(folder.isValid() && written, "the pack's folder is written");
    return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString folder = packFolder();
    {
        QFile audio(folder + QStringLiteral("/s.wav"));
        Require(audio.open(QIODevice::WriteOnly | QIODevice::Truncate), "the audio file opens");
        Require(audio.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size), "the audio file is written");
    }
    constexpr int SampleRate = 48000;
    SoundPack pack;
    PackError error;
    if (!LoadSoundPack(folder, SampleRate, pack, error)) {
        Require(!error.reason.isEmpty(), "a refusal says why");
        return 0;
    }
    Require(pack.bank != nullptr, "a pack read has its sounds");
    qint64 bytes = 0;
    for (const std::vector<SoundSamples> &takes : pack.bank->sounds) {
        for (const SoundSamples &take : takes) {
            Require(take.frames() > 0, "every take sounds");
            Require(!take.isStereo() || take.right.size() == take.left.size(), "both channels are as long");
            for (const std::vector<float> *channel : {&take.left, &take.right}) {
                bytes += qint64(channel->size() * sizeof(float));
                for (float sample : *channel)
                    Require(std::isfinite(sample), "samples are finite");
            }
        }
    }
    Require(bytes <= MaxDecodedBytes + (qint64(1) << 16), "the decoded sounds are bounded");
    return 0;
}
