/*
 * Builds sound packs in temporary folders, loads them at 48 kHz and compares the decoded or
 * rendered samples with the ones written into the audio files. LoadSoundPack fills a pack with two
 * halves that belong together: the bank of samples, which is moved into the mixer, and the key
 * table, which goes to the player. The player turns a key into a sound, take, rate and gain, and
 * the mixer renders that choice into a buffer without a sound device. Other tests check the
 * key-code tables, the reasons given for refused packs and the loudness of the built-in sets.
 */
#include "PackFiles.h"
#include "sound/Mixer.h"
#include "sound/RateConverter.h"
#include "sound/WaveClip.h"
#include "soundpacks/KeyCodes.h"
#include "soundpacks/PackPlayer.h"
#include "soundpacks/SoundPack.h"

#include <QTemporaryDir>
#include <QtTest>
#include <numbers>
#include <set>
#include <sndfile.h>

using namespace PackFiles;

namespace {

constexpr int Rate = 48000;
// 48 frames per millisecond, a whole number, so pack times in whole milliseconds fall exactly on
// frames at this rate.
constexpr int FramesPerMs = Rate / 1000;

QByteArray v2Config()
{
    return R"({"config_version": "2", "name": "playing", "author": "t", "audio_file": "a.wav",
        "definitions": {"KeyA": {"timing": [[0, 10]]}}})";
}

// A WAV file to be written for a test. The number picks the content, and the same number given to
// floatAt yields the sample to expect.
struct FileSpec
{
    QString name;
    int file;
    int frames;
    int channels;
};

} // namespace

// Lets the list travel through a QVariant, which is how Qt Test hands columns to QFETCH. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<FileSpec>)

// Packs made here, read, decoded and played through the mixer offline: what
// the test hears is what an output would be given.
class SoundPacksTest : public QObject
{
    Q_OBJECT

private slots:
    void keyCodesOfUsAndJisKeyboards_data();
    void keyCodesOfUsAndJisKeyboards();
    void packsPlayTheirSlices_data();
    void packsPlayTheirSlices();
    void takesNeverRepeatOneTwiceInARow();
    void samplesThatAreNotNumbersAreSilence();
    void compressedAudioPlaysItsKeys_data();
    void compressedAudioPlaysItsKeys();
    void convertedTakesStayWithTheirKeys();
    void randomPitchPlaysWithinSixPercent();
    void badPacksAreRefusedWithTheirReason_data();
    void badPacksAreRefusedWithTheirReason();
    void builtInSetsSoundAsLoudAsTheCues_data();
    void builtInSetsSoundAsLoudAsTheCues();

private:
    // Renders the next frames as interleaved left and right samples. The buffer starts at 99, far
    // outside full scale, so a frame the mixer failed to overwrite, even with silence, shows up as
    // a wrong value. Successive calls carry on where the last one stopped.
    static std::vector<float> renderStereo(Mixer &mixer, int frames)
    {
        std::vector<float> out(std::size_t(frames) * 2, 99.0f);
        mixer.render(out.data(), frames);
        return out;
    }
};

