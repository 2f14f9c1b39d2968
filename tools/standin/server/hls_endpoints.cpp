/*
 * Serves the generated clip as HLS in several forms: a live window, a single pass, byte ranges and
 * fragmented MP4. The handlers look up the station first or reject it with a 404, then build the
 * answer from media held in memory. No live state is stored: the live edge is worked out from the
 * clock and the epoch on each request, so playlist and segment agree without sharing a counter.
 * Playlists name their media relative to "/hls/<id>/", which leads the client back to the matching
 * route for the same station.
 */
#include "tools/standin/server/hls_endpoints.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

// How far behind the live edge a segment can still be fetched by a slow client.
constexpr std::int64_t kKeptBehind = 3 * HlsEndpoints::kWindow;

void notFound(httplib::Response &res) {
    res.status = 404;
    res.set_content("Not found\n", "text/plain; charset=utf-8");
}

// AES-128-CBC with the sequence number as a big-endian 16-byte IV, which is what HLS clients
// assume when the key tag names no IV. The key must hold at least 16 bytes, as OpenSSL reads that
// many without checking.
std::string encrypt(const std::string &plain, const std::string &key, std::int64_t sequence) {
    unsigned char iv[16] = {};
    // Fills the last eight bytes, lowest byte last: sequence 258 gives iv[15] = 2 and iv[14] = 1,
    // the rest staying 0.
    for (int i = 0; i < 8; ++i) {
        iv[15 - i] =
            static_cast<unsigned char>((static_cast<std::uint64_t>(sequence) >> (8 * i)) & 0xff);
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes, so one extra block is always enough: 188 bytes become 192, and
    // 32 become 48. The text is cut to the real length at the end.
    std::string out(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.data()), iv) != 1 ||
        EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                          reinterpret_cast<const unsigned char *>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(out.data()) + written,
                            &last) != 1) {
        throw std::runtime_error("AES-128 encryption failed");
    }
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return out;
}

// Needs at least one segment, since the sum is divided by their number. Using the mean keeps the
// live edge in step with real time over a whole clip even when segments differ: lengths of 2, 2
// and 1 seconds advance three segments every 5 seconds.
double averageSeconds(const std::vector<MediaLibrary::Segment> &segments) {
    double total = 0;
    for (const auto &segment : segments) {
        total += segment.seconds;
    }
    return total / static_cast<double>(segments.size());
}

} // namespace

// Only references are kept, so all four arguments must outlive this object. The epoch is read anew
// on each request, so a later change to the caller's variable moves the live edge.
HlsEndpoints::HlsEndpoints(const Catalogue &catalogue, const MediaLibrary &media,
                           const HlsMedia &hlsMedia,
                           const std::chrono::steady_clock::time_point &epoch)
    : catalogue_(catalogue), media_(media), hlsMedia_(hlsMedia), epoch_(epoch) {
}

// The handlers capture this object, which must outlive their use by the router. Group 1 is the
// station id and group 2, where present, the segment number. The digit limits keep std::stoll
// within range, so a longer number finds no route here instead of throwing.
void HlsEndpoints::install(Router &router) {
    router.get(R"(/hls/([^/]+)/live\.m3u8)",
               [this](const httplib::Request &req, httplib::Response &res) { playlist(req, res); });
    router.get(R"(/hls/([^/]+)/seg-([0-9]{1,15})\.ts)",
               [this](const httplib::Request &req, httplib::Response &res) { segment(req, res); });
    router.get(R"(/hls/([^/]+)/aes\.key)",
               [this](const httplib::Request &req, httplib::Response &res) { key(req, res); });
    router.get(R"(/hls/([^/]+)/master\.m3u8)",
               [this](const httplib::Request &req, httplib::Response &res) { master(req, res); });
    router.get(
        R"(/hls/([^/]+)/vod\.m3u8)",
        [this](const httplib::Request &req, httplib::Response &res) { vodPlaylist(req, res); });
    router.get(
        R"(/hls/([^/]+)/vod-([0-9]{1,6})\.ts)",
        [this](const httplib::Request &req, httplib::Response &res) { vodSegment(req, res); });
    router.get(
        R"(/hls/([^/]+)/ranges\.m3u8)",
        [this](const httplib::Request &req, httplib::Response &res) { rangesPlaylist(req, res); });
    router.get(R"(/hls/([^/]+)/all\.ts)", [this](const httplib::Request &req,
                                                 httplib::Response &res) { rangesFile(req, res); });
    router.get(
        R"(/hls/([^/]+)/fmp4\.m3u8)",
        [this](const httplib::Request &req, httplib::Response &res) { fmp4Playlist(req, res); });
    router.get(R"(/hls/([^/]+)/init\.mp4)",
               [this](const httplib::Request &req, httplib::Response &res) { fmp4Init(req, res); });
    router.get(
        R"(/hls/([^/]+)/frag-([0-9]{1,6})\.m4s)",
        [this](const httplib::Request &req, httplib::Response &res) { fmp4Fragment(req, res); });
}

