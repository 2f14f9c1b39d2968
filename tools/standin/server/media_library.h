#pragma once

#include "tools/standin/server/catalogue_station.h"

#include <QString>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// The stand-in's media held in memory: audio clips, HLS segments and logo files. Made once
/// per data folder (see MediaGenerator) and read back on every start; requests are served from
/// memory, so no request path ever reaches the file system.
class MediaLibrary {
public:
    struct Clip {
        std::string bytes;
        double seconds = 0;
    };
    struct Segment {
        std::string bytes;
        double seconds = 0;
    };

    /// Makes what the data folder lacks, then loads it. Several processes may share a folder.
    /// Throws std::runtime_error.
    [[nodiscard]] static std::unique_ptr<MediaLibrary>
    prepare(const QString &dataDir, const std::vector<CatalogueStation> &stations);

    /// The MP3 rates in kbit/s; the first is the stations' own.
    static constexpr std::array<int, 3> kMp3Kbps{64, 128, 320};

    /// The folder that holds the stand-in's media when none is given.
    [[nodiscard]] static QString defaultDataDir();

    /// Throws std::out_of_range for a rate not in kMp3Kbps.
    [[nodiscard]] const Clip &mp3(int tune, int kbps = kMp3Kbps[0]) const {
        return mp3_.at(kbps).at(static_cast<std::size_t>(tune));
    }
    [[nodiscard]] const Clip &aac(int tune) const {
        return aac_.at(static_cast<std::size_t>(tune));
    }
    [[nodiscard]] const std::vector<Segment> &segments(int tune) const {
        return segments_.at(static_cast<std::size_t>(tune));
    }
    /// Bytes of the logo at a catalogue logo path, or nullptr.
    [[nodiscard]] const std::string *logo(const std::string &path) const;

private:
    void load(const QString &root, const std::vector<CatalogueStation> &stations);

    std::map<int, std::vector<Clip>> mp3_;
    std::vector<Clip> aac_;
    std::vector<std::vector<Segment>> segments_;
    std::map<std::string, std::string> logos_;
};
