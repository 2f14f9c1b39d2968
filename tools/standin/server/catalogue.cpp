/*
 * Holds the station list and answers the queries on it. The constructor takes the list and indexes
 * it by id; after that the list stays unchanged, so pointers handed out stay valid as long as the
 * catalogue lives. The set of disabled ids is the part that changes, and mutex_ guards it. The
 * queries by filter, position and country start from enabled(), which lets go of the lock before
 * it returns, so filtering and sorting run without it. find() goes round that path and returns
 * disabled stations too.
 */
#include "tools/standin/server/catalogue.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

constexpr double kEarthRadiusKm = 6371.0;
// Beyond this the stand-in does not guess a country for a position.
constexpr double kCountryReachKm = 1500.0;

// Great-circle distance by the haversine formula, with positions in degrees. One degree of
// latitude comes out as 6371 * pi / 180, about 111.2 km.
double distanceKm(double lat1, double lon1, double lat2, double lon2) {
    const double toRadians = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * toRadians;
    const double dLon = (lon2 - lon1) * toRadians;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * toRadians) * std::cos(lat2 * toRadians) * std::sin(dLon / 2) *
                         std::sin(dLon / 2);
    // Rounding can lift the root a hair above 1 for opposite points, and asin would then give NaN;
    // min keeps it in range.
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

// Trims outer white space and folds case, so " Jazz " and "JAZZ" both become "jazz".
std::string folded(const std::string &text) {
    return QString::fromStdString(text).trimmed().toCaseFolded().toStdString();
}

// `wanted` must already be folded, since only the values are folded here. The whole value has to
// match, not a part of it.
bool containsFolded(const std::vector<std::string> &values, const std::string &wanted) {
    return std::any_of(values.begin(), values.end(),
                       [&](const std::string &value) { return folded(value) == wanted; });
}

// Most clicks first. The id settles ties, so stations with equal clicks keep the same order from
// request to request and pages do not overlap.
bool byPopularity(const CatalogueStation *a, const CatalogueStation *b) {
    if (a->clickCount != b->clickCount) {
        return a->clickCount > b->clickCount;
    }
    return a->id < b->id;
}

} // namespace

Catalogue::Catalogue(std::vector<CatalogueStation> stations) : stations_(std::move(stations)) {
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        // emplace keeps the first entry, so with a repeated id find() would return the earlier
        // station.
        byId_.emplace(stations_[i].id, i);
    }
}

const CatalogueStation *Catalogue::find(const std::string &id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &stations_[it->second];
}

// Takes the lock itself, and mutex_ is not recursive: a caller that already holds it must not call
// this.
std::vector<const CatalogueStation *> Catalogue::enabled() const {
    std::lock_guard lock(mutex_);
    std::vector<const CatalogueStation *> result;
    result.reserve(stations_.size());
    for (const auto &station : stations_) {
        if (!disabled_.contains(station.id)) {
            result.push_back(&station);
        }
    }
    return result;
}

std::vector<const CatalogueStation *> Catalogue::search(const Filters &filters) const {
    const std::string sort = filters.sort.empty() ? "clickcount_desc" : filters.sort;
    // Checked before any station is looked at, so an unknown order fails even when nothing would
    // match.
    if (sort != "clickcount_desc" && sort != "name_asc" && sort != "name_desc") {
        throw std::invalid_argument("Unknown sort order");
    }
    // The filters are folded once, ahead of the loop. One made of spaces alone folds to empty and
    // so does not filter.
    const std::string keyword = folded(filters.keyword);
    const std::string country = folded(filters.country);
    const std::string language = folded(filters.language);
    const std::string tag = folded(filters.tag);

    std::vector<const CatalogueStation *> result;
    for (const CatalogueStation *station : enabled()) {
        if (!country.empty() && folded(station->countryCode) != country) {
            continue;
        }
        if (!language.empty() && !containsFolded(station->languages, language)) {
            continue;
        }
        if (!tag.empty() && !containsFolded(station->tags, tag)) {
            continue;
        }
        // A keyword matches any part of the name but only a whole tag: "jaz" finds a station named
        // "Kalo Jazz", yet not one that merely has the tag "jazz".
        if (!keyword.empty() && station->foldedName.find(keyword) == std::string::npos &&
            !containsFolded(station->tags, keyword)) {
            continue;
        }
        result.push_back(station);
    }
    if (sort == "clickcount_desc") {
        std::sort(result.begin(), result.end(), byPopularity);
    } else {
        const bool ascending = sort == "name_asc";
        std::sort(result.begin(), result.end(),
                  [ascending](const CatalogueStation *a, const CatalogueStation *b) {
                      if (a->foldedName != b->foldedName) {
                          return ascending ? a->foldedName < b->foldedName
                                           : a->foldedName > b->foldedName;
                      }
                      // Equal names go by rising id in both directions, so "name_desc" is not the
                      // exact reverse of "name_asc".
                      return a->id < b->id;
                  });
    }
    return result;
}