void SoundPacksTest::keyCodesOfUsAndJisKeyboards_data()
{
    QTest::addColumn<uint>("x11");
    QTest::addColumn<uint>("windows");
    // The number used as the pack key throughout: the other three columns are converted to it, and
    // it is converted back to the code name.
    QTest::addColumn<int>("ioHook");
    QTest::addColumn<QString>("code");
    // US keys: the main block, whose X keycode is the set-1 code + 8.
    QTest::newRow("Esc") << 9u << 0x01u << 1 << "Escape";
    QTest::newRow("1") << 10u << 0x02u << 2 << "Digit1";
    QTest::newRow("0") << 19u << 0x0Bu << 11 << "Digit0";
    QTest::newRow("-") << 20u << 0x0Cu << 12 << "Minus";
    QTest::newRow("=") << 21u << 0x0Du << 13 << "Equal";
    QTest::newRow("Backspace") << 22u << 0x0Eu << 14 << "Backspace";
    QTest::newRow("Tab") << 23u << 0x0Fu << 15 << "Tab";
    QTest::newRow("Q") << 24u << 0x10u << 16 << "KeyQ";
    QTest::newRow("P") << 33u << 0x19u << 25 << "KeyP";
    QTest::newRow("[") << 34u << 0x1Au << 26 << "BracketLeft";
    QTest::newRow("]") << 35u << 0x1Bu << 27 << "BracketRight";
    QTest::newRow("Enter") << 36u << 0x1Cu << 28 << "Enter";
    QTest::newRow("left Ctrl") << 37u << 0x1Du << 29 << "ControlLeft";
    QTest::newRow("A") << 38u << 0x1Eu << 30 << "KeyA";
    QTest::newRow("L") << 46u << 0x26u << 38 << "KeyL";
    QTest::newRow(";") << 47u << 0x27u << 39 << "Semicolon";
    QTest::newRow("'") << 48u << 0x28u << 40 << "Quote";
    QTest::newRow("` (半角/全角 on JIS)") << 49u << 0x29u << 41 << "Backquote";
    QTest::newRow("left Shift") << 50u << 0x2Au << 42 << "ShiftLeft";
    QTest::newRow("\\") << 51u << 0x2Bu << 43 << "Backslash";
    QTest::newRow("Z") << 52u << 0x2Cu << 44 << "KeyZ";
    QTest::newRow("M") << 58u << 0x32u << 50 << "KeyM";
    QTest::newRow(",") << 59u << 0x33u << 51 << "Comma";
    QTest::newRow(".") << 60u << 0x34u << 52 << "Period";
    QTest::newRow("/") << 61u << 0x35u << 53 << "Slash";
    QTest::newRow("right Shift") << 62u << 0x36u << 54 << "ShiftRight";
    QTest::newRow("keypad *") << 63u << 0x37u << 55 << "NumpadMultiply";
    QTest::newRow("left Alt") << 64u << 0x38u << 56 << "AltLeft";
    QTest::newRow("Space") << 65u << 0x39u << 57 << "Space";
    QTest::newRow("Caps Lock") << 66u << 0x3Au << 58 << "CapsLock";
    QTest::newRow("F1") << 67u << 0x3Bu << 59 << "F1";
    QTest::newRow("F10") << 76u << 0x44u << 68 << "F10";
    QTest::newRow("keypad 7") << 79u << 0x47u << 71 << "Numpad7";
    QTest::newRow("keypad 0") << 90u << 0x52u << 82 << "Numpad0";
    QTest::newRow("keypad .") << 91u << 0x53u << 83 << "NumpadDecimal";
    QTest::newRow("F11") << 95u << 0x57u << 87 << "F11";
    QTest::newRow("F12") << 96u << 0x58u << 88 << "F12";
    // The 0xE0 keys: IOHook's 0x0E00 prefix, 0xE000 for the arrows.
    QTest::newRow("keypad Enter") << 104u << 0x11Cu << 3612 << "NumpadEnter";
    // Extended keys carry bit 0x100 in the Windows column. Right Ctrl is 0x11D there and 0x0E00 +
    // 0x1D = 3613 as a pack key, and its X keycode, 105, no longer follows the rule of adding 8.
    QTest::newRow("right Ctrl") << 105u << 0x11Du << 3613 << "ControlRight";
    QTest::newRow("keypad /") << 106u << 0x135u << 3637 << "NumpadDivide";
    QTest::newRow("right Alt") << 108u << 0x138u << 3640 << "AltRight";
    QTest::newRow("Home") << 110u << 0x147u << 3655 << "Home";
    // The arrows use the other prefix: 0xE000 + 0x48 = 57344 + 72 = 57416.
    QTest::newRow("↑") << 111u << 0x148u << 57416 << "ArrowUp";
    QTest::newRow("Page Up") << 112u << 0x149u << 3657 << "PageUp";
    QTest::newRow("←") << 113u << 0x14Bu << 57419 << "ArrowLeft";
    QTest::newRow("→") << 114u << 0x14Du << 57421 << "ArrowRight";
    QTest::newRow("End") << 115u << 0x14Fu << 3663 << "End";
    QTest::newRow("↓") << 116u << 0x150u << 57424 << "ArrowDown";
    QTest::newRow("Page Down") << 117u << 0x151u << 3665 << "PageDown";
    QTest::newRow("Insert") << 118u << 0x152u << 3666 << "Insert";
    QTest::newRow("Delete") << 119u << 0x153u << 3667 << "Delete";
    QTest::newRow("left Windows") << 133u << 0x15Bu << 3675 << "MetaLeft";
    QTest::newRow("Menu") << 135u << 0x15Du << 3677 << "ContextMenu";
    // JIS keys: their set-1 codes, which version 1 has no agreed numbers for.
    QTest::newRow("ろ") << 97u << 0x73u << 0x73 << "IntlRo";
    // X keycodes must be looked up for these keys: this one is 102, while its set-1 code plus 8
    // would be 131.
    QTest::newRow("無変換") << 102u << 0x7Bu << 0x7B << "NonConvert";
    QTest::newRow("変換") << 100u << 0x79u << 0x79 << "Convert";
    QTest::newRow("カタカナ/ひらがな") << 101u << 0x70u << 0x70 << "KanaMode";
    QTest::newRow("￥") << 132u << 0x7Du << 0x7D << "IntlYen";
}

void SoundPacksTest::keyCodesOfUsAndJisKeyboards()
{
    QFETCH(uint, x11);
    // When this value has the extended bit, the last check rewrites it with the 0xE0 prefix, so
    // that 0x11C becomes 0xE01C, and expects the same pack key.
    QFETCH(uint, windows);
    QFETCH(int, ioHook);
    QFETCH(QString, code);
    QCOMPARE(PackKeyForX11Keycode(x11), ioHook);
    QCOMPARE(PackKeyForWindowsScanCode(windows), ioHook);
    // A number already in the common form must come through unchanged.
    QCOMPARE(PackKeyForIoHook(ioHook), ioHook);
    QCOMPARE(PackKeyForCodeName(code), ioHook);
    QCOMPARE(CodeNameForPackKey(ioHook), code);
    // The extended bit as Windows' own 0xE0 prefix, too.
    if (windows > 0xFF)
        QCOMPARE(PackKeyForWindowsScanCode(0xE000 | (windows & 0xFF)), ioHook);
}

