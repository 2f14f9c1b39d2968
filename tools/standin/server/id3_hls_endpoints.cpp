/*
 * Answers a live playlist and its segments from one looping AAC clip, without keeping state per
 * listener: both handlers work out the newest segment number from the clock and the epoch. A
 * request first passes the station, title and tag checks, and failing one of them gives 404. The
 * playlist lists the current window and copies the query onto the segment links. The segment
 * handler turns the number in such a link into a piece of the clip, a title and a timestamp.
 */
#include "tools/standin/server/id3_hls_endpoints.h"

#include "tools/standin/server/title_script.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

constexpr double kSegmentSeconds = 2.0;
constexpr int kSamplesPerFrame = 1024;
// The position is the sampling frequency index of an ADTS header, so the order matters: index 4
// means 44100.
constexpr std::array<int, 13> kSampleRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                           22050, 16000, 12000, 11025, 8000,  7350};
const std::string kTimestampOwner = "com.apple.streaming.transportStreamTimestamp";

// Big-endian with seven bits a byte, the top bit left clear so that a size cannot look like an
// audio sync word: 300 becomes 00 00 02 2C. Four bytes hold 28 bits; higher bits are dropped.
std::string syncSafe(std::size_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(3 - i)] = static_cast<char>((value >> (7 * i)) & 0x7f);
    }
    return out;
}

// The size counts the data alone, without the ten bytes of id, size and flags. The id must have at
// least four characters.
std::string frame(const char *id, const std::string &data) {
    return std::string(id, 4) + syncSafe(data.size()) + std::string(2, '\0') + data;
}

// The zero byte ends the owner string; the timestamp follows as eight big-endian bytes.
std::string timestampFrame(std::int64_t pts) {
    std::string stamp(8, '\0');
    for (int i = 0; i < 8; ++i) {
        stamp[static_cast<std::size_t>(7 - i)] =
            static_cast<char>((static_cast<std::uint64_t>(pts) >> (8 * i)) & 0xff);
    }
    return frame("PRIV", kTimestampOwner + std::string(1, '\0') + stamp);
}

// "malformed" for broken tags, "" for well-formed ones; none for anything else.
std::optional<std::string> tagKind(const httplib::Request &req) {
    if (!req.has_param("id3")) {
        return std::string();
    }
    const std::string kind = req.get_param_value("id3");
    return kind == "malformed" ? std::optional(kind) : std::nullopt;
}

void notFound(httplib::Response &res) {
    res.status = 404;
    res.set_content("Not found\n", "text/plain; charset=utf-8");
}

} // namespace

Id3HlsEndpoints::Id3HlsEndpoints(const Catalogue &catalogue, const MediaLibrary &media,
                                 const std::chrono::steady_clock::time_point &epoch)
    : catalogue_(catalogue), media_(media), epoch_(epoch) {
}

void Id3HlsEndpoints::install(Router &router) {
    router.get(R"(/hls/([^/]+)/id3\.m3u8)",
               [this](const httplib::Request &req, httplib::Response &res) { playlist(req, res); });
    // At most fifteen digits, so the number always fits the 64-bit conversion in segment().
    router.get(R"(/hls/([^/]+)/id3-([0-9]{1,15})\.aac)",
               [this](const httplib::Request &req, httplib::Response &res) { segment(req, res); });
}

std::string Id3HlsEndpoints::id3Tag(std::int64_t pts, const std::string &title) {
    std::string frames = timestampFrame(pts);
    const std::size_t separator = title.find(" - ");
    // Splits only where one separator has text on both sides: "A - B" gives artist A and title B,
    // while "A - B - C" stays whole as the title, since it is unclear where the artist ends.
    const bool both = separator != std::string::npos && separator > 0 &&
                      separator + 3 < title.size() &&
                      title.find(" - ", separator + 1) == std::string::npos;
    // Encoding 3: UTF-8.
    if (both) {
        frames += frame("TPE1", "\x03" + title.substr(0, separator));
        frames += frame("TIT2", "\x03" + title.substr(separator + 3));
    } else {
        frames += frame("TIT2", "\x03" + title);
    }
    return std::string("ID3\x04\x00\x00", 6) + syncSafe(frames.size()) + frames;
}

// The timestamp frame comes first and is well formed in each kind; the damage follows it, or sits
// in the tag header for kind 1.
std::string Id3HlsEndpoints::malformedId3Tag(std::int64_t pts, const std::string &title, int kind) {
    std::string frames = timestampFrame(pts);
    if (kind == 0) {
        // The frame says 256 MiB; the tag ends after a few bytes of it.
        frames +=
            "TIT2" + std::string("\x7f\x7f\x7f\x7f", 4) + std::string(2, '\0') + "\x03" + title;
        return std::string("ID3\x04\x00\x00", 6) + syncSafe(frames.size()) + frames;
    }
    if (kind == 1) {
        frames += frame("TIT2", "\x03" + title);
        // Syncsafe bytes must have a clear top bit, which 0xFF breaks. The frames themselves are
        // sound.
        return std::string("ID3\x04\x00\x00", 6) + std::string("\xff\xff\xff\xff", 4) + frames;
    }
    std::string artist;
    // 5120 pairs make 10240 bytes. Without a byte order mark a pair reads as U+6674 or U+7466,
    // depending on the byte order the reader assumes.
    for (int i = 0; i < 5 * 1024; ++i) {
        artist += std::string("\x66\x74", 2);
    }
    // ID3v2.4 defines the encodings 0 to 3, so 9 is unknown. The sizes in this tag are correct.
    frames += frame("TIT2", "\x09" + title);
    frames += frame("TPE1", "\x01" + artist);
    return std::string("ID3\x04\x00\x00", 6) + syncSafe(frames.size()) + frames;
}

