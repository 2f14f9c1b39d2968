#include "platform/hls_title_watcher.h"
#include "platform/id3_tag.h"
#include "platform/stream_title.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Input: the head of a packed-audio HLS segment. A tag must read within the input, give a
// title that is bounded, clean and stable when sanitized again, and a 33-bit timestamp that
// places the segment within half the timestamp range of any start.

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void requireClean(const QString &text) {
    require(text.toUtf8().size() <= StreamTitle::kMaxBytes);
    require(StreamTitle::sanitize(text) == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto tag = Id3Tag::parse(bytes);
    if (!tag) {
        return 0;
    }
    require(bytes.startsWith("ID3"));
    requireClean(tag->artist);
    if (tag->title) {
        requireClean(*tag->title);
    }
    if (const auto title = tag->streamTitle()) {
        requireClean(*title);
    }
    if (tag->timestamp) {
        require(*tag->timestamp >= 0 && *tag->timestamp < (std::int64_t{1} << 33));
        const double at = HlsTitleWatcher::positionOf(*tag->timestamp, 12345.678);
        require(at >= -47722.0 && at <= 47722.0);
    }
    return 0;
}
