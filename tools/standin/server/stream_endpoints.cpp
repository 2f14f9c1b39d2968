/*
 * Plays a station's clip in an endless loop at broadcast pace. stream() checks the request, fills
 * a Listener and hands httplib a provider that shares it; each provider call compares the audio
 * due by the clock with the audio sent, then waits or sends a chunk. Titles are timed from the
 * server's epoch, while pacing runs from the moment each listener connects.
 */
#include "tools/standin/server/stream_endpoints.h"

#include "tools/standin/server/icy_interleaver.h"
#include "tools/standin/server/title_script.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// The most audio sent in one provider call, about half a second at 64 kbit/s.
constexpr std::size_t kChunk = 4096;
// Like a broadcast server, send a little ahead at first so a player starts at once.
constexpr std::size_t kBurstSeconds = 2;
// "?burst=N" sends the first N seconds at once, as fast as the client reads.
constexpr std::size_t kMaxBurstSeconds = 3600;
// "?speed=N" then sends N seconds of audio a second, so that hours of a station pass in minutes.
constexpr std::size_t kMaxSpeed = 100;
// How long a listener that is ahead of the clock waits before the next look; at 64 kbit/s about
// 320 bytes fall due in that time.
constexpr auto kIdle = std::chrono::milliseconds(40);
struct Listener {
    // Clip and station are borrowed from the media library and the catalogue, which must outlive
    // the response.
    const MediaLibrary::Clip *clip = nullptr;
    const CatalogueStation *station = nullptr;
    // The next byte to read within the clip; it wraps to 0 at the end, while audioSent keeps
    // growing.
    std::size_t position = 0;
    // Counts audio without the interleaved metadata, since the pace is worked out in audio bytes.
    std::size_t audioSent = 0;
    std::chrono::steady_clock::time_point start;
    double burst = 0;
    double speed = 1;
    std::optional<IcyInterleaver> icy;
    TitleScript titles;
};

/// A whole-number query parameter within [least, most], read into `value` when present.
struct WholeParam {
    const char *name;
    std::size_t least;
    std::size_t most;
    std::size_t *value;

    /// False when the request has it, but as no number within bounds.
    [[nodiscard]] bool read(const httplib::Request &req) const {
        if (!req.has_param(name)) {
            return true;
        }
        const std::string text = req.get_param_value(name);
        std::size_t parsed = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // The whole text must be used up, so "12x", "-1" and an empty value all fail. On failure
        // the target keeps its default.
        if (error != std::errc() || end != text.data() + text.size() || parsed < least ||
            parsed > most) {
            return false;
        }
        *value = parsed;
        return true;
    }
};

} // namespace

StreamEndpoints::StreamEndpoints(const Catalogue &catalogue, const MediaLibrary &media,
                                 const Router &router,
                                 const std::chrono::steady_clock::time_point &epoch)
    : catalogue_(catalogue), media_(media), router_(router), epoch_(epoch) {
}

void StreamEndpoints::install(Router &router) {
    // "/streams/abc.mp3" gives "abc" as match 1 and "mp3" as match 2.
    router.get(R"(/streams/([^/]+)\.(mp3|aac))",
               [this](const httplib::Request &req, httplib::Response &res) { stream(req, res); });
}

std::string StreamEndpoints::titleAt(const CatalogueStation &station,
                                     std::chrono::steady_clock::time_point now) const {
    // Uses a default TitleScript, so title parameters from a listener's own request do not show
    // here.
    const TitleScript songs;
    return songs.title(station, songs.slotAt(now - epoch_));
}