const CatalogueStation *Id3HlsEndpoints::station(const httplib::Request &req) const {
    const CatalogueStation *found = catalogue_.find(req.matches[1]);
    if (!found || (found->kind != StreamKind::Hls && found->kind != StreamKind::HlsEncrypted)) {
        return nullptr;
    }
    return found;
}

// Walks the clip frame by frame and starts a new piece once the current one has reached two
// seconds. At 44100 Hz a frame lasts 23.2 ms, so a piece takes 87 frames, about 2.02 s. The result
// holds at least one piece, even when no frame can be read, so callers can take a remainder by its
// size.
std::vector<Id3HlsEndpoints::Piece>
Id3HlsEndpoints::pieces(const CatalogueStation &hlsStation) const {
    const MediaLibrary::Clip *clip = nullptr;
    try {
        clip = &media_.aac(hlsStation.tune);
    } catch (const std::out_of_range &) {
        clip = &media_.aac(0);
    }
    // Whole ADTS frames, about two seconds a piece.
    std::vector<Piece> out(1);
    const std::string &bytes = clip->bytes;
    std::size_t at = 0;
    while (at + 7 <= bytes.size()) {
        const auto *head = reinterpret_cast<const unsigned char *>(bytes.data() + at);
        // Twelve sync bits and a zero layer must match; the mask leaves out the MPEG version bit
        // and the checksum flag, so either value of those passes.
        if (head[0] != 0xFF || (head[1] & 0xF6) != 0xF0) {
            break;
        }
        // The frame length is 13 bits spread over three bytes and includes the header, hence the
        // lower limit of 7 below; a smaller value could also stop the walk from advancing.
        const std::size_t length = (static_cast<std::size_t>(head[3] & 0x03) << 11) |
                                   (static_cast<std::size_t>(head[4]) << 3) |
                                   (static_cast<std::size_t>(head[5]) >> 5);
        const std::size_t rateIndex = (head[2] & 0x3C) >> 2;
        if (length < 7 || at + length > bytes.size() || rateIndex >= kSampleRates.size()) {
            break;
        }
        if (out.back().seconds >= kSegmentSeconds) {
            out.emplace_back();
        }
        out.back().bytes.append(bytes, at, length);
        out.back().seconds += static_cast<double>(kSamplesPerFrame) / kSampleRates[rateIndex];
        at += length;
    }
    // A tail shorter than one second is dropped, so the loop has no segment far shorter than the
    // playlist's usual two seconds. A single piece is kept whatever its length.
    if (out.size() > 1 && out.back().seconds < kSegmentSeconds / 2) {
        out.pop_back();
    }
    return out;
}

// Starts at 5 rather than 0, so the window is full from the outset with segments 0 to 5. After 7 s
// the result is 8 and the window runs from 3 to 8.
std::int64_t Id3HlsEndpoints::liveSequence() const {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
    return kWindow - 1 + static_cast<std::int64_t>(std::floor(elapsed / kSegmentSeconds));
}

void Id3HlsEndpoints::playlist(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *found = station(req);
    const auto titles = TitleScript::fromRequest(req);
    const auto tags = tagKind(req);
    if (!found || !titles || !tags) {
        notFound(res);
        return;
    }
    std::string query = titles->query();
    if (!tags->empty()) {
        query += (query.empty() ? "?id3=" : "&id3=") + *tags;
    }
    const auto parts = pieces(*found);
    const auto count = static_cast<std::int64_t>(parts.size());
    const std::int64_t last = liveSequence();
    const std::int64_t first = last - kWindow + 1;
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n";
    text += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    for (std::int64_t n = first; n <= last; ++n) {
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f",
                      parts[static_cast<std::size_t>(n % count)].seconds);
        text += "#EXTINF:" + std::string(duration) + ",\n";
        text += "id3-" + std::to_string(n) + ".aac" + query + "\n";
    }
    res.set_header("Cache-Control", "no-cache, no-store");
    res.set_content(text, "application/vnd.apple.mpegurl");
}

void Id3HlsEndpoints::segment(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *found = station(req);
    const auto titles = TitleScript::fromRequest(req);
    const auto tags = tagKind(req);
    if (!found || !titles || !tags) {
        notFound(res);
        return;
    }
    const std::int64_t sequence = std::stoll(req.matches[2]);
    const std::int64_t last = liveSequence();
    // Segments stay available for a while after they leave the playlist, for players that lag
    // behind: with 30 as the newest, 12 to 30 are served. Later numbers do not exist yet.
    if (sequence > last || sequence < last - 3 * kWindow) {
        notFound(res);
        return;
    }
    const auto parts = pieces(*found);
    // Each segment advances the 90 kHz clock by 180000 ticks. The mask below keeps 33 bits, the
    // width of a transport stream timestamp, so segment 47722 wraps round to 25408.
    const auto pts = static_cast<std::int64_t>(
        std::llround(static_cast<double>(sequence) * kSegmentSeconds * 90000.0));
    const std::string title = titles->title(*found, sequence);
    // 3 stands for a well-formed tag. With broken tags asked for, segments 8, 9 and 10 get kinds
    // 0, 1 and 2, and segment 11 a sound one.
    const int broken = tags->empty() ? 3 : static_cast<int>(sequence % 4);
    res.set_content(
        (broken == 3 ? id3Tag(pts & 0x1FFFFFFFFLL, title)
                     : malformedId3Tag(pts & 0x1FFFFFFFFLL, title, broken)) +
            parts[static_cast<std::size_t>(sequence % static_cast<std::int64_t>(parts.size()))]
                .bytes,
        "audio/aac");
}
