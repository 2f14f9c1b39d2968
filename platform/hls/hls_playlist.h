#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

/// The pure rules of reading an HLS playlist. Every function throws HlsError with the kind
/// Format on malformed input; all of them are bounded in time and memory by their input.

/// Attribute name to value (double quotation marks removed); a later name replaces an earlier.
using HlsAttributes = QMap<QString, QString>;

/// A playlist body is at most this many bytes.
inline constexpr qsizetype kHlsMaxPlaylistBytes = qsizetype{1024} * 1024;
/// A playlist has at most this many lines.
inline constexpr qsizetype kHlsMaxPlaylistLines = 65536;
/// An attribute list has at most this many attributes.
inline constexpr int kHlsMaxAttributes = 64;

/// Every `NAME=value` of an attribute list, left to right.
[[nodiscard]] HlsAttributes hlsAttributes(const QString &text);

/// A Range header value and the last byte it asks for.
struct HlsByteRange {
    QString header;
    std::int64_t last = 0;
};

/// "length[@offset]" as a Range header value, with `defaultOffset` when no offset is given.
[[nodiscard]] HlsByteRange hlsRange(const QString &spec, std::int64_t defaultOffset);

/// `reference` resolved against `base`; only http(s) with a host and no user information.
[[nodiscard]] QUrl hlsResolve(const QUrl &base, const QString &reference);

/// The body decoded as UTF-8, split at line feeds, each line trimmed.
[[nodiscard]] QStringList hlsPlaylistLines(const QByteArray &body);

/// The reference a master playlist points to (an audio rendition wins over a variant), or none
/// for a media playlist. Checks the "#EXTM3U" header.
[[nodiscard]] std::optional<QString> hlsVariantChoice(const QStringList &lines);

/// A decimal integer that fits 64 bits (an optional sign, digits).
[[nodiscard]] std::int64_t hlsInteger(const QString &text);

/// An EXTINF duration as the smallest whole number of seconds not below it.
[[nodiscard]] std::int64_t hlsDurationCeiling(const QString &text);

/// An IV attribute ("0x" and up to 32 hexadecimal digits), checked so that nothing but hex
/// digits reaches the local playlist.
[[nodiscard]] QString hlsCheckedIv(const QString &iv);

/// The IV of a key without one: "0x" and the sequence number as 32 lower-case hex digits.
[[nodiscard]] QString hlsSequenceIv(std::int64_t sequence);
