#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

/// The song title a station sends inside its stream (ICY StreamTitle, an ID3 title of HLS). It
/// comes from outside: every title the app shows, stores or hands on passes through here first.
class StreamTitle {
public:
    /// The most bytes of a title that are read; the rest is dropped.
    static constexpr qsizetype kMaxBytes = 1024;

    /// The artist and the song when a title clearly names both.
    struct Parts {
        QString artist;
        QString song;
        friend bool operator==(const Parts &, const Parts &) = default;
    };

    /// `raw` cut to kMaxBytes, read as UTF-8 when it is valid UTF-8 and as Latin-1 otherwise,
    /// with control characters removed (line breaks and tabs become spaces), runs of white space
    /// joined and the ends trimmed. Empty when nothing readable is left.
    [[nodiscard]] static QString sanitize(QByteArrayView raw);
    /// The same rules for text that is already decoded.
    [[nodiscard]] static QString sanitize(const QString &text);

    /// Splits "Artist - Song" at its one " - "; none when the title holds no such separator,
    /// more than one, or an empty side.
    [[nodiscard]] static std::optional<Parts> split(const QString &title);
};
