#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <optional>

/// The archive's playlist of six hours of short segments, each with a key and a map line, stays
/// far below this.
inline constexpr qsizetype kMaxCachePlaylistBytes = qsizetype{16} * 1024 * 1024;

/// The HLS archive's local playlist as FFmpeg may read it: its lines checked against what the
/// archive writes, and ended.
struct CachePlaylist {
    /// The playlist again, line by line as read (blank lines dropped), ending with
    /// "#EXT-X-ENDLIST" so that FFmpeg reads it to its end rather than waiting for more.
    QByteArray text;
    /// The files it names (segments, key files, initialization sections), each once, in order:
    /// plain names of the cache folder's own files ("asset-" + number + "." + extension).
    QStringList files;
    /// How many segments it lists.
    int segments = 0;
};

/// `text` checked as a playlist that the archive wrote: "#EXTM3U" first, then only the tags the
/// archive writes (version, target duration, media sequence, discontinuity, key, map, segment
/// duration, end) with the values it writes, and segment lines after their duration. Every file
/// named is one of the archive's own asset names, so nothing absolute, no parent folder, no
/// other protocol and no other playlist. None when any line is something else, or the text is
/// larger than the archive ever writes.
[[nodiscard]] std::optional<CachePlaylist> checkedCachePlaylist(QByteArrayView text);
