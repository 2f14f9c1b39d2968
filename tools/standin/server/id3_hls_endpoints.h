#pragma once

#include "tools/standin/server/catalogue.h"
#include "tools/standin/server/media_library.h"
#include "tools/standin/server/router.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

/// Live HLS of packed audio with timed ID3 under "/hls/<id>/" for every HLS station:
/// "id3.m3u8", a sliding window that gains one segment of about two seconds per two seconds, and
/// "id3-<n>.aac", segment n: an ID3v2.4 tag (the transport-stream timestamp, the song as TIT2
/// and, where the title names one, the artist as TPE1) in front of ADTS AAC frames. Segment n
/// carries title n of the TitleScript the playlist was asked with (its query passes on to the
/// segments). With "?id3=malformed" three segments in four carry a broken tag in turn: a frame
/// whose size runs far past the tag, a tag size that is no syncsafe number, and a title in an
/// unknown encoding with a 10 KiB artist in UTF-16 without a byte order mark.
class Id3HlsEndpoints {
public:
    static constexpr std::int64_t kWindow = 6;

    Id3HlsEndpoints(const Catalogue &catalogue, const MediaLibrary &media,
                    const std::chrono::steady_clock::time_point &epoch);

    void install(Router &router);

    /// An ID3v2.4 tag with the timestamp `pts` (90 kHz) and `title`.
    [[nodiscard]] static std::string id3Tag(std::int64_t pts, const std::string &title);
    /// Broken tag number `kind` (0 to 2) of "?id3=malformed".
    [[nodiscard]] static std::string malformedId3Tag(std::int64_t pts, const std::string &title,
                                                     int kind);

private:
    struct Piece {
        std::string bytes;
        double seconds = 0;
    };

    [[nodiscard]] const CatalogueStation *station(const httplib::Request &req) const;
    [[nodiscard]] std::vector<Piece> pieces(const CatalogueStation &station) const;
    [[nodiscard]] std::int64_t liveSequence() const;
    void playlist(const httplib::Request &req, httplib::Response &res) const;
    void segment(const httplib::Request &req, httplib::Response &res) const;

    const Catalogue &catalogue_;
    const MediaLibrary &media_;
    const std::chrono::steady_clock::time_point &epoch_;
};
