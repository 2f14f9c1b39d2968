#pragma once

#include "tools/standin/server/catalogue_station.h"

#include <QString>

#include <vector>

/// Makes the stand-in's media files with ffmpeg and Qt: for each tune an MP3 and an AAC clip
/// and a set of HLS segments, and a logo file for each station that has a logo path.
///
/// Layout under the folder: audio/tune-N.mp3 (64 kbit/s), audio/tune-N-128.mp3,
/// audio/tune-N-320.mp3, audio/tune-N.aac, hls/tune-N/seg-NNN.ts with
/// hls/tune-N/list.csv (name, start, end), logos/<logo path>.
class MediaGenerator {
public:
    static constexpr int kClipSeconds = 20;
    static constexpr int kSegmentSeconds = 2;

    /// "-128.mp3" for a tune's MP3 at 128 kbit/s, ".mp3" at the stations' own rate.
    [[nodiscard]] static QString mp3Suffix(int kbps);

    /// Throws std::runtime_error when a file cannot be made.
    static void generate(const QString &folder, const std::vector<CatalogueStation> &stations);
};
