#pragma once

#include "tools/standin/server/catalogue.h"
#include "tools/standin/server/media_library.h"
#include "tools/standin/server/router.h"

#include <chrono>
#include <cstdint>
#include <string>

/// Live HLS under "/hls/<id>/": "live.m3u8", a sliding window of segments that gains one
/// segment per segment duration from the server's start; "seg-<n>.ts", segment n of the live
/// sequence (the generated clip repeats, with a discontinuity at each repeat); and for the
/// encrypted stations "aes.key", the AES-128 key (segments encrypted with the IV taken from
/// their sequence number).
class HlsEndpoints {
public:
    static constexpr std::int64_t kWindow = 6;

    HlsEndpoints(const Catalogue &catalogue, const MediaLibrary &media,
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

    const Catalogue &catalogue_;
    const MediaLibrary &media_;
    const std::chrono::steady_clock::time_point &epoch_;
};
