#include "core/titles/track_titles.h"
#include "platform/stream_title.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Input: a song title as a stream sends it, and the same bytes as a stored track history. A
// title must come out bounded, free of control characters and stable when sanitized again; a
// split must give back both non-empty sides of the one separator; a history read must stay
// within its limit, and write and read back unchanged.

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString title = StreamTitle::sanitize(raw);
    require(title.toUtf8().size() <= StreamTitle::kMaxBytes);
    require(StreamTitle::sanitize(title) == title);
    for (const QChar c : title) {
        require(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() >= 0xA0));
    }
    require(title == title.trimmed());
    if (const auto parts = StreamTitle::split(title)) {
        require(!parts->artist.isEmpty() && !parts->song.isEmpty());
        require(title.startsWith(parts->artist) && title.endsWith(parts->song));
    }

    const auto entries = TrackTitles::readHistory(raw);
    require(entries.size() <= TrackTitles::kHistoryLimit);
    require(TrackTitles::readHistory(TrackTitles::writeHistory(entries)) == entries);
    return 0;
}