// Derived from the id alone, so the key route and the segment encryption agree without storing a
// key, and the key stays the same across restarts. SHA-256 gives 32 bytes, of which AES-128 takes
// the first 16.
std::string HlsEndpoints::keyFor(const CatalogueStation &station) {
    return QCryptographicHash::hash(QByteArray::fromStdString("key:" + station.id),
                                    QCryptographicHash::Sha256)
        .left(16)
        .toStdString();
}

// Returns null both for an unknown id and for a station of another kind; callers answer 404 to
// either.
const CatalogueStation *HlsEndpoints::hlsStation(const httplib::Request &req) const {
    const CatalogueStation *station = catalogue_.find(req.matches[1]);
    if (!station ||
        (station->kind != StreamKind::Hls && station->kind != StreamKind::HlsEncrypted)) {
        return nullptr;
    }
    return station;
}

std::int64_t HlsEndpoints::liveSequence(int tune) const {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
    // The first window is there from the start, as if the station had been on air before.
    return kWindow - 1 +
           static_cast<std::int64_t>(std::floor(elapsed / averageSeconds(media_.segments(tune))));
}

// Lists the newest kWindow segments. Numbers grow without end while the clip has only `count`
// segments, so number n shows segment n % count: with 5 segments, number 12 is segment 2.
void HlsEndpoints::playlist(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *station = hlsStation(req);
    if (!station) {
        notFound(res);
        return;
    }
    const auto &segments = media_.segments(station->tune);
    const auto count = static_cast<std::int64_t>(segments.size());
    const std::int64_t last = liveSequence(station->tune);
    const std::int64_t first = last - kWindow + 1;
    double longest = 0;
    for (const auto &segment : segments) {
        longest = std::max(longest, segment.seconds);
    }
    // Each repeat of the clip starts a discontinuity; count those already slid out of view.
    const std::int64_t discontinuities = first > 0 ? (first - 1) / count : 0;

    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n";
    // Rounded up so that no listed segment exceeds the target: a longest segment of 2.005 seconds
    // gives 3.
    text += "#EXT-X-TARGETDURATION:" + std::to_string(static_cast<int>(std::ceil(longest))) + "\n";
    text += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    text += "#EXT-X-DISCONTINUITY-SEQUENCE:" + std::to_string(discontinuities) + "\n";
    if (station->kind == StreamKind::HlsEncrypted) {
        text += "#EXT-X-KEY:METHOD=AES-128,URI=\"aes.key\"\n";
    }
    for (std::int64_t n = first; n <= last; ++n) {
        // Number 0 also starts the clip, but nothing comes before it, so it gets no mark.
        if (n > 0 && n % count == 0) {
            text += "#EXT-X-DISCONTINUITY\n";
        }
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f",
                      segments[static_cast<std::size_t>(n % count)].seconds);
        text += "#EXTINF:" + std::string(duration) + ",\n";
        text += "seg-" + std::to_string(n) + ".ts\n";
    }
    // The list changes as the window slides, so a cached copy would hide new segments.
    res.set_header("Cache-Control", "no-cache, no-store");
    res.set_content(text, "application/vnd.apple.mpegurl");
}