// Each row: a pack, the key pressed, and the slice of which test file it must play.
void SoundPacksTest::packsPlayTheirSlices_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QList<FileSpec>>("files");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("startFrame");
    QTest::addColumn<int>("frames");
    QTest::addColumn<float>("volume");
    QTest::addColumn<float>("gain");

    const QList<FileSpec> one{{"sound.wav", 1, 48000, 1}};
    // Version 1 gives a start and a length in milliseconds: [100, 20] is 960 frames from frame
    // 4800. Key 28 is listed with null, so that a key without a sound can be told from one that
    // isn't listed.
    const QByteArray v1Single = R"({"id": "t", "name": "one file", "key_define_type": "single",
        "includes_numpad": false, "sound": "sound.wav",
        "defines": {"30": [100, 20], "57": [300, 45], "57416": [500, 10], "28": null}})";
    QTest::newRow("v1 single: A") << v1Single << one << 30 << 1 << 100 * FramesPerMs << 20 * FramesPerMs << 1.0f << 1.0f;
    QTest::newRow("v1 single: Space") << v1Single << one << 57 << 1 << 300 * FramesPerMs << 45 * FramesPerMs << 1.0f << 1.0f;
    QTest::newRow("v1 single: ↑") << v1Single << one << 57416 << 1 << 500 * FramesPerMs << 10 * FramesPerMs << 1.0f << 1.0f;
    // Key 14 isn't in the pack, so it falls back to the sound of A, key 30.
    QTest::newRow("v1 single: undefined key plays A") << v1Single << one << 14 << 1 << 100 * FramesPerMs << 20 * FramesPerMs << 1.0f << 1.0f;
    QTest::newRow("v1 single: key without sound plays A") << v1Single << one << 28 << 1 << 100 * FramesPerMs << 20 * FramesPerMs << 1.0f << 1.0f;

    // The capitals of the third name differ from those in the configuration below, so on a
    // case-sensitive file system the loader has to find the file by ignoring case.
    const QList<FileSpec> three{{"a.wav", 2, 960, 1}, {"enter.wav", 3, 2400, 1}, {"Nav/Up.WAV", 4, 480, 1}};
    // 61000 is 0xEE48, another numbering of the up arrow. It must end up under 57416, the key the
    // last of these rows presses.
    const QByteArray v1Multi = R"({"name": "files", "key_define_type": "multi",
        "defines": {"30": "a.wav", "28": "enter.wav", "61000": "nav/up.wav"}})";
    QTest::newRow("v1 multi: A") << v1Multi << three << 30 << 2 << 0 << 960 << 1.0f << 1.0f;
    QTest::newRow("v1 multi: Enter") << v1Multi << three << 28 << 3 << 0 << 2400 << 1.0f << 1.0f;
    QTest::newRow("v1 multi: ↑ in the Windows numbering, other capitals")
        << v1Multi << three << 57416 << 4 << 0 << 480 << 1.0f << 1.0f;

    // Version 2 gives a start and an end, so [10, 30] lasts 20 ms and [40, 41.5] lasts 1.5 ms, or
    // 72 frames. The mouse button has an entry as well, and its presence must not stop the keys
    // from loading.
    const QByteArray v2 = R"({"config_version": "2", "name": "v2", "author": "t", "definition_method": "single",
        "audio_file": "sound.wav", "definitions": {"KeyA": {"timing": [[10, 30]]}, "IntlYen": {"timing": [[40, 41.5]]},
        "MouseLeft": {"timing": [[0, 5]]}}, "options": {"recommended_volume": 0.5}})";
    QTest::newRow("v2: A, recommended volume") << v2 << one << 30 << 1 << 10 * FramesPerMs << 20 * FramesPerMs << 1.0f << 0.5f;
    // The two volumes multiply: samples are heard at 0.5 * 0.5 = 0.25 of their recorded level.
    QTest::newRow("v2: ￥, recommended volume under the user's")
        << v2 << one << 0x7D << 1 << 40 * FramesPerMs << 72 << 0.5f << 0.5f;
    QByteArray loud = v2;
    loud.replace("0.5}", "2}");
    // The pack asks for 2, which at a user volume of 0.8 would amplify by 1.6. The gain is cut to
    // 1.25, since 1.25 * 0.8 is exactly 1.
    QTest::newRow("v2: a loud pack is held at full scale") << loud << one << 30 << 1 << 10 * FramesPerMs << 20 * FramesPerMs << 0.8f << 1.25f;

    const QList<FileSpec> stereo{{"stereo.wav", 5, 4800, 2}};
    // Two other spellings are accepted here: the version as a number instead of a string, and
    // "defs" in place of "definitions".
    const QByteArray v2Stereo = R"({"config_version": 2, "name": "stereo", "author": "t",
        "audio_file": "stereo.wav", "defs": {"Space": {"timing": [[20, 60]]}}})";
    QTest::newRow("v2 stereo, defs") << v2Stereo << stereo << 57 << 5 << 20 * FramesPerMs << 40 * FramesPerMs << 1.0f << 1.0f;
}

// Writes the row's pack to disk, then follows one key press from the loader through the player and
// mixer to the rendered frames, comparing each with the recorded sample.
void SoundPacksTest::packsPlayTheirSlices()
{
    QFETCH(QByteArray, config);
    QFETCH(QList<FileSpec>, files);
    QFETCH(int, key);
    QFETCH(int, file);
    QFETCH(int, startFrame);
    QFETCH(int, frames);
    QFETCH(float, volume);
    QFETCH(float, gain);

    QTemporaryDir folder;
    QVERIFY(write(folder.filePath("config.json"), config));
    int channels = 1;
    // Remembers the channel count of the file the key should play, which decides below how the two
    // outputs are compared.
    for (const FileSpec &spec : files) {
        QVERIFY(write(folder.filePath(spec.name), testWave(spec.file, spec.frames, spec.channels)));
        if (spec.file == file)
            channels = spec.channels;
    }
    SoundPack pack;
    PackError error;
    QVERIFY2(LoadSoundPack(folder.path(), Rate, pack, error), qPrintable(error.message()));

    Mixer mixer(Rate);
    mixer.setVolume(volume);
    // Moves the samples out of the pack and leaves its key table in place. The sound numbers in
    // that table refer to this bank, so the player must get the keys from the same load.
    mixer.setBank(std::move(pack.bank));
    PackPlayer player;
    player.setKeys(pack.keys);
    // The player needs the user's volume as well as the key, because the gain it returns is
    // limited by the product of the two.
    const std::optional<PackPlay> play = player.choose(key, volume);
    QVERIFY(play);
    mixer.playSound(play->sound, play->take, play->rate, play->gain);
    // The 64 extra frames must be silent, which shows that the slice stops at its end instead of
    // running on into the file.
    const std::vector<float> heard = renderStereo(mixer, frames + 64);
    for (int f = 0; f < frames + 64; ++f) {
        for (int c = 0; c < 2; ++c) {
            // A mono recording is expected equally on both outputs, a stereo one with its channels
            // kept apart.
            const float recorded = f < frames ? floatAt(file, channels == 2 ? c : 0, startFrame + f) : 0.0f;
            const float expected = std::clamp(gain * recorded * volume, -1.0f, 1.0f);
            if (std::abs(heard[std::size_t(2 * f + c)] - expected) > 1e-6f)
                QFAIL(qPrintable(QStringLiteral("frame %1 channel %2: heard %3, expected %4")
                                     .arg(f).arg(c).arg(heard[std::size_t(2 * f + c)]).arg(expected)));
        }
    }
}

