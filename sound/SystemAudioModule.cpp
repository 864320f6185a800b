#include "sound/SystemAudio.h"

#include "soundpacks/AudioFile.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>

#include <dlfcn.h>

namespace {

constexpr char ModuleName[] = "clattern-audio.so";

const SystemAudio NoParts{
    [](const char *, MixSource &) { return OpenedOutput{}; },
    [](const std::vector<float> &, int, int) { return std::vector<float>{}; },
    [](std::vector<float> &left, std::vector<float> &right, int, int) {
        left.clear();
        right.clear();
    },
    [](QIODevice &, QString &reason) {
        reason = QStringLiteral("音声を読む部品（%1）がありません").arg(QLatin1String(ModuleName));
        return std::unique_ptr<AudioFile>();
    },
};

// Beside the program, by its full path: no search that the environment could
// lead elsewhere.
const SystemAudio *load()
{
    const QString folder = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(ModuleName));
    void *module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    using Entry = const SystemAudio *(*)();
    const auto entry = module ? reinterpret_cast<Entry>(dlsym(module, "clattern_system_audio")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "clattern: no sound: %s\n", dlerror());
        return nullptr;
    }
    return entry();
}

} // namespace

const SystemAudio &LoadSystemAudio()
{
    // Kept loaded until the process ends: its outputs' threads may still run
    // while static objects go.
    static const SystemAudio *const parts = load();
    return parts ? *parts : NoParts;
}
