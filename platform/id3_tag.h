#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

/// What an ID3v2 tag (versions 2.2 to 2.4) at the start of a packed-audio HLS segment says about
/// the song and where the segment sits on the stream's time line. The bytes come from outside:
/// reading is bounded by them, and a malformed part ends the reading with what was found so far.
struct Id3Tag {
    /// The most frames looked at in one tag.
    static constexpr int kMaxFrames = 64;
    /// The owner of the PRIV frame that carries the segment's MPEG-2 timestamp.
    static constexpr const char *kTimestampOwner = "com.apple.streaming.transportStreamTimestamp";

    /// TIT2 (TT2), sanitized; none when the tag has no such frame.
    std::optional<QString> title;
    /// TPE1 (TP1), sanitized.
    QString artist;
    /// The 33-bit 90 kHz timestamp of the segment's first audio.
    std::optional<std::int64_t> timestamp;

    /// The tag at the start of `bytes`, which may end inside it (a segment's head); none when
    /// `bytes` do not start with an ID3v2 header.
    [[nodiscard]] static std::optional<Id3Tag> parse(QByteArrayView bytes);

    /// The title as one line, "Artist - Title" when both are given; none when the tag names no
    /// title, empty when it names an empty one.
    [[nodiscard]] std::optional<QString> streamTitle() const;
};