// Float data may hold NaN, infinities and values far beyond full scale;
// mixed, one would silence or deafen every sound playing with it.
void SoundPacksTest::samplesThatAreNotNumbersAreSilence()
{
    // Covers NaN, both infinities, a finite value near the top of the float range and one just
    // beyond full scale, with ordinary samples between them that must survive.
    const std::vector<float> recorded{0.25f, std::numeric_limits<float>::quiet_NaN(), -0.5f,
                                      std::numeric_limits<float>::infinity(), 0.75f, -std::numeric_limits<float>::infinity(),
                                      3e38f, -2.0f};
    QByteArray data;
    for (int repeat = 0; repeat < 100; ++repeat)
        for (float sample : recorded) {
            char b[4];
            // WAV data is little-endian, so the bytes are put in that order whatever the machine's
            // own is.
            qToLittleEndian(sample, b);
            data.append(b, 4);
        }
    QTemporaryDir folder;
    QVERIFY(write(folder.filePath("config.json"), R"({"name": "float", "key_define_type": "multi", "defines": {"30": "f.wav"}})"));
    for (int rate : {Rate, 44100}) { // as recorded, and through the rate conversion
        QVERIFY(write(folder.filePath("f.wav"), wave(rate, 1, 32, data, 3)));
        SoundPack pack;
        PackError error;
        QVERIFY2(LoadSoundPack(folder.path(), Rate, pack, error), qPrintable(error.message()));
        const std::vector<float> &decoded = pack.bank->sounds.at(0).at(0).left;
        // The limit is 1.5 rather than 1 because it also covers the converted pass, whose output
        // may go somewhat beyond full scale.
        for (float sample : decoded)
            QVERIFY(std::isfinite(sample) && std::abs(sample) <= 1.5f);
        // Sample for sample the comparison works only without conversion. The eight values become
        // 0.25, 0, -0.5, 0, 0.75, 0, 1 and -1: non-finite ones turn to silence and finite ones are
        // clamped.
        if (rate == Rate) {
            QCOMPARE(decoded.size(), std::size_t(data.size() / 4));
            for (std::size_t i = 0; i < recorded.size(); ++i)
                QCOMPARE(decoded[i], std::isfinite(recorded[i]) ? std::clamp(recorded[i], -1.0f, 1.0f) : 0.0f);
        }
    }
}

// Each format libsndfile reads for packs, written here by libsndfile itself.
// Each key's slice starts 20 ms before its tone: A's tone, then Space's an
// octave and a bit higher at half the level (the right channel a fifth above
// the left), in a file holding more keys before and between them, as packs do.
// Lossy codecs keep neither the samples nor their exact shape: each slice must
// come out whole, its tone must begin 20 ms in, and its middle hold its own
// tone at its own level.
void SoundPacksTest::compressedAudioPlaysItsKeys_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fileRate");
    QTest::addColumn<int>("channels");
    QTest::newRow("FLAC") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << "k.flac" << 48000 << 1;
    // The one row that joins a lossy codec, two channels and a rate change, so a mix-up of
    // channels in decoding or conversion shows here.
    QTest::newRow("Ogg Vorbis, 44.1 kHz stereo") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << "k.ogg" << 44100 << 2;
    QTest::newRow("Ogg Vorbis") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << "k.ogg" << 48000 << 1;
    // Opus works at a few fixed rates; 48 kHz is one of them and 44.1 kHz is not.
    QTest::newRow("Opus") << (SF_FORMAT_OGG | SF_FORMAT_OPUS) << "k.opus" << 48000 << 1;
    QTest::newRow("MP3, 44.1 kHz") << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) << "k.mp3" << 44100 << 1;
}

