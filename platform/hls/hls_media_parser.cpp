/*
 * Turns an HLS media playlist into segments, one line per call. Tag lines only change the parser's
 * state and return nothing; a URI line after an #EXTINF combines that state into a segment.
 * Duration, byte range and discontinuity serve one segment and are then cleared, while key and map
 * carry over to later ones. Lines must come in playlist order, because sequence numbers and
 * implicit range offsets build on earlier segments.
 */
#include "platform/hls/hls_media_parser.h"

#include "platform/hls/hls_error.h"

#include <limits>
#include <utility>

namespace {

QString afterFirstColon(const QString &line) {
    return line.mid(line.indexOf(QLatin1Char(':')) + 1);
}

QString betweenFirstColons(const QString &line) {
    return line.section(QLatin1Char(':'), 1, 1);
}

[[noreturn]] void drmRefused() {
    throw HlsError(HlsError::Kind::Unsupported, QStringLiteral("HLS DRM/SAMPLE-AES 录音不支持"),
                   QStringLiteral("HLS DRM/SAMPLE-AES recording is not supported"));
}

} // namespace

HlsMediaParser::HlsMediaParser(QUrl base) : base_(std::move(base)) {
}

std::optional<HlsSegmentLine> HlsMediaParser::feed(const QString &line) {
    if (line.startsWith(QLatin1String("#EXT-X-MEDIA-SEQUENCE:"))) {
        const std::int64_t sequence = hlsInteger(betweenFirstColons(line));
        // A negative number would not make a hexadecimal IV.
        if (sequence < 0) {
            throw HlsError(HlsError::Kind::Format, QStringLiteral("Invalid HLS media sequence"));
        }
        sequence_ = sequence;
        sequenceExhausted_ = false;
    } else if (line.startsWith(QLatin1String("#EXT-X-TARGETDURATION:"))) {
        const std::int64_t target = hlsInteger(betweenFirstColons(line));
        // A repeated tag can only raise the value: 6 and then 4 leaves 6.
        targetDuration_ = std::max(targetDuration_.value_or(target), target);
    } else if (line.startsWith(QLatin1String("#EXT-X-KEY:"))) {
        HlsAttributes attributes = hlsAttributes(afterFirstColon(line));
        const QString method = attributes.value(QStringLiteral("METHOD"));
        const auto format = attributes.constFind(QStringLiteral("KEYFORMAT"));
        if (method == QLatin1String("NONE")) {
            key_.reset();
        } else if (method == QLatin1String("AES-128") &&
                   (format == attributes.cend() || *format == QLatin1String("identity"))) {
            key_ = std::move(attributes);
        } else {
            drmRefused();
        }
    } else if (line.startsWith(QLatin1String("#EXT-X-MAP:"))) {
        map_ = hlsAttributes(afterFirstColon(line));
    } else if (line.startsWith(QLatin1String("#EXTINF:"))) {
        // The duration stays text: "#EXTINF:9.5,Title" gives "9.5".
        duration_ = line.mid(8).section(QLatin1Char(','), 0, 0);
    } else if (line == QLatin1String("#EXT-X-DISCONTINUITY")) {
        discontinuity_ = true;
    } else if (line.startsWith(QLatin1String("#EXT-X-BYTERANGE:"))) {
        byteRange_ = line.mid(17);
    } else if (line == QLatin1String("#EXT-X-ENDLIST")) {
        endList_ = true;
    } else if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')) && duration_) {
        if (sequenceExhausted_) {
            throw HlsError(HlsError::Kind::Format, QStringLiteral("Invalid HLS media sequence"));
        }
        HlsSegmentLine segment;
        segment.sequence = sequence_;
        segment.uri = hlsResolve(base_, line);
        if (byteRange_) {
            // A range without "@" continues the last ranged segment, so it must name the same
            // resource: after bytes 0 to 999 the next offset is 1000.
            if (!byteRange_->contains(QLatin1Char('@')) && rangeResource_ != segment.uri) {
                throw HlsError(HlsError::Kind::Format,
                               QStringLiteral("Invalid implicit HLS range"));
            }
            const HlsByteRange range = hlsRange(*byteRange_, nextRangeOffset_);
            segment.range = range.header;
            nextRangeOffset_ = range.last + 1;
            rangeResource_ = segment.uri;
        }
        // The range is part of the identity because several segments may share one URI.
        segment.identity =
            QStringLiteral("%1|%2|%3")
                .arg(QString::number(segment.sequence), segment.uri.toString(QUrl::FullyEncoded),
                     segment.range.value_or(QStringLiteral("null")));
        segment.discontinuity = discontinuity_;
        segment.key = key_;
        segment.map = map_;
        segment.duration = *duration_;

        duration_.reset();
        byteRange_.reset();
        discontinuity_ = false;
        // Incrementing the largest number would overflow; that segment is still returned, and the
        // next one throws unless a new media sequence tag comes first.
        if (sequence_ == std::numeric_limits<std::int64_t>::max()) {
            sequenceExhausted_ = true;
        } else {
            ++sequence_;
        }
        return segment;
    }
    return std::nullopt;
}
