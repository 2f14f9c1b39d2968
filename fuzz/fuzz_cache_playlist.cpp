// Arbitrary bytes as the local playlist of an HLS cache folder: what passes names only the
// archive's own files, ends with "#EXT-X-ENDLIST", and passes again unchanged.
#include "recording/cache_playlist.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<CachePlaylist> playlist = checkedCachePlaylist(text);
    if (!playlist) {
        return 0;
    }
    static const QRegularExpression own(QStringLiteral("^asset-[0-9]+\\.(ts|m4s|mp4|key)$"));
    for (const QString &file : playlist->files) {
        if (!own.match(file).hasMatch()) {
            std::abort();
        }
    }
    const std::optional<CachePlaylist> again = checkedCachePlaylist(playlist->text);
    if (!playlist->text.endsWith("#EXT-X-ENDLIST\n") || !again || again->text != playlist->text ||
        again->files != playlist->files || again->segments != playlist->segments) {
        std::abort();
    }
    return 0;
}