void SoundPacksTest::compressedAudioPlaysItsKeys()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(int, fileRate);
    QFETCH(int, channels);
    struct Key
    {
        int code;
        int toneMs; // where its tone starts in the file
        double hz;
        double level;
    };
    // A's slice runs from 1250 to 1550 ms with its tone from 1270, Space's from 1880 to 2180 ms
    // with its tone from 1900.
    const Key keys[] = {{30, 1270, 440, 0.5}, {57, 1900, 1000, 0.25}};
    // KeyMs is the length of the whole slice, lead included, so the tone itself lasts 280 ms.
    constexpr int LeadMs = 20, KeyMs = 300;

    QTemporaryDir folder;
    SF_INFO info{};
    info.samplerate = fileRate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(QFile::encodeName(folder.filePath(name)).constData(), SFM_WRITE, &info);
    QVERIFY2(file, sf_strerror(nullptr));
    const int fileFrames = 3 * fileRate;
    std::vector<float> samples(std::size_t(fileFrames) * std::size_t(channels));
    // Assigns samples rather than adding to them, so a later tone replaces whatever was there. The
    // right channel gets 1.5 times the frequency, which lets a swap of channels be noticed.
    const auto tone = [&](int fromMs, int ms, double hz, double level) {
        for (int f = fromMs * fileRate / 1000; f < (fromMs + ms) * fileRate / 1000; ++f)
            for (int c = 0; c < channels; ++c)
                samples[std::size_t(f * channels + c)] =
                    float(level * std::sin(2 * std::numbers::pi * hz * (1 + 0.5 * c) * f / fileRate));
    };
    for (int otherMs = 0; otherMs < 2500; otherMs += 150) // other keys' sounds
        tone(otherMs, 60, 300, 0.3);
    // Clears from 100 ms before the tone to 100 ms after the slice length, then writes the tone.
    // The other sounds must be laid down first, or they would overwrite it. The cleared spans,
    // 1170 to 1670 and 1800 to 2300 ms, don't touch, so the second key leaves the first one's tone
    // alone.
    for (const Key &key : keys) {
        // The time is turned into whole frames before it is multiplied by the channel count. The
        // other way round, the integer division could land between the left and right sample of
        // one frame.
        std::fill(samples.begin() + (key.toneMs - 100) * fileRate / 1000 * channels,
                  samples.begin() + (key.toneMs + KeyMs + 100) * fileRate / 1000 * channels, 0.0f);
        tone(key.toneMs, KeyMs - LeadMs, key.hz, key.level);
    }
    QCOMPARE(sf_writef_float(file, samples.data(), fileFrames), sf_count_t(fileFrames));
    // Closing writes out what the encoder still holds, so it has to come before the pack is
    // loaded.
    QCOMPARE(sf_close(file), 0);
    // Both keys share %4 as their length, and each start is moved 20 ms ahead of its tone.
    QVERIFY(write(folder.filePath("config.json"), QStringLiteral(R"({"name": "codec", "key_define_type": "single",
        "sound": "%1", "defines": {"30": [%2, %4], "57": [%3, %4]}})")
                                                      .arg(name).arg(keys[0].toneMs - LeadMs).arg(keys[1].toneMs - LeadMs).arg(KeyMs)
                                                      .toUtf8()));

    SoundPack pack;
    PackError error;
    QVERIFY2(LoadSoundPack(folder.path(), Rate, pack, error), qPrintable(error.message()));
    for (const Key &key : keys) {
        const int sound = pack.keys.soundFor(key.code);
        QVERIFY(sound >= 0);
        const auto &take = pack.bank->sounds.at(std::size_t(sound)).at(0);
        // Converted from 44.1 kHz, a slice may gain a frame in the rounding.
        QVERIFY2(std::abs(int(take.left.size()) - KeyMs * FramesPerMs) <= 1, qPrintable(QString::number(take.left.size())));
        // For a mono file the left channel is simply checked on both rounds.
        for (int c = 0; c < 2; ++c) {
            const std::vector<float> &heard = c == 0 || channels == 1 ? take.left : take.right;
            QCOMPARE(heard.size(), take.left.size());
            // Half the level lies above the codec's faint noise before the tone, yet a sine
            // reaches it in a twelfth of a cycle, about 0.2 ms at 440 Hz. If nothing gets that
            // loud, the search ends at the slice's end, some 300 ms in, and the check below fails.
            const auto begins = std::find_if(heard.begin(), heard.end(), [&](float x) { return std::abs(x) > key.level / 2; });
            const double beginsMs = double(begins - heard.begin()) / FramesPerMs;
            QVERIFY2(std::abs(beginsMs - LeadMs) < 2,
                     qPrintable(QStringLiteral("key %1 channel %2: its tone begins %3 ms in").arg(key.code).arg(c).arg(beginsMs)));
            // The middle 200 ms: its level, and its tone by the sign changes.
            const int from = 70 * FramesPerMs, to = 270 * FramesPerMs;
            double energy = 0;
            int crossings = 0;
            for (int i = from; i < to; ++i) {
                energy += double(heard[std::size_t(i)]) * heard[std::size_t(i)];
                crossings += i > from && (heard[std::size_t(i)] < 0) != (heard[std::size_t(i - 1)] < 0);
            }
            // The mean square of a sine is half its squared amplitude, so doubling it before the
            // root gives back the amplitude the tone was written with.
            const double level = std::sqrt(2 * energy / (to - from));
            // A sine changes sign twice per cycle, and the stretch is 0.2 s long: 176 changes give
            // 176 / 2 / 0.2 = 440 Hz.
            const double hz = crossings / 2.0 / 0.2;
            const double wantedHz = key.hz * (channels == 2 && c == 1 ? 1.5 : 1);
            QVERIFY2(std::abs(level - key.level) < 0.1 * key.level,
                     qPrintable(QStringLiteral("key %1 channel %2: level %3").arg(key.code).arg(c).arg(level)));
            // One sign change more or less moves the result by 2.5 Hz, well inside the 8.8 Hz that
            // 2 % allows at 440 Hz.
            QVERIFY2(std::abs(hz - wantedHz) < 0.02 * wantedHz,
                     qPrintable(QStringLiteral("key %1 channel %2: %3 Hz").arg(key.code).arg(c).arg(hz)));
        }
    }
}

// A 44.1 kHz stereo file with 30 keys, listed against the file's order: each
// key's take is its own slice converted to the mixer's rate (each channel as
// if alone), though the slices are read in the file's order and converted on
// other threads, both channels in one pass.
void SoundPacksTest::convertedTakesStayWithTheirKeys()
{
    // 50 ms at 44.1 kHz is 2205 frames exactly, so the slices meet on whole frames and the
    // expected samples can be cut out without rounding.
    constexpr int FileRate = 44100, Keys = 30, KeyMs = 50, KeyFrames = FileRate * KeyMs / 1000;
    // Collects the first 30 numbers that stand for themselves as pack keys, since a number that is
    // unknown or renamed would leave its slice without a key to look up.
    std::vector<int> codes;
    for (int code = 1; int(codes.size()) < Keys; ++code)
        if (PackKeyForIoHook(code) == code)
            codes.push_back(code);
    QString defines;
    // Counts down so that the last slice in the file is listed first. A loader that matched slices
    // to keys by reading order would hand them out reversed.
    for (int k = Keys - 1; k >= 0; --k)
        defines += QStringLiteral("%1\"%2\": [%3, %4]").arg(k == Keys - 1 ? "" : ", ").arg(codes[std::size_t(k)]).arg(k * KeyMs).arg(KeyMs);
    QTemporaryDir folder;
    QVERIFY(write(folder.filePath("config.json"),
                  QStringLiteral(R"({"name": "44.1", "key_define_type": "single", "sound": "s.wav", "defines": {%1}})").arg(defines).toUtf8()));
    // The file is 30 * 2205 = 66150 frames long, exactly the slices end to end, so the last one
    // finishes at the file's end.
    QVERIFY(write(folder.filePath("s.wav"), testWave(6, Keys * KeyFrames, 2, FileRate)));
    SoundPack pack;
    PackError error;
    QVERIFY2(LoadSoundPack(folder.path(), Rate, pack, error), qPrintable(error.message()));

    for (int k = 0; k < Keys; ++k) {
        const int sound = pack.keys.soundFor(codes[std::size_t(k)]);
        const SoundSamples &take = pack.bank->sounds.at(std::size_t(sound)).at(0);
        for (int c = 0; c < 2; ++c) {
            std::vector<float> slice;
            for (int f = 0; f < KeyFrames; ++f)
                slice.push_back(floatAt(6, c, k * KeyFrames + f));
            // Converts the one channel of the one slice alone, so samples leaking in from a
            // neighbouring slice or the other channel would make the take differ. 2205 frames
            // become about 2400.
            const std::vector<float> expected = ConvertRate(slice, FileRate, Rate);
            const std::vector<float> &got = c == 0 ? take.left : take.right;
            const QString where = QStringLiteral("key %1, channel %2").arg(k).arg(c);
            // Lengths may differ by two frames either way. Both sides add 2 because subtracting
            // from an unsigned size could wrap around.
            QVERIFY2(got.size() + 2 >= expected.size() && got.size() <= expected.size() + 2, qPrintable(where));
            for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
                if (std::abs(got[i] - expected[i]) > 1e-4f)
                    QFAIL(qPrintable(QStringLiteral("%1, frame %2: %3, converted alone %4").arg(where).arg(i).arg(got[i]).arg(expected[i])));
        }
    }
}

