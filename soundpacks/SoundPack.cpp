/*
 * Turns a sound pack's folder into samples at the mixer's rate and the tables that lead from a key
 * to its sound. Loading runs in stages: the config is read, every audio file is opened and every
 * take measured, the takes are decoded in file order while other threads convert their rate, and
 * the results are moved into a bank. Whatever goes wrong on the way is thrown as a refusal and
 * becomes an error at the public entry, which then leaves an empty pack. The index of a key in the
 * config is the index of its sound in all the tables.
 */
#include "soundpacks/SoundPack.h"

#include "sound/Mixer.h"
#include "sound/SystemAudio.h"
#include "soundpacks/AudioFile.h"
#include "soundpacks/KeyCodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <tuple>

// The result is an index into the bank's sounds and the per-sound tables, not a key number. A key
// the pack lacks gets the fallback, which loading sets to KeyA's sound where there is one.
int PackKeys::soundFor(int packKey) const
{
    for (std::size_t i = 0; i < keyOfSound.size(); ++i)
        if (keyOfSound[i] == packKey)
            return int(i);
    return fallbackSound;
}

namespace {

const QString ConfigName = QStringLiteral("config.json");
constexpr qint64 MaxConfigBytes = 4 << 20;

// Thrown by loadPack() and pathWithin() and caught in LoadSoundPack(), so that deeply nested steps
// need no error returns. It holds no pack name, which the error already has by then.
struct Refusal
{
    QString file;
    QString reason;
};

QString outside()
{
    return QStringLiteral("パックのフォルダーの外を指しています");
}

// The file's full path within the folder. Names written with other capitals
// than the file on disk are found all the same, as on the systems packs come from.
QString pathWithin(const QDir &folder, const QString &canonicalFolder, const QString &name)
{
    // Backslashes are turned before cleaning, so that "sounds\..\..\x.wav" collapses to "../x.wav"
    // and the test below sees it leave the folder.
    const QString cleaned = QDir::cleanPath(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // The colon covers Windows names with a drive, such as "C:x.wav", which do not count as
    // absolute there.
    if (QDir::isAbsolutePath(cleaned) || cleaned.startsWith(QLatin1Char('/')) || cleaned == QLatin1String("..")
        || cleaned.startsWith(QLatin1String("../")) || cleaned.contains(QLatin1Char(':')))
        throw Refusal{name, outside()};
    QFileInfo info(folder.filePath(cleaned));
    if (!info.exists()) {
        // Goes down one part at a time, as any folder on the way may differ in capitals too:
        // "Sounds/A.WAV" finds "sounds/a.wav". A part that exists as written is taken as it is;
        // one without any match stays unchanged, and the existence check below refuses it.
        QDir at = folder;
        const QStringList parts = cleaned.split(QLatin1Char('/'));
        for (const QString &part : parts) {
            QString found = part;
            if (!QFileInfo::exists(at.filePath(part))) {
                const QStringList entries = at.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
                for (const QString &entry : entries)
                    if (entry.compare(part, Qt::CaseInsensitive) == 0)
                        found = entry;
            }
            info.setFile(at.filePath(found));
            at.setPath(info.filePath());
        }
    }
    if (!info.exists() && !info.isSymLink())
        throw Refusal{name, QStringLiteral("ファイルがありません")};
    // Resolves symbolic links, which the checks on the written name cannot see through. It is
    // empty for a link whose target is gone.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        throw Refusal{name, QStringLiteral("ファイルがありません")};
    // The slash matters: without it "/packs/ab/x.wav" would pass as being inside "/packs/a".
    if (!canonical.startsWith(canonicalFolder + QLatin1Char('/')))
        throw Refusal{name, outside()};
    if (!QFileInfo(canonical).isFile())
        throw Refusal{name, QStringLiteral("ファイルではありません")};
    return canonical;
}

QString milliseconds(double ms)
{
    return QString::number(ms, 'f', 0);
}

// A file shared by all the keys that name it. The audio reads through the QFile, so it is declared
// after it and thus destroyed first.
struct OpenFile
{
    QString name;
    std::unique_ptr<QFile> file;
    std::unique_ptr<AudioFile> audio;
};

// One slice as the file holds it: one channel, or the first two.
SoundSamples readSlice(AudioFile &audio, qint64 start, qint64 count)
{
    std::vector<float> interleaved = audio.read(start, count);
    // Float data may hold NaN, infinities or values far beyond full scale, which
    // the rate conversion would spread and the mix would carry to every sound
    // playing with them: silence for what is no number, full scale at most.
    for (float &sample : interleaved)
        sample = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
    const int channels = audio.channels();
    // Counted from what was read, which may be less than asked for; loadPack() refuses a slice
    // that comes out empty.
    const std::size_t frames = interleaved.size() / std::size_t(channels);
    SoundSamples samples;
    samples.left.resize(frames);
    // Mono leaves the right side empty; channels past the second are dropped.
    samples.right.resize(channels > 1 ? frames : 0);
    for (std::size_t f = 0; f < frames; ++f) {
        samples.left[f] = interleaved[f * std::size_t(channels)];
        if (channels > 1)
            samples.right[f] = interleaved[f * std::size_t(channels) + 1];
    }
    return samples;
}

// Sounds converted to the mixer's rate on the other processors while the
// files are still being read, and on this one once they have been: the
// conversion takes longer than the reading. The threads are kept between
// loads.
class RateConversions
{
public:
    explicit RateConversions(int toRate)
        : m_toRate(toRate)
    {
    }
    // When a refusal leaves loadPack() early, sounds still queued are abandoned, but a conversion
    // under way has to end first: the helpers use this object and write into the caller's samples.
    ~RateConversions()
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_changed.wait(lock, [this] { return m_helpers == 0; });
    }
    RateConversions(const RateConversions &) = delete;
    RateConversions &operator=(const RateConversions &) = delete;

    // Converts samples in place, soon; at once when their rate is the mixer's.
    void add(SoundSamples &samples, int fromRate)
    {
        if (fromRate == m_toRate || samples.frames() == 0)
            return;
        const std::lock_guard lock(m_mutex);
        // Only the address is queued. The caller must neither move nor touch the samples until
        // finish() returns.
        m_queue.push_back({&samples, fromRate});
        // A helper ends when it finds the queue empty, so later sounds may start a new one. A
        // sound added just as the last helper is ending may get none; finish() then converts it.
        if (m_helpers < helpers().maxThreadCount()) {
            ++m_helpers;
            helpers().start([this] {
                while (convertNext()) {
                }
                const std::lock_guard lock(m_mutex);
                --m_helpers;
                // Notified with the lock held, so that the destructor cannot wake and destroy the
                // condition variable during the call.
                m_changed.notify_all();
            });
        }
    }

    // Converts with the helpers until every sound added is done.
    void finish()
    {
        // This thread works through the queue too. An empty queue does not mean all is done, as
        // helpers may still hold their last sounds, hence the wait after it.
        while (convertNext()) {
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_converting == 0; });
    }

private:
    struct Job
    {
        SoundSamples *samples;
        int fromRate;
    };

