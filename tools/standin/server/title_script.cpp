/*
 * Turns a request's query parameters into a rule for song titles, and that rule back into a query.
 * The caller parses the request once, asks slotAt which title number is due, and passes that
 * number to title, which builds the bytes. Nothing is stored between calls: within one process the
 * same rule, station and number give the same title, so listeners who ask at different moments
 * agree.
 */
#include "tools/standin/server/title_script.h"

#include <array>
#include <charconv>
#include <functional>
#include <string_view>
#include <utility>

namespace {

constexpr std::array<std::string_view, 10> kArtists{
    "The Lantern Keepers", "Mira Solvane", "Copper Tide",   "Juno Bellweather", "Static Orchard",
    "Pale Harbor",         "Tomas Ferrow", "Velvet Signal", "Ada Quillfeather", "North of Nine"};
constexpr std::array<std::string_view, 10> kSongs{
    "Paper Moons",   "Slow River",     "Night Ferry", "Glass Garden", "Tin Roof Rain",
    "Morning Relay", "Lighthouse Hum", "Blue Static", "Kite Weather", "Quiet Engines"};

// Accepts only a whole decimal number from 1 to `max`. from_chars skips no spaces and stops at the
// first foreign character, so "30x" fails the `end` check, "-5" parses but fails the lower bound,
// and a number too large for 64 bits sets `error`.
std::optional<std::int64_t> parseCount(const std::string &text, std::int64_t max) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > max) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<TitleScript> TitleScript::fromRequest(const httplib::Request &req) {
    TitleScript script;
    if (req.has_param("titleEvery")) {
        const auto ms = parseCount(req.get_param_value("titleEvery"), kMaxEveryMs);
        if (!ms) {
            return std::nullopt;
        }
        script.every = std::chrono::milliseconds(*ms);
    }
    if (req.has_param("titles")) {
        const std::string kind = req.get_param_value("titles");
        if (kind == "songs") {
            script.kind = Kind::Songs;
        } else if (kind == "numbered") {
            script.kind = Kind::Numbered;
        } else if (kind == "hostile") {
            script.kind = Kind::Hostile;
        } else if (kind == "long") {
            script.kind = Kind::Long;
        } else if (kind == "control") {
            script.kind = Kind::Control;
        } else if (kind == "latin1") {
            script.kind = Kind::Latin1;
        } else if (kind == "empty") {
            script.kind = Kind::Empty;
        } else {
            // Matching is exact, so "Songs" or an empty value rejects the whole request instead of
            // falling back to the default.
            return std::nullopt;
        }
    }
    return script;
}

// Division truncates: with `every` at 30000 ms, 65000 ms gives slot 2. parseCount admits no
// interval below 1 ms, which keeps the divisor from being zero.
std::int64_t TitleScript::slotAt(std::chrono::steady_clock::duration elapsed) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / every.count();
}

std::string TitleScript::title(const CatalogueStation &station, std::int64_t slot) const {
    // The hash gives each station its own starting point, and each slot moves the artist on by
    // one. If index is 23 at slot 0, the artist is number 3 and the song (2 + 0) % 10 = 2; at slot
    // 10 index is 33, so artist 3 returns with song (3 + 10) % 10 = 3.
    const std::size_t index = std::hash<std::string>{}(station.id) + static_cast<std::size_t>(slot);
    const std::string artist(kArtists[index % kArtists.size()]);
    switch (kind) {
    case Kind::Songs:
        return artist + " - " +
               std::string(kSongs[(index / kArtists.size() + static_cast<std::size_t>(slot)) %
                                  kSongs.size()]);
    case Kind::Numbered:
        return artist + " - Track " + std::to_string(slot);
    case Kind::Long:
        return "Long " + std::to_string(slot) + " " + std::string(kLongTitleBytes, 'x');
    case Kind::Control:
        return "Ctl\x01\x02\x1b[31m " + std::to_string(slot) + "\r\n\tend\x7f";
    case Kind::Latin1:
        // 0xE9 would open a multi-byte UTF-8 sequence but a space follows it, and 0xFF and 0xFE
        // occur nowhere in UTF-8, so a strict decoder must reject this title.
        return "Caf\xe9 " + std::to_string(slot) + " \xff\xfe";
    case Kind::Empty:
        return {};
    case Kind::Hostile: {
        constexpr std::array<Kind, 5> kTurns{Kind::Long, Kind::Control, Kind::Latin1, Kind::Empty,
                                             Kind::Numbered};
        // A copy with one of the plain kinds does the work. kTurns leaves out Hostile, so the call
        // recurses once at most; slot 7 gives 7 % 5 = 2, the Latin-1 title. The slot must not be
        // negative, or the index leaves the array.
        TitleScript turn = *this;
        turn.kind = kTurns[static_cast<std::size_t>(slot % 5)];
        return turn.title(station, slot);
    }
    }
    return {};
}

std::string TitleScript::query() const {
    std::string query;
    const auto add = [&query](const std::string &pair) {
        query += (query.empty() ? "?" : "&") + pair;
    };
    // This has to equal the default of `every` in the header, because a value left out here is
    // read back as that default.
    if (every != std::chrono::milliseconds(30'000)) {
        add("titleEvery=" + std::to_string(every.count()));
    }
    // Songs is absent since it is the default. An interval of 500 ms with numbered titles gives
    // "?titleEvery=500&titles=numbered".
    constexpr std::array<std::pair<Kind, std::string_view>, 6> kNames{{
        {Kind::Numbered, "numbered"},
        {Kind::Hostile, "hostile"},
        {Kind::Long, "long"},
        {Kind::Control, "control"},
        {Kind::Latin1, "latin1"},
        {Kind::Empty, "empty"},
    }};
    for (const auto &[named, name] : kNames) {
        if (kind == named) {
            add("titles=" + std::string(name));
        }
    }
    return query;
}