// Presses a key with three takes many times and checks that the choice changes on each press, that
// no take is left out, and that the samples played are those of the take named.
void SoundPacksTest::takesNeverRepeatOneTwiceInARow()
{
    QTemporaryDir folder;
    QVERIFY(write(folder.filePath("config.json"), R"({"config_version": "2", "name": "takes", "author": "t",
        "audio_file": "s.wav", "definitions": {"KeyA": {"timing": [[0, 10], [10, 20], [20, 30]]},
        "Space": {"timing": [[30, 40]]}}})"));
    QVERIFY(write(folder.filePath("s.wav"), testWave(7, 40 * FramesPerMs)));
    SoundPack pack;
    PackError error;
    QVERIFY2(LoadSoundPack(folder.path(), Rate, pack, error), qPrintable(error.message()));
    Mixer mixer(Rate);
    mixer.setBank(std::move(pack.bank));
    PackPlayer player(12345);
    player.setKeys(pack.keys);

    std::set<int> heardTakes;
    // No take has this number, so the first press can't count as a repeat.
    int last = -1;
    for (int press = 0; press < 60; ++press) {
        const std::optional<PackPlay> play = player.choose(30, 1.0f);
        QVERIFY(play);
        QVERIFY2(play->take != last, qPrintable(QStringLiteral("take %1 twice at press %2").arg(last).arg(press)));
        last = play->take;
        heardTakes.insert(play->take);
        // The take played is the slice it names.
        mixer.playSound(play->sound, play->take);
        // Renders exactly the 10 ms of a take, so it has ended before the next press and each
        // press is heard alone.
        const std::vector<float> heard = renderStereo(mixer, 10 * FramesPerMs);
        // The takes lie end to end in the file, so take 2 starts at 2 * 480 = frame 960.
        const int start = play->take * 10 * FramesPerMs;
        QCOMPARE(heard[0], floatAt(7, 0, start));
        // The buffer is interleaved, so index 600 is the left sample of frame 300, well inside the
        // take of 480.
        QCOMPARE(heard[2 * 300], floatAt(7, 0, start + 300));
    }
    QCOMPARE(heardTakes, (std::set<int>{0, 1, 2}));
    // One take: always that one.
    for (int press = 0; press < 3; ++press)
        QCOMPARE(player.choose(57, 1.0f)->take, 0);
}

void SoundPacksTest::randomPitchPlaysWithinSixPercent()
{
    QTemporaryDir folder;
    QVERIFY(write(folder.filePath("config.json"), R"({"config_version": "2", "name": "pitch", "author": "t",
        "audio_file": "s.wav", "definitions": {"KeyA": {"timing": [[0, 100]]}}, "options": {"random_pitch": true}})"));
    QVERIFY(write(folder.filePath("s.wav"), testWave(8, 100 * FramesPerMs)));
    SoundPack pack;
    PackError error;
    QVERIFY2(LoadSoundPack(folder.path(), Rate, pack, error), qPrintable(error.message()));
    Mixer mixer(Rate);
    mixer.setBank(std::move(pack.bank));
    // Pitch is varied by the playback rate the player picks, so the test checks both the number
    // itself and its effect on the length of what is heard.
    PackPlayer player(99);
    player.setKeys(pack.keys);

    std::set<float> rates;
    for (int press = 0; press < 20; ++press) {
        const PackPlay play = player.choose(30, 1.0f).value();
        QVERIFY2(play.rate >= 0.94f && play.rate <= 1.06f, qPrintable(QString::number(play.rate)));
        rates.insert(play.rate);
        mixer.playSound(play.sound, play.take, play.rate);
        // The samples end when 100 ms at that rate have been played.
        const std::vector<float> heard = renderStereo(mixer, 120 * FramesPerMs);
        // Finds the last frame that isn't silent. 100 ms at the slowest rate, 0.94, takes about
        // 5106 frames, which fits the 5760 rendered, so the end is in view and nothing runs on
        // into the next press.
        int lastSound = 0;
        for (int f = 0; f < 120 * FramesPerMs; ++f)
            if (heard[std::size_t(2 * f)] != 0.0f)
                lastSound = f;
        // A higher rate uses up the 4800 recorded frames sooner: at 1.06 they last about 4528.
        const double expected = 100.0 * FramesPerMs / play.rate;
        QVERIFY2(std::abs(lastSound - expected) <= 4, qPrintable(QStringLiteral("rate %1: ended at %2, expected %3")
                                                                  .arg(play.rate).arg(lastSound).arg(expected)));
    }
    // A rate that stayed fixed would pass the range check above, so the 20 presses must also give
    // more than 10 different ones.
    QVERIFY(rates.size() > 10);
}

