#pragma once

#include "platform/hls/hls_playlist.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

/// One segment line of a media playlist with the state in force for it.
struct HlsSegmentLine {
    std::int64_t sequence = 0;
    QUrl uri;
    /// The Range header value, for a segment with a byte range.
    std::optional<QString> range;
    /// Sequence number, URI and Range value: a segment is archived once per identity.
    QString identity;
    /// "#EXT-X-DISCONTINUITY" came before this segment.
    bool discontinuity = false;
    std::optional<HlsAttributes> key;
    std::optional<HlsAttributes> map;
    /// The EXTINF duration as the source wrote it (not yet checked).
    QString duration;
};

/// The parse state of one load of a media playlist, fed line by line. Downloads nothing, so a
/// fuzzer can drive it alone. Every method throws HlsError.
class HlsMediaParser {
public:
    /// `base` is the playlist's URI, against which every reference resolves.
    explicit HlsMediaParser(QUrl base);

    /// Takes the next (trimmed) line; returns the segment when the line is a segment line.
    [[nodiscard]] std::optional<HlsSegmentLine> feed(const QString &line);

    /// The largest "#EXT-X-TARGETDURATION:" of this load, or none.
    [[nodiscard]] std::optional<std::int64_t> targetDuration() const { return targetDuration_; }
    /// A line "#EXT-X-ENDLIST" was fed.
    [[nodiscard]] bool hasEndList() const { return endList_; }

private:
    QUrl base_;
    std::optional<HlsAttributes> key_;
    std::optional<HlsAttributes> map_;
    bool discontinuity_ = false;
    std::int64_t sequence_ = 0;
    bool sequenceExhausted_ = false;
    std::optional<QString> duration_;
    std::optional<QString> byteRange_;
    std::optional<QUrl> rangeResource_;
    std::int64_t nextRangeOffset_ = 0;
    std::optional<std::int64_t> targetDuration_;
    bool endList_ = false;
};
