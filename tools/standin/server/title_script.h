#pragma once

#include "tools/standin/server/catalogue_station.h"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

/// Which song titles a stream announces, and how often they change, as a request asks:
/// "?titleEvery=MS" (1 to 3600000 milliseconds; 30 seconds when absent) and "?titles=KIND":
/// "songs" (the default: invented "Artist - Song" titles), "numbered" ("Artist - Track N", N
/// counting the changes, so that a listener can check their order), "hostile" (in turn a title
/// of 10 KiB, one full of control characters, one in Latin-1 that is no UTF-8, an empty one and
/// a well-formed one), or one of those alone: "long", "control", "latin1", "empty".
struct TitleScript {
    enum class Kind { Songs, Numbered, Hostile, Long, Control, Latin1, Empty };

    static constexpr std::int64_t kMaxEveryMs = 3'600'000;
    static constexpr std::size_t kLongTitleBytes = std::size_t{10} * 1024;

    std::chrono::milliseconds every{30'000};
    Kind kind = Kind::Songs;

    /// None when a parameter is malformed.
    [[nodiscard]] static std::optional<TitleScript> fromRequest(const httplib::Request &req);

    /// The number of the title due `elapsed` after the server's start.
    [[nodiscard]] std::int64_t slotAt(std::chrono::steady_clock::duration elapsed) const;
    /// The title with number `slot` of `station`, as bytes on the wire.
    [[nodiscard]] std::string title(const CatalogueStation &station, std::int64_t slot) const;
    /// The query that asks for this script again ("" for the defaults), with a leading "?".
    [[nodiscard]] std::string query() const;
};