// Each row: config.json, what lies beside it, and the file and reason the refusal must name.
void SoundPacksTest::badPacksAreRefusedWithTheirReason_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("audio"); // what a.wav is: good, empty, junk, 0 Hz, link out, long, none
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");

    // Puts both arguments into the JSON as they are, so a file name needs its own JSON escapes and
    // the timing may be deliberately broken.
    auto v2 = [](const QByteArray &file, const QByteArray &timing) {
        return R"({"config_version": "2", "name": "bad", "author": "t", "audio_file": ")" + file
               + R"(", "definitions": {"KeyA": {"timing": )" + timing + "}}}";
    };
    const QByteArray good = v2("a.wav", "[[0, 10]]");
    QTest::newRow("not JSON: a trailing comma") << QByteArray(R"({"name": "x", "defines": {"30": [0, 1],}})")
                                                << "good" << "config.json" << "JSON として読めません";
    QTest::newRow("not JSON: a comment") << QByteArray("// pack\n{\"name\": \"x\"}") << "good" << "config.json"
                                         << "JSON として読めません";
    QTest::newRow("not JSON: NaN") << v2("a.wav", "[[NaN, 10]]") << "good" << "config.json" << "JSON として読めません";
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "good" << "config.json" << "オブジェクトではありません";
    QTest::newRow("no name") << QByteArray(R"({"key_define_type": "single", "sound": "a.wav", "defines": {}})")
                             << "good" << "config.json" << "「name」がありません";
    QTest::newRow("v1 without defines") << QByteArray(R"({"name": "x", "key_define_type": "single", "sound": "a.wav"})")
                                        << "good" << "config.json" << "「defines」がありません";
    QTest::newRow("v2 without audio_file")
        << QByteArray(R"({"config_version": "2", "name": "x", "author": "t", "definitions": {"KeyA": {"timing": [[0, 1]]}}})")
        << "good" << "config.json" << "「audio_file」がありません";
    QTest::newRow("v2 without author") << QByteArray(R"({"config_version": "2", "name": "x", "definitions": {}})")
                                       << "good" << "config.json" << "「author」がありません";
    // The key is defined but has an empty list of times, which leaves the pack with nothing to
    // play.
    QTest::newRow("no key with sound") << v2("a.wav", "[]") << "good" << "config.json" << "音のあるキーがありません";
    QTest::newRow("../ out of the folder") << v2("../a.wav", "[[0, 10]]") << "good" << "../a.wav" << "外を指しています";
    // Escaped once for C++ and once for JSON, the path is sub\..\..\a.wav. Backslashes have to
    // count as separators on each platform, or this would pass as an odd file name.
    QTest::newRow("..\\ out of the folder") << v2("sub\\\\..\\\\..\\\\a.wav", "[[0, 10]]") << "good"
                                            << "sub\\..\\..\\a.wav" << "外を指しています";
    QTest::newRow("an absolute path") << v2("/etc/passwd", "[[0, 10]]") << "good" << "/etc/passwd" << "外を指しています";
    QTest::newRow("a drive letter") << v2("C:/a.wav", "[[0, 10]]") << "good" << "C:/a.wav" << "外を指しています";
#ifndef Q_OS_WIN // where QFile::link makes a shortcut, not a link
    QTest::newRow("a link leading out") << good << "link out" << "a.wav" << "外を指しています";
#endif
    QTest::newRow("a missing file") << good << "none" << "a.wav" << "ファイルがありません";
    QTest::newRow("an empty file") << good << "empty" << "a.wav" << "空のファイルです";
    QTest::newRow("a corrupt file") << good << "junk" << "a.wav" << "音声として読めません";
    QTest::newRow("0 Hz") << good << "0 Hz" << "a.wav" << "音声として読めません";
    QTest::newRow("a negative time") << v2("a.wav", "[[-5, 10]]") << "good" << "config.json" << "負です";
    QTest::newRow("a reversed time") << v2("a.wav", "[[20, 10]]") << "good" << "config.json" << "始まりより前です";
    // The end must lie after the start, so equal times get the same reason as reversed ones.
    QTest::newRow("an empty slice") << v2("a.wav", "[[20, 20]]") << "good" << "config.json" << "始まりより前です";
    // Correct JSON grammar, but the number doesn't fit a double, so it is refused while parsing
    // and never reaches the checks on times.
    QTest::newRow("not JSON: a number beyond doubles") << v2("a.wav", "[[0, 1e999]]") << "good" << "config.json" << "JSON として読めません";
    QTest::newRow("a time that is no number") << v2("a.wav", R"([[0, "10"]])") << "good" << "config.json" << "数ではありません";
    QTest::newRow("a time that is no pair") << v2("a.wav", "[[0, 10, 20]]") << "good" << "config.json" << "組ではありません";
    // The file has 4800 frames at 48 kHz, which is 100 ms. The slice starts inside it and ends 20
    // ms too late, and the fault is reported against the audio file, not the configuration.
    QTest::newRow("beyond the file's end") << v2("a.wav", "[[90, 120]]") << "good" << "a.wav" << "ファイルの長さ（100 ms）を超えます";
    QByteArray many = "[";
    // The number of times in the list, 10001, must appear in the reason.
    for (int i = 0; i < 10001; ++i)
        many += i ? ", [0, 1]" : "[0, 1]";
    QTest::newRow("absurdly many times") << v2("a.wav", many + "]") << "good" << "config.json" << "多すぎます（10001 個）";
    // Each take is the full 10 s: 40 * 480000 frames * 4 bytes are 76.8 million bytes, or 73.2
    // MiB. The file itself is small, so the bound has to be worked out from the decoded takes.
    QByteArray long40 = "[";
    for (int i = 0; i < 40; ++i)
        long40 += i ? ", [0, 10000]" : "[0, 10000]";
    QTest::newRow("beyond the decoded bound") << v2("a.wav", long40 + "]") << "long" << "config.json"
                                              << "73.2 MiB になり、上限の 64 MiB を超えます";
}

