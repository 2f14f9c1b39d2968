#pragma once

#include "tools/standin/server/catalogue.h"
#include "tools/standin/server/hls_media.h"
#include "tools/standin/server/media_library.h"
#include "tools/standin/server/router.h"

#include <chrono>
#include <cstdint>
#include <string>

/// HLS under "/hls/<id>/" for every HLS station:
/// - "live.m3u8", a sliding window of segments that gains one segment per segment duration
///   from the server's start; "seg-<n>.ts", segment n of the live sequence (the generated clip
///   repeats, with a discontinuity at each repeat);
/// - "master.m3u8", a master playlist whose audio rendition is "live.m3u8";
/// - "vod.m3u8", one pass of the clip ending with "#EXT-X-ENDLIST" ("vod-<n>.ts");
/// - "ranges.m3u8", the same pass as byte ranges of one file "all.ts";
/// - "fmp4.m3u8", fragmented MP4 with an initialization section ("init.mp4", "frag-<n>.m4s"),
///   ending with "#EXT-X-ENDLIST";
/// - for the encrypted stations "aes.key", the AES-128 key: their live and vod segments are
///   encrypted with the IV taken from the sequence number.
class HlsEndpoints {
public:
    static constexpr std::int64_t kWindow = 6;

    HlsEndpoints(const Catalogue &catalogue, const MediaLibrary &media, const HlsMedia &hlsMedia,
                 const std::chrono::steady_clock::time_point &epoch);

    void install(Router &router);

    /// The station's AES-128 key (16 bytes).
    [[nodiscard]] static std::string keyFor(const CatalogueStation &station);

private:
    [[nodiscard]] const CatalogueStation *hlsStation(const httplib::Request &req) const;
    /// Sequence number of the newest segment at `now`.
    [[nodiscard]] std::int64_t liveSequence(int tune) const;
    void playlist(const httplib::Request &req, httplib::Response &res) const;
    void segment(const httplib::Request &req, httplib::Response &res) const;
    void key(const httplib::Request &req, httplib::Response &res) const;
    void master(const httplib::Request &req, httplib::Response &res) const;
    void vodPlaylist(const httplib::Request &req, httplib::Response &res) const;
    void vodSegment(const httplib::Request &req, httplib::Response &res) const;
    void rangesPlaylist(const httplib::Request &req, httplib::Response &res) const;
    void rangesFile(const httplib::Request &req, httplib::Response &res) const;
    void fmp4Playlist(const httplib::Request &req, httplib::Response &res) const;
    void fmp4Init(const httplib::Request &req, httplib::Response &res) const;
    void fmp4Fragment(const httplib::Request &req, httplib::Response &res) const;

    const Catalogue &catalogue_;
    const MediaLibrary &media_;
    const HlsMedia &hlsMedia_;
    const std::chrono::steady_clock::time_point &epoch_;
};