std::vector<const CatalogueStation *> Catalogue::near(double latitude, double longitude,
                                                      double radiusKm) const {
    // The distance is kept beside the station, so the sort does not work it out again for every
    // comparison.
    std::vector<std::pair<double, const CatalogueStation *>> found;
    for (const CatalogueStation *station : enabled()) {
        const double distance =
            distanceKm(latitude, longitude, station->latitude, station->longitude);
        // The radius itself still counts as inside.
        if (distance <= radiusKm) {
            found.emplace_back(distance, station);
        }
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second->id < b.second->id;
    });
    std::vector<const CatalogueStation *> result;
    result.reserve(found.size());
    for (const auto &entry : found) {
        result.push_back(entry.second);
    }
    return result;
}

// Takes the first entry of near(), which is the closest. The reach is fixed here and does not
// depend on the radius a caller searches with.
std::optional<std::string> Catalogue::countryAt(double latitude, double longitude) const {
    const auto nearest = near(latitude, longitude, kCountryReachKm);
    if (nearest.empty()) {
        return std::nullopt;
    }
    return nearest.front()->countryCode;
}

std::vector<const CatalogueStation *> Catalogue::inCountry(const std::string &code) const {
    std::vector<const CatalogueStation *> result;
    for (const CatalogueStation *station : enabled()) {
        // An exact comparison, unlike the folded one in search(): "de" does not find "DE", so
        // callers pass the code in upper case.
        if (station->countryCode == code) {
            result.push_back(station);
        }
    }
    std::sort(result.begin(), result.end(), byPopularity);
    return result;
}

void Catalogue::disable(const std::string &id) {
    std::lock_guard lock(mutex_);
    // The id is not checked against the catalogue; an unknown one is kept and shows up in
    // disabledIds(). Disabling twice changes nothing.
    disabled_.insert(id);
}

void Catalogue::enableAll() {
    std::lock_guard lock(mutex_);
    disabled_.clear();
}

bool Catalogue::isDisabled(const std::string &id) const {
    std::lock_guard lock(mutex_);
    return disabled_.contains(id);
}

std::vector<std::string> Catalogue::disabledIds() const {
    std::lock_guard lock(mutex_);
    // Copied while the lock is held; the order comes from std::set.
    return {disabled_.begin(), disabled_.end()};
}

std::string Catalogue::streamPath(const CatalogueStation &station) {
    switch (station.kind) {
    case StreamKind::Mp3:
        return "/streams/" + station.id + ".mp3";
    case StreamKind::Aac:
        return "/streams/" + station.id + ".aac";
    case StreamKind::Hls:
    case StreamKind::HlsEncrypted:
        // Both HLS kinds share the playlist path below. A new StreamKind without a case of its own
        // would end up there as well.
        break;
    }
    return "/hls/" + station.id + "/live.m3u8";
}

nlohmann::ordered_json Catalogue::toJson(const CatalogueStation &station,
                                         const std::string &origin) {
    // Without a logo the address stays empty instead of pointing at the bare logo folder.
    const std::string logoUrl =
        station.logoPath.empty() ? std::string() : origin + "/station-logos/" + station.logoPath;
    return {
        {"id", station.id},
        {"name", station.name},
        {"country_code", station.countryCode},
        {"favicon", logoUrl},
        {"local_favicon", station.logoPath},
        {"stream_url", origin + streamPath(station)},
        {"language", station.languages},
        {"tags", station.tags},
    };
}