// Loads a broken pack while a good one is in the mixer, then checks the reason given, that no
// samples came back, and that the good pack can still be heard.
void SoundPacksTest::badPacksAreRefusedWithTheirReason()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, audio);
    QFETCH(QString, file);
    QFETCH(QString, reason);

    QTemporaryDir top;
    const QString folder = top.filePath("pack");
    QVERIFY(write(folder + "/config.json", config));
    const QString wav = folder + "/a.wav";
    // A readable file lies just outside the pack folder, so the rows that point there are refused
    // for leaving the folder and not because nothing is found.
    QVERIFY(write(top.filePath("a.wav"), testWave(1, 4800)));
    // The value "none" matches no branch, which leaves the pack without its audio file.
    if (audio == "good")
        QVERIFY(write(wav, testWave(1, 4800)));
    else if (audio == "empty")
        QVERIFY(write(wav, {}));
    else if (audio == "junk")
        QVERIFY(write(wav, QByteArray(2000, 'x')));
    else if (audio == "0 Hz")
        QVERIFY(write(wav, wave(0, 1, 16, QByteArray(2000, '\1'))));
    else if (audio == "link out")
        QVERIFY(QFile::link(top.filePath("a.wav"), wav));
    else if (audio == "long") // 10 s at 8 kHz: 40 takes of it at 48 kHz are 73 MiB
        QVERIFY(write(wav, wave(8000, 1, 8, QByteArray(80000, '\x80'))));

    // A pack played before the refusal plays on.
    Mixer mixer(Rate);
    QTemporaryDir goodFolder;
    QVERIFY(write(goodFolder.filePath("config.json"), v2Config()));
    QVERIFY(write(goodFolder.filePath("a.wav"), testWave(2, 4800)));
    SoundPack playing;
    PackError error;
    QVERIFY(LoadSoundPack(goodFolder.path(), Rate, playing, error));
    mixer.setBank(std::move(playing.bank));

    // The error object was already used for the successful load, so the values compared below must
    // have been set by the refusal.
    SoundPack pack;
    QVERIFY(!LoadSoundPack(folder, Rate, pack, error));
    QCOMPARE(error.file, file);
    QVERIFY2(error.reason.contains(reason), qPrintable(error.reason));
    // A refused pack must not hand back samples, even when the problem is found late.
    QVERIFY(!pack.bank);
    const QString message = error.message();
    QVERIFY2(message.contains(error.pack) && message.contains(file) && message.contains(reason), qPrintable(message));

    mixer.playSound(0, 0);
    // The first left sample comes from file 2, the pack loaded first. The refused packs use file 1
    // or other data.
    QCOMPARE(renderStereo(mixer, 1)[0], floatAt(2, 0, 0));
}

// RMS over the loudest 50 ms: the loudness the cues are matched on.
static double loudestRms(const std::vector<float> &samples)
{
    // 50 ms at the mixer's rate are 2400 samples.
    const std::size_t window = Rate / 20;
    double best = 0, energy = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Keeps a running sum over the window: the newest square is added and, once the window is
        // full, the one that falls out is subtracted, so each sample costs the same however long
        // the window is.
        energy += double(samples[i]) * samples[i];
        if (i >= window)
            energy -= double(samples[i - window]) * samples[i - window];
        best = std::max(best, energy);
    }
    // Divides by the full window even for a shorter sound, which therefore counts as if silence
    // followed it.
    return std::sqrt(best / window);
}

void SoundPacksTest::builtInSetsSoundAsLoudAsTheCues_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("keys"); // each with a sound of its own
    // How many takes the set has for A, the key that others fall back to.
    QTest::addColumn<int>("strikeTakes");
    QTest::newRow("typewriter") << "typewriter" << QStringList{"KeyA", "Space", "Enter", "Backspace"} << 5;
    QTest::newRow("soft") << "soft" << QStringList{"KeyA", "Space", "Enter", "Backspace"} << 5;
}

void SoundPacksTest::builtInSetsSoundAsLoudAsTheCues()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, keys);
    QFETCH(int, strikeTakes);
    SoundPack pack;
    PackError error;
    // Reads the sets from the source tree through a path the build defines, so the result doesn't
    // depend on the working directory.
    QVERIFY2(LoadSoundPack(QStringLiteral(CLATTERN_SOURCE_DIR "/assets/sounds/") + folder, Rate, pack, error),
             qPrintable(error.message()));
    QCOMPARE(pack.keys.takesOfSound[std::size_t(pack.keys.soundFor(PackKeyA))], strikeTakes);

    QFile cue(QStringLiteral(CLATTERN_SOURCE_DIR "/assets/CueKey.wav"));
    QVERIFY(cue.open(QIODevice::ReadOnly));
    const WaveClip clip = ReadWaveClip(cue.readAll()).value();
    std::vector<float> cueSamples;
    // The samples are 16-bit and two bytes apart. Dividing by 32768 puts them on the same scale of
    // -1 to 1 as the decoded takes, which the loudness ratio needs.
    for (int i = 0; i < clip.sampleCount(); ++i)
        cueSamples.push_back(qFromLittleEndian<qint16>(clip.samples.constData() + 2 * i) / 32768.0f);
    const double cueLoudness = loudestRms(cueSamples);

    for (const QString &key : keys) {
        const int sound = pack.keys.soundFor(PackKeyForCodeName(key));
        // A key missing from the set would quietly borrow A's sound and still pass the loudness
        // check, so the sound must be registered to this very key.
        QVERIFY2(pack.keys.keyOfSound[std::size_t(sound)] == PackKeyForCodeName(key), qPrintable(key));
        for (const SoundSamples &take : pack.bank->sounds[std::size_t(sound)]) {
            // The ratio in decibels: the limit of 1 dB either way allows a take between about 0.89
            // and 1.12 times the cue's loudness. The left channel stands for the take.
            const double db = 20 * std::log10(loudestRms(take.left) / cueLoudness);
            QVERIFY2(std::abs(db) <= 1.0, qPrintable(QStringLiteral("%1: %2 dB").arg(key).arg(db)));
        }
    }
}

// Decoding and mixing need no window system, so a plain core application is enough and the test
// can run without a display.
QTEST_GUILESS_MAIN(SoundPacksTest)
#include "tst_soundpacks.moc"