// Serves a wider range than the playlist lists, so a client holding an older playlist can still
// fetch from it. Numbers past the live edge get a 404, as on a real live station.
void HlsEndpoints::segment(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *station = hlsStation(req);
    if (!station) {
        notFound(res);
        return;
    }
    const std::int64_t sequence = std::stoll(req.matches[2]);
    const std::int64_t last = liveSequence(station->tune);
    // With the newest at 30, numbers 12 to 30 are served, although the playlist lists only 25 to
    // 30.
    if (sequence > last || sequence < last - kKeptBehind) {
        notFound(res);
        return;
    }
    const auto &segments = media_.segments(station->tune);
    const std::string &plain =
        segments[static_cast<std::size_t>(sequence % static_cast<std::int64_t>(segments.size()))]
            .bytes;
    // The IV comes from the live number, not from the position in the clip, because the client
    // derives it from the playlist's media sequence. In a clip of 5, numbers 2 and 7 carry the
    // same audio but encrypt differently.
    res.set_content(station->kind == StreamKind::HlsEncrypted
                        ? encrypt(plain, keyFor(*station), sequence)
                        : plain,
                    "video/mp2t");
}

// An unencrypted HLS station has no key to offer, so it gets the same 404 as an unknown one.
void HlsEndpoints::key(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *station = hlsStation(req);
    if (!station || station->kind != StreamKind::HlsEncrypted) {
        notFound(res);
        return;
    }
    res.set_header("Cache-Control", "no-cache, no-store");
    res.set_content(keyFor(*station), "application/octet-stream");
}

namespace {

std::string durationText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Takes the longest segment rounded up, the same rule as in the live playlist.
std::string targetDurationLine(const std::vector<MediaLibrary::Segment> &segments) {
    double longest = 0;
    for (const auto &segment : segments) {
        longest = std::max(longest, segment.seconds);
    }
    return "#EXT-X-TARGETDURATION:" + std::to_string(static_cast<int>(std::ceil(longest))) + "\n";
}

void replyPlaylist(httplib::Response &res, const std::string &text) {
    res.set_header("Cache-Control", "no-cache, no-store");
    res.set_content(text, "application/vnd.apple.mpegurl");
}

} // namespace

// Variant and audio rendition lead to the same live playlist. The query only makes the two
// addresses differ; the route matches the path alone and the playlist handler does not read it.
void HlsEndpoints::master(const httplib::Request &req, httplib::Response &res) const {
    if (!hlsStation(req)) {
        notFound(res);
        return;
    }
    replyPlaylist(res, "#EXTM3U\n#EXT-X-VERSION:3\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=140000,CODECS=\"mp4a.40.2\",AUDIO=\"aud\"\n"
                       "live.m3u8?variant=1\n"
                       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"main\",DEFAULT=YES,"
                       "AUTOSELECT=YES,URI=\"live.m3u8\"\n");
}

// The sequence starts at 0, so the n in "vod-<n>.ts" is also the media sequence number. The IV in
// vodSegment depends on that.
void HlsEndpoints::vodPlaylist(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *station = hlsStation(req);
    if (!station) {
        notFound(res);
        return;
    }
    const auto &segments = media_.segments(station->tune);
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    text += targetDurationLine(segments) + "#EXT-X-MEDIA-SEQUENCE:0\n";
    if (station->kind == StreamKind::HlsEncrypted) {
        text += "#EXT-X-KEY:METHOD=AES-128,URI=\"aes.key\"\n";
    }
    for (std::size_t n = 0; n < segments.size(); ++n) {
        text += "#EXTINF:" + durationText(segments[n].seconds) + ",\nvod-" + std::to_string(n) +
                ".ts\n";
    }
    replyPlaylist(res, text + "#EXT-X-ENDLIST\n");
}