    // One pool for all loads. The second static's initializer runs once, so the size is set on the
    // first call only: 7 threads where 8 are ideal, and 1 at the least.
    static QThreadPool &helpers()
    {
        static QThreadPool pool;
        static const bool sized = [] {
            pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
            return true;
        }();
        Q_UNUSED(sized);
        return pool;
    }

    // Converts the next sound in the queue; false when there is none.
    bool convertNext()
    {
        std::unique_lock lock(m_mutex);
        if (m_stopping || m_queue.empty())
            return false;
        const Job job = m_queue.front();
        m_queue.pop_front();
        // Raised under the same lock that takes the job, so finish() cannot see an empty queue and
        // no conversions while a sound is in hand.
        ++m_converting;
        // Unlocked for the conversion itself, or the threads would work one after another.
        lock.unlock();
        if (job.samples->isStereo())
            LoadSystemAudio().convertStereoRate(job.samples->left, job.samples->right, job.fromRate, m_toRate);
        else
            job.samples->left = LoadSystemAudio().convertRate(job.samples->left, job.fromRate, m_toRate);
        lock.lock();
        --m_converting;
        m_changed.notify_all();
        return true;
    }

    const int m_toRate;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_queue;
    int m_converting = 0;
    int m_helpers = 0; // started and not yet ended
    bool m_stopping = false;
};

