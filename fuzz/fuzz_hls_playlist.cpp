// Arbitrary bytes as an HLS playlist: header and variant choice, every media line through the
// parser, and the attribute lists, byte ranges, URIs, durations and IVs it hands on.
#include "platform/hls/hls_error.h"
#include "platform/hls/hls_media_parser.h"
#include "platform/hls/hls_playlist.h"

#include <QByteArray>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > static_cast<std::size_t>(kHlsMaxPlaylistBytes)) {
        return 0;
    }
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QUrl base(QStringLiteral("https://origin.test/live/a/list.m3u8"));
    QStringList lines;
    try {
        lines = hlsPlaylistLines(body);
        if (const auto choice = hlsVariantChoice(lines)) {
            (void)hlsResolve(base, *choice);
        }
    } catch (const HlsError &) {
    }
    // The media parser goes on after a failed line, so one early failure hides nothing later.
    HlsMediaParser parser(base);
    for (const QString &line : lines) {
        try {
            const auto segment = parser.feed(line);
            if (!segment) {
                continue;
            }
            (void)hlsDurationCeiling(segment->duration);
            if (segment->key) {
                (void)hlsResolve(base, segment->key->value(QStringLiteral("URI")));
                if (segment->key->contains(QStringLiteral("IV"))) {
                    (void)hlsCheckedIv(segment->key->value(QStringLiteral("IV")));
                } else {
                    (void)hlsSequenceIv(segment->sequence);
                }
            }
            if (segment->map) {
                (void)hlsResolve(base, segment->map->value(QStringLiteral("URI")));
                if (segment->map->contains(QStringLiteral("BYTERANGE"))) {
                    (void)hlsRange(segment->map->value(QStringLiteral("BYTERANGE")), 0);
                }
            }
        } catch (const HlsError &) {
        }
    }
    return 0;
}
