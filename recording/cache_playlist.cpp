/*
 * Checks a playlist line by line against whole-line patterns and rebuilds it from the lines that
 * pass. Two flags carry the order through the single pass: the header must come before the other
 * tags, and each duration must be followed by its segment. One line out of place rejects the whole
 * text.
 */
#include "recording/cache_playlist.h"

#include <QRegularExpression>
#include <QString>

namespace {

// `%1` takes the extension. The outer parentheses are capture group 1, from which the file names
// are read below.
const QString kName = QStringLiteral("(asset-[0-9]{1,9}\\.%1)");

QRegularExpression exact(const QString &pattern) {
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'));
}

} // namespace

std::optional<CachePlaylist> checkedCachePlaylist(QByteArrayView text) {
    static const QRegularExpression number =
        exact(QStringLiteral("#EXT-X-(?:VERSION|TARGETDURATION|MEDIA-SEQUENCE):[0-9]{1,18}"));
    static const QRegularExpression noKey = exact(QStringLiteral("#EXT-X-KEY:METHOD=NONE"));
    static const QRegularExpression key =
        exact(QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"%1\",IV=0[xX][0-9a-fA-F]{1,32}")
                  .arg(kName.arg(QStringLiteral("key"))));
    static const QRegularExpression map =
        exact(QStringLiteral("#EXT-X-MAP:URI=\"%1\"").arg(kName.arg(QStringLiteral("mp4"))));
    // Accepts "9.975,", "5.," and "1e3," but not a lone ".". The comma must end the line, so a
    // title after it is refused.
    static const QRegularExpression duration =
        exact(QStringLiteral("#EXTINF:[+-]?(?:[0-9]{1,18}\\.?[0-9]{0,18}|\\.[0-9]{1,18})"
                             "(?:[eE][+-]?[0-9]{1,4})?,"));
    static const QRegularExpression segment = exact(kName.arg(QStringLiteral("(?:ts|m4s)")));
    if (text.size() > kMaxCachePlaylistBytes) {
        return std::nullopt;
    }
    CachePlaylist playlist;
    const auto name = [&playlist](const QString &file) {
        if (!playlist.files.contains(file)) {
            playlist.files << file;
        }
    };
    bool started = false;
    bool durationPending = false;
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromLatin1(raw.trimmed());
        // End markers are dropped here and one is added after the loop, so a finished and a
        // growing playlist both end with exactly one.
        if (line.isEmpty() || line == QLatin1String("#EXT-X-ENDLIST")) {
            continue;
        }
        if (!started) {
            if (line != QLatin1String("#EXTM3U")) {
                return std::nullopt;
            }
            started = true;
        } else if (durationPending) {
            // Tested before the tags, so no tag may stand between a duration and its segment. A
            // segment without a duration falls through to the last branch and is refused.
            const QRegularExpressionMatch file = segment.match(line);
            if (!file.hasMatch()) {
                return std::nullopt;
            }
            name(file.captured(1));
            ++playlist.segments;
            durationPending = false;
        } else if (const QRegularExpressionMatch keyFile = key.match(line); keyFile.hasMatch()) {
            name(keyFile.captured(1));
        } else if (const QRegularExpressionMatch mapFile = map.match(line); mapFile.hasMatch()) {
            name(mapFile.captured(1));
        } else if (duration.match(line).hasMatch()) {
            durationPending = true;
        } else if (!number.match(line).hasMatch() && !noKey.match(line).hasMatch() &&
                   line != QLatin1String("#EXT-X-DISCONTINUITY")) {
            return std::nullopt;
        }
        playlist.text += line.toLatin1() + '\n';
    }
    // Refuses an empty text and one that breaks off after a duration; a header without segments
    // passes.
    if (!started || durationPending) {
        return std::nullopt;
    }
    playlist.text += "#EXT-X-ENDLIST\n";
    return playlist;
}
