#include "recording/icy_audio_filter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Input: two bytes choosing the metadata interval, one byte n, n bytes of chunk sizes used in
// turn, then the stream body. The filtered output must equal a byte-by-byte model of the
// stream layout, however the body is cut.

namespace {

QByteArray model(const std::uint8_t *body, std::size_t size, std::int64_t metaInt) {
    QByteArray audio;
    std::int64_t untilLength = metaInt;
    std::int64_t skip = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (skip > 0) {
            if (--skip == 0) {
                untilLength = metaInt;
            }
        } else if (untilLength > 0) {
            audio.append(static_cast<char>(body[i]));
            --untilLength;
        } else {
            skip = body[i] * 16;
            if (skip == 0) {
                untilLength = metaInt;
            }
        }
    }
    return audio;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::int64_t metaInt = 1 + ((data[0] | (data[1] << 8)) % 2048);
    const std::size_t sizeCount = data[2] % 16;
    if (size < 3 + sizeCount) {
        return 0;
    }
    const std::vector<std::uint8_t> sizes(data + 3, data + 3 + sizeCount);
    const std::uint8_t *body = data + 3 + sizeCount;
    const std::size_t bodySize = size - 3 - sizeCount;

    IcyAudioFilter filter(metaInt);
    QByteArray audio;
    std::size_t at = 0;
    for (std::size_t turn = 0; at < bodySize; ++turn) {
        const std::size_t chunk = sizes.empty() ? bodySize : 1 + sizes[turn % sizes.size()];
        const std::size_t take = chunk < bodySize - at ? chunk : bodySize - at;
        audio += filter.add(
            QByteArray(reinterpret_cast<const char *>(body + at), static_cast<qsizetype>(take)));
        at += take;
    }
    if (audio != model(body, bodySize, metaInt) || filter.audioRemaining() < 0 ||
        filter.audioRemaining() > metaInt || filter.metadataRemaining() < 0 ||
        filter.metadataRemaining() > 255 * 16) {
        std::abort();
    }
    // The header parser never throws, whatever the value.
    (void)icyAudioFilterForHeaderValues(
        {QByteArray(reinterpret_cast<const char *>(body), static_cast<qsizetype>(bodySize))});
    return 0;
}