void StreamEndpoints::stream(const httplib::Request &req, httplib::Response &res) const {
    const CatalogueStation *station = catalogue_.find(req.matches[1]);
    const bool mp3 = req.matches[2] == "mp3";
    // "?kbps=128" or "?kbps=320" picks a higher MP3 rate than the stations' own.
    const int kbps = req.has_param("kbps") ? std::atoi(req.get_param_value("kbps").c_str())
                                           : MediaLibrary::kMp3Kbps[0];
    const bool knownRate = std::find(MediaLibrary::kMp3Kbps.begin(), MediaLibrary::kMp3Kbps.end(),
                                     kbps) != MediaLibrary::kMp3Kbps.end();
    // The extension must fit the station's kind, and AAC takes no "kbps" at all. Checking the rate
    // here also keeps mp3() from throwing std::out_of_range.
    if (!station || station->kind != (mp3 ? StreamKind::Mp3 : StreamKind::Aac) ||
        (!mp3 && req.has_param("kbps")) || !knownRate) {
        res.status = 404;
        res.set_content("No such stream\n", "text/plain; charset=utf-8");
        return;
    }
    const auto titles = TitleScript::fromRequest(req);
    if (!titles) {
        res.status = 400;
        res.set_content("Bad title parameters\n", "text/plain; charset=utf-8");
        return;
    }
    // The provider runs after this function has returned, so the state is shared with the lambda
    // and not kept on the stack.
    auto listener = std::make_shared<Listener>();
    listener->titles = *titles;
    listener->clip = mp3 ? &media_.mp3(station->tune, kbps) : &media_.aac(station->tune);
    listener->station = station;
    listener->start = std::chrono::steady_clock::now();
    // "?metaint=N" plays a server that interleaves metadata at N even when asked not to.
    std::size_t metaInt = req.get_header_value("Icy-MetaData") == "1" ? kMetaInt : 0;
    std::size_t burst = kBurstSeconds;
    std::size_t speed = 1;
    // The defaults set above stay when a parameter is absent. "metaint" starts at 1, so 0 is
    // refused and does not turn metadata off, whereas "burst=0" is allowed.
    const std::initializer_list<WholeParam> params{{"metaint", 1, kMaxMetaInt, &metaInt},
                                                   {"burst", 0, kMaxBurstSeconds, &burst},
                                                   {"speed", 1, kMaxSpeed, &speed}};
    for (const WholeParam &param : params) {
        if (!param.read(req)) {
            res.status = 400;
            res.set_content(std::string("Bad ") + param.name + "\n", "text/plain; charset=utf-8");
            return;
        }
    }
    listener->burst = static_cast<double>(burst);
    listener->speed = static_cast<double>(speed);
    if (metaInt > 0) {
        listener->icy.emplace(metaInt);
        res.set_header("icy-metaint", std::to_string(metaInt));
    }
    res.set_header("icy-name", station->name);
    // Needs a station with at least one tag, as front() on an empty list is undefined.
    res.set_header("icy-genre", station->tags.front());
    res.set_header("icy-br", std::to_string(kbps));
    res.set_header("Cache-Control", "no-cache, no-store");

    // Taken from the clip's real size, so the pace fits the encoded data: 480000 bytes over 60
    // seconds would give 8000 a second.
    const double bytesPerSecond =
        static_cast<double>(listener->clip->bytes.size()) / listener->clip->seconds;
    // No length is given, so the stream lasts until the provider returns false.
    res.set_content_provider(mp3 ? "audio/mpeg" : "audio/aac", [this, listener, bytesPerSecond](
                                                                   std::size_t,
                                                                   httplib::DataSink &sink) {
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - listener->start).count();
        // At 8000 bytes a second with the default burst of 2, 16000 bytes are due at once and
        // 24000 after one second; with "speed=10" it is 96000 after one second.
        const auto due = static_cast<std::size_t>((listener->burst + elapsed * listener->speed) *
                                                  bytesPerSecond);
        if (listener->audioSent >= due) {
            // Ends the stream when the server stops or the client has gone; otherwise httplib
            // calls again with nothing written.
            return router_.pause(kIdle) && sink.is_writable();
        }
        const std::string &clip = listener->clip->bytes;
        std::string audio;
        const std::size_t want = std::min(kChunk, due - listener->audioSent);
        // A chunk may run over the end of the clip. With 10000 bytes and position 8000, a want of
        // 4096 takes 2000, wraps to 0 and takes 2096 more. The clip must not be empty, or the loop
        // could not advance.
        while (audio.size() < want) {
            const std::size_t take =
                std::min(want - audio.size(), clip.size() - listener->position);
            audio.append(clip, listener->position, take);
            listener->position = (listener->position + take) % clip.size();
        }
        listener->audioSent += audio.size();
        if (!listener->icy) {
            return sink.write(audio.data(), audio.size());
        }
        std::string out;
        // The slot counts from the epoch and not from listener->start, so listeners with equal
        // title parameters get the same title at the same moment, whenever they joined.
        listener->icy->append(
            audio,
            listener->titles.title(*listener->station, listener->titles.slotAt(now - epoch_)), out);
        return sink.write(out.data(), out.size());
    });
}
