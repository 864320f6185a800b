// A sound pack's config.json, for any bytes it may hold: it is read or
// refused with a reason, and what is read is within bounds the decoding relies on.

#include "FuzzProperty.h"
#include "soundpacks/KeyCodes.h"
#include "soundpacks/PackConfig.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    PackConfig config;
    PackError error;
    if (!ReadPackConfig(QByteArrayView(data, qsizetype(size)), config, error)) {
        Require(!error.reason.isEmpty(), "a refusal says why");
        return 0;
    }
    Require(!config.name.isEmpty(), "a pack has a name");
    Require(!config.keys.empty(), "a pack has a key with sound");
    Require(config.recommendedVolume >= 0 && config.recommendedVolume <= 2, "the volume is within 0 to 2");
    std::size_t segments = 0;
    for (const PackKeySound &key : config.keys) {
        Require(!CodeNameForPackKey(key.key).isEmpty(), "every key is one of the table's");
        Require(!key.file.isEmpty(), "every key names a file");
        Require(!key.takes.empty(), "every key has a take");
        for (const PackSegment &take : key.takes) {
            Require(std::isfinite(take.startMs) && take.startMs >= 0, "a take starts at a time");
            Require(take.lengthMs < 0 || (std::isfinite(take.lengthMs) && take.lengthMs > 0), "a take lasts a while");
        }
        segments += key.takes.size();
    }
    Require(segments <= std::size_t(MaxPackSegments), "the takes are bounded");
    return 0;
}