// Fills the pack or throws a Refusal. The name is set early and the bank last, so a pack is partly
// filled when this throws; the caller clears it.
void loadPack(const QString &folderPath, int sampleRate, SoundPack &pack, PackError &error)
{
    const QDir folder(folderPath);
    const QString canonicalFolder = QFileInfo(folderPath).canonicalFilePath();
    if (canonicalFolder.isEmpty() || !QFileInfo(canonicalFolder).isDir())
        throw Refusal{folderPath, QStringLiteral("フォルダーがありません")};

    // The config goes through the same path check as the sounds, so a link that leads out of the
    // folder is refused here too.
    QFile configFile(pathWithin(folder, canonicalFolder, ConfigName));
    if (!configFile.open(QIODevice::ReadOnly))
        throw Refusal{ConfigName, QStringLiteral("読めません（%1）").arg(configFile.errorString())};
    // Checked before readAll() brings the whole file into memory.
    if (configFile.size() > MaxConfigBytes)
        throw Refusal{ConfigName, QStringLiteral("大きすぎます（%1 バイト）").arg(configFile.size())};
    PackConfig config;
    if (!ReadPackConfig(configFile.readAll(), config, error)) {
        error.file = ConfigName;
        throw Refusal{ConfigName, error.reason};
    }
    pack.name = config.name;
    // From here on errors carry the pack's own name instead of the folder's.
    error.pack = config.name;

    // Every file opened and every slice measured before anything is decoded:
    // a pack beyond the bound is refused without decoding it.
    std::map<QString, OpenFile> files; // by canonical path
    // Pointers into the map stay valid while more files are added, since std::map does not move
    // its elements.
    std::vector<OpenFile *> fileOfKey;
    qint64 decodedBytes = 0;
    for (const PackKeySound &key : config.keys) {
        const QString path = pathWithin(folder, canonicalFolder, key.file);
        // Creates an empty entry the first time a path is seen. Keys that share a file find it
        // open, and the file keeps the name the first of them gave it.
        OpenFile &open = files[path];
        if (!open.file) {
            open.name = key.file;
            open.file = std::make_unique<QFile>(path);
            if (!open.file->open(QIODevice::ReadOnly))
                throw Refusal{key.file, QStringLiteral("読めません（%1）").arg(open.file->errorString())};
            if (open.file->size() == 0)
                throw Refusal{key.file, QStringLiteral("空のファイルです")};
            QString reason;
            open.audio = LoadSystemAudio().openAudioFile(*open.file, reason);
            if (!open.audio)
                throw Refusal{key.file, reason};
            if (open.audio->sampleRate() <= 0)
                throw Refusal{key.file, QStringLiteral("サンプリング周波数が 0 Hz です")};
            if (open.audio->frames() <= 0)
                throw Refusal{key.file, QStringLiteral("音がありません")};
        }
        AudioFile &audio = *open.audio;
        const double fileMs = double(audio.frames()) * 1000.0 / audio.sampleRate();
        for (const PackSegment &take : key.takes) {
            // A negative length means the rest of the file: a take from 200 ms in a 1000 ms file
            // lasts 800 ms.
            const double lengthMs = take.lengthMs < 0 ? fileMs - take.startMs : take.lengthMs;
            // A millisecond over, from rounding in the pack's own figures, is let through.
            if (take.startMs >= fileMs || take.startMs + lengthMs > fileMs + 1.0)
                throw Refusal{key.file, QStringLiteral("キー %1 の時間（%2–%3 ms）がファイルの長さ（%4 ms）を超えます")
                                            .arg(CodeNameForPackKey(key.key), milliseconds(take.startMs),
                                                 milliseconds(take.startMs + lengthMs), milliseconds(fileMs))};
            const double outFrames = lengthMs * sampleRate / 1000.0;
            // Counted at the mixer's rate, as the sounds will be held: 100 ms of stereo at 48000
            // Hz are 4800 frames, 2 channels and 4 bytes, 38400 in all. Takes that overlap count
            // in full each time.
            decodedBytes += qint64(std::ceil(outFrames)) * std::min(audio.channels(), 2) * qint64(sizeof(float));
        }
        fileOfKey.push_back(&open);
    }
    if (decodedBytes > MaxDecodedBytes)
        throw Refusal{ConfigName, QStringLiteral("音を合わせると %1 MiB になり、上限の %2 MiB を超えます")
                                      .arg(double(decodedBytes) / (1 << 20), 0, 'f', 1)
                                      .arg(MaxDecodedBytes >> 20)};

    // The slices decoded in the order their files hold them: a compressed file
    // read backwards is decoded again from an earlier point for each seek, and
    // config.json lists the keys by name, not by time.
    struct Slice
    {
        std::size_t key, take;
        // In frames of the file, at its own rate.
        qint64 start, count;
    };
    std::vector<Slice> slices;
    // Sized in full before the first conversion is queued, because the queue keeps addresses of
    // its elements.
    std::vector<std::vector<SoundSamples>> decoded(config.keys.size());
    for (std::size_t k = 0; k < config.keys.size(); ++k) {
        const AudioFile &audio = *fileOfKey[k]->audio;
        decoded[k].resize(config.keys[k].takes.size());
        for (std::size_t t = 0; t < config.keys[k].takes.size(); ++t) {
            const PackSegment &take = config.keys[k].takes[t];
            // 250 ms at 44100 Hz is frame 11025.
            const auto start = qint64(std::llround(take.startMs * audio.sampleRate() / 1000.0));
            const qint64 count = take.lengthMs < 0 ? audio.frames() - start
                                                   : qint64(std::llround(take.lengthMs * audio.sampleRate() / 1000.0));
            // Cuts off what the tolerated millisecond let through: in a 1000 ms file at 44100 Hz,
            // 100.5 ms from 900 ms would be 4432 frames, but only 4410 are left.
            slices.push_back({k, t, start, std::min(count, audio.frames() - start)});
        }
    }
    // Groups the slices by file, then by start. Each keeps its key and take, so the results still
    // land in the config's order.
    std::stable_sort(slices.begin(), slices.end(), [&fileOfKey](const Slice &a, const Slice &b) {
        return std::tie(fileOfKey[a.key]->name, a.start) < std::tie(fileOfKey[b.key]->name, b.start);
    });
    const auto unreadable = [&config](std::size_t k) {
        return Refusal{config.keys[k].file, QStringLiteral("キー %1 の音を読めません").arg(CodeNameForPackKey(config.keys[k].key))};
    };
    RateConversions conversions(sampleRate); // ends before `decoded`, which it writes
    for (const Slice &slice : slices) {
        AudioFile &audio = *fileOfKey[slice.key]->audio;
        SoundSamples &samples = decoded[slice.key][slice.take];
        samples = readSlice(audio, slice.start, slice.count);
        if (samples.frames() == 0)
            throw unreadable(slice.key);
        // Another thread may be rewriting these samples from here until finish() returns.
        conversions.add(samples, audio.sampleRate());
    }
    conversions.finish();
    // Looked at again after conversion, which can change the lengths: both channels are cut to the
    // shorter one, and a take with nothing left is refused.
    for (std::size_t k = 0; k < decoded.size(); ++k)
        for (SoundSamples &samples : decoded[k]) {
            if (samples.isStereo()) {
                const std::size_t both = std::min(samples.left.size(), samples.right.size());
                samples.left.resize(both);
                samples.right.resize(both);
            }
            if (samples.frames() == 0)
                throw unreadable(k);
        }

    // The bank and the key tables grow together, one entry per key, so that one index serves them
    // all.
    auto bank = std::make_unique<SoundBank>();
    for (std::size_t k = 0; k < config.keys.size(); ++k) {
        const PackKeySound &key = config.keys[k];
        bank->sounds.push_back(std::move(decoded[k]));
        pack.keys.keyOfSound.push_back(key.key);
        pack.keys.takesOfSound.push_back(int(key.takes.size()));
        if (key.key == PackKeyA)
            pack.keys.fallbackSound = int(k);
    }
    pack.bank = std::move(bank);
    pack.keys.recommendedVolume = float(config.recommendedVolume);
    pack.keys.randomPitch = config.randomPitch;
}

} // namespace

// The pack is cleared at the start and again on refusal, so nothing of an earlier or half-finished
// load remains. Until the config is read, the error names the pack by its folder.
bool LoadSoundPack(const QString &folder, int sampleRate, SoundPack &pack, PackError &error)
{
    pack = SoundPack{};
    error = PackError{};
    error.pack = QFileInfo(folder).fileName();
    try {
        loadPack(folder, sampleRate, pack, error);
    } catch (const Refusal &refusal) {
        error.file = refusal.file;
        error.reason = refusal.reason;
        pack = SoundPack{};
        return false;
    }
    return true;
}

// Reads the config alone, without opening any sound. When it cannot be opened, is too large or is
// refused, the folder's name serves instead, so a pack that would not load can still be listed.
QString SoundPackName(const QString &folder)
{
    QFile file(QDir(folder).filePath(ConfigName));
    PackConfig config;
    PackError error;
    if (file.open(QIODevice::ReadOnly) && file.size() <= MaxConfigBytes && ReadPackConfig(file.readAll(), config, error))
        return config.name;
    return QFileInfo(folder).fileName();
}
