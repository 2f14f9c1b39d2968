#pragma once

#include "tools/standin/server/media_library.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

/// The stand-in's fragmented-MP4 HLS media: an initialization section and AAC fragments cut by
/// ffmpeg from one generated clip. Made once per data folder and served from memory.
class HlsMedia {
public:
    /// Makes what the data folder lacks from `media`'s first AAC clip, then loads it. Throws
    /// std::runtime_error.
    [[nodiscard]] static std::unique_ptr<HlsMedia> prepare(const QString &dataDir,
                                                           const MediaLibrary &media);

    [[nodiscard]] const std::string &init() const { return init_; }
    [[nodiscard]] const std::vector<MediaLibrary::Segment> &fragments() const { return fragments_; }

private:
    void load(const QString &folder);

    std::string init_;
    std::vector<MediaLibrary::Segment> fragments_;
};