void HlsEndpoints::vodSegment(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *station = hlsStation(req);
    if (!station) {
        notFound(res);
        return;
    }
    const auto &segments = media_.segments(station->tune);
    const auto n = static_cast<std::size_t>(std::stoll(req.matches[2]));
    // A single pass does not wrap around, unlike the live sequence: with 5 segments, 0 to 4 exist
    // and 5 is a 404.
    if (n >= segments.size()) {
        notFound(res);
        return;
    }
    res.set_content(station->kind == StreamKind::HlsEncrypted
                        ? encrypt(segments[n].bytes, keyFor(*station), static_cast<std::int64_t>(n))
                        : segments[n].bytes,
                    "video/mp2t");
}

// For segments of 1000 and 1500 bytes the ranges are "1000@0" and "1500", the second starting at
// byte 1000. There is no key tag, even for an encrypted station, because rangesFile sends the
// plain bytes.
void HlsEndpoints::rangesPlaylist(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *station = hlsStation(req);
    if (!station) {
        notFound(res);
        return;
    }
    const auto &segments = media_.segments(station->tune);
    std::string text = "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    text += targetDurationLine(segments) + "#EXT-X-MEDIA-SEQUENCE:0\n";
    for (std::size_t n = 0; n < segments.size(); ++n) {
        // The first range names its offset, the others follow on from the one before.
        text += "#EXTINF:" + durationText(segments[n].seconds) +
                ",\n#EXT-X-BYTERANGE:" + std::to_string(segments[n].bytes.size()) +
                (n == 0 ? "@0" : "") + "\nall.ts\n";
    }
    replyPlaylist(res, text + "#EXT-X-ENDLIST\n");
}

void HlsEndpoints::rangesFile(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *station = hlsStation(req);
    if (!station) {
        notFound(res);
        return;
    }
    // Must join the segments in playlist order with nothing between them, or the ranges would
    // point at the wrong bytes.
    std::string all;
    for (const auto &segment : media_.segments(station->tune)) {
        all += segment.bytes;
    }
    if (req.ranges.size() == 1) {
        // httplib cuts the asked-for bytes out of the whole body of a 206 answer.
        res.status = 206;
    }
    res.set_content(all, "video/mp2t");
}

// The fragments belong to no tune, so every HLS station gets the same ones, unencrypted. The map
// tag points to the initialization section, without which a client cannot decode them.
void HlsEndpoints::fmp4Playlist(const httplib::Request &req, httplib::Response &res) const {
    if (!hlsStation(req)) {
        notFound(res);
        return;
    }
    const auto &fragments = hlsMedia_.fragments();
    std::string text = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    text += targetDurationLine(fragments) + "#EXT-X-MEDIA-SEQUENCE:0\n";
    text += "#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MAP:URI=\"init.mp4\"\n";
    for (std::size_t n = 0; n < fragments.size(); ++n) {
        text += "#EXTINF:" + durationText(fragments[n].seconds) + ",\nfrag-" + std::to_string(n) +
                ".m4s\n";
    }
    replyPlaylist(res, text + "#EXT-X-ENDLIST\n");
}

void HlsEndpoints::fmp4Init(const httplib::Request &req, httplib::Response &res) const {
    if (!hlsStation(req)) {
        notFound(res);
        return;
    }
    res.set_content(hlsMedia_.init(), "video/mp4");
}

void HlsEndpoints::fmp4Fragment(const httplib::Request &req, httplib::Response &res) const {
    const auto n = static_cast<std::size_t>(std::stoll(req.matches[2]));
    // The bound is checked before the fragment is indexed below; the playlist numbers run from 0
    // to one less than the size.
    if (!hlsStation(req) || n >= hlsMedia_.fragments().size()) {
        notFound(res);
        return;
    }
    res.set_content(hlsMedia_.fragments()[n].bytes, "video/mp4");
}
