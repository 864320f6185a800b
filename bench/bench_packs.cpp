// A keyboard sound pack's side of a key, with no sound server in it:
// - what one key's play costs with a pack chosen and random pitch: choosing the
//   take and rate (PackPlayer) and starting it (CueClips::PlaySetSound), on
//   the null output, which renders meanwhile;
// - what rendering one 128-frame quantum costs with 64 stereo voices of a pack
//   sounding at random rates;
// - choosing a pack of 100 keys in one Ogg Vorbis file of about 5 MB, made
//   here: reading and decoding it on a worker until its bank is in the mixer,
//   while the event loop's thread stays free.
//
//     bench_packs

#include "BenchReport.h"
#include "sound/CueClips.h"
#include "sound/Mixer.h"
#include "sound/SoundDevice.h"
#include "soundpacks/KeyCodes.h"
#include "soundpacks/PackPlayer.h"
#include "soundpacks/SoundSetLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <sndfile.h>

#include <array>
#include <random>
#include <thread>

using namespace Bench;
using namespace std::chrono_literals;

namespace {

constexpr int Quantum = 128;
constexpr int Keys = 100;
constexpr double KeySeconds = 0.9;

// A pack of 100 keys, each 0.9 s of a decaying stereo noise burst, in one Ogg
// Vorbis file at 44.1 kHz (noise keeps the file large, as real recordings are).
bool makeOggPack(const QString &folder)
{
    const int rate = 44100;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    const QString audio = folder + QStringLiteral("/keys.ogg");
    SNDFILE *file = sf_open(QFile::encodeName(audio).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    double quality = 1.0;
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const int keyFrames = int(KeySeconds * rate);
    std::vector<float> frames(std::size_t(keyFrames) * 2);
    // 100 keys of the table, by their version 1 codes.
    std::vector<int> codes;
    for (int code = 1; code <= 0xFFFF && int(codes.size()) < Keys; ++code)
        if (PackKeyForIoHook(code) == code)
            codes.push_back(code);
    QString definitions;
    for (int key = 0; key < Keys; ++key) {
        for (int f = 0; f < keyFrames; ++f) {
            const float envelope = 0.5f * std::exp(-float(f) / (0.15f * rate));
            frames[std::size_t(2 * f)] = envelope * noise(random);
            frames[std::size_t(2 * f + 1)] = envelope * noise(random);
        }
        sf_writef_float(file, frames.data(), keyFrames);
        const int start = int(key * KeySeconds * 1000);
        definitions += QStringLiteral("%1\"%2\": [%3, %4]").arg(key ? QStringLiteral(", ") : QString()).arg(codes[std::size_t(key)]).arg(start).arg(int(KeySeconds * 1000) - 1);
    }
    sf_close(file);
    QFile config(folder + QStringLiteral("/config.json"));
    return config.open(QIODevice::WriteOnly)
           && config.write(QStringLiteral("{\"name\": \"bench\", \"key_define_type\": \"single\", \"sound\": \"keys.ogg\", "
                                          "\"defines\": {%1}}").arg(definitions).toUtf8()) > 0;
}

void measurePlayCost(SoundDevice &device, const PackKeys &keys)
{
    constexpr int Calls = 500;
    CueClips clips(device);
    PackPlayer player;
    player.setKeys(keys);
    std::mt19937 random(3);
    for (const int sounding : {0, 8, 64}) {
        Samples cost;
        for (int i = 0; i < Calls; ++i) {
            device.mixer().stopAll();
            for (int v = 0; v < sounding; ++v)
                clips.PlaySetSound(0, 0, 1.0f, 1.0f);
            std::this_thread::sleep_for(3ms);
            const int key = PackKeyForIoHook(1 + int(random() % 88));
            const auto before = Clock::now();
            if (const std::optional<PackPlay> play = player.choose(key, 0.8f))
                clips.PlaySetSound(play->sound, play->take, play->rate, play->gain);
            cost.add(microseconds(Clock::now() - before));
        }
        row(QStringLiteral("14"), QStringLiteral("a key's play with a pack and random pitch, %1 voices sounding").arg(sounding),
            medianAndP99(cost, QStringLiteral("us"), 2), QStringLiteral("<= 10 us median"), verdict(cost.median() <= 10.0));
    }
    device.mixer().stopAll();
}

void measureRender(std::unique_ptr<SoundBank> bank)
{
    constexpr int Renders = 3000;
    constexpr int RestartEvery = 100;
    Mixer mixer(AudioOutput::SampleRate); // no output pulls it: rendered here
    mixer.setBank(std::move(bank));
    std::array<float, 2 * Quantum> block{};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> pitch(0.94f, 1.06f);
    Samples cost;
    for (int i = 0; i < Renders; ++i) {
        if (i % RestartEvery == 0) {
            mixer.stopAll();
            for (int v = 0; v < 64; ++v)
                mixer.playSound(int(random() % Keys), 0, pitch(random), 0.9f);
            mixer.render(block.data(), Quantum);
        }
        const auto before = Clock::now();
        mixer.render(block.data(), Quantum);
        cost.add(microseconds(Clock::now() - before));
    }
    row(QStringLiteral("14"), QStringLiteral("render of one %1-frame quantum, 64 stereo voices at random rates").arg(Quantum),
        medianAndP99(cost, QStringLiteral("us"), 2), QStringLiteral("<= 5 us median"), verdict(cost.median() <= 5.0));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    if (!makeOggPack(folder.path())) {
        row(QStringLiteral("14"), QStringLiteral("making the Ogg pack"), QStringLiteral("failed"));
        return 1;
    }
    const double megabytes = QFileInfo(folder.filePath(QStringLiteral("keys.ogg"))).size() / 1e6;

    // Choosing it: from the load's start until the decoded bank is handed over
    // on the event loop's thread; the loop's longest wait meanwhile.
    Samples choosing, longestStall;
    std::shared_ptr<SoundPack> loaded;
    for (int round = 0; round < 5; ++round) {
        SoundSetLoader loader;
        QElapsedTimer timer;
        double stall = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.start();
        });
        QObject::connect(&loader, &SoundSetLoader::finished, [&](const SoundSetLoader::Result &result) {
            choosing.add(double(timer.nsecsElapsed()) / 1e6);
            loaded = result.pack;
            QCoreApplication::exit(result.pack ? 0 : 1);
        });
        timer.start();
        sinceTick.start();
        ticker.start();
        loader.load(QStringLiteral("user/bench"), folder.path(), AudioOutput::SampleRate);
        if (QCoreApplication::exec() != 0) {
            row(QStringLiteral("14"), QStringLiteral("choosing the Ogg pack"), QStringLiteral("refused"));
            return 1;
        }
        longestStall.add(stall);
    }
    qint64 decodedBytes = 0;
    for (const auto &sound : loaded->bank->sounds)
        for (const SoundSamples &take : sound)
            decodedBytes += qint64(take.left.size() + take.right.size()) * qint64(sizeof(float));
    row(QStringLiteral("14"), QStringLiteral("choosing a %1 MB Ogg Vorbis pack of %2 keys: decoded and handed to the mixer")
                                  .arg(fixed(megabytes, 1)).arg(Keys),
        medianAndP99(choosing, QStringLiteral("ms"), 0) + QStringLiteral("; %1 MiB decoded").arg(fixed(double(decodedBytes) / (1 << 20), 1)),
        QStringLiteral("<= 500 ms"), verdict(choosing.median() <= 500.0));
    row(QStringLiteral("14"), QStringLiteral("meanwhile, the event loop's longest wait between 1 ms timer ticks"),
        medianAndP99(longestStall, QStringLiteral("ms"), 1));

    SoundDevice device;
    if (!device.isOpen()) {
        row(QStringLiteral("14"), QStringLiteral("pack plays"), QStringLiteral("no sound device"));
        return 1;
    }
    pollFinely();
    device.mixer().setBank(std::make_unique<SoundBank>(*loaded->bank));
    measurePlayCost(device, loaded->keys);
    measureRender(std::move(loaded->bank));
    return 0;
}
