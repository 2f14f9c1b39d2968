// The station catalogue: browse, search and local pages, referenced stations, disabled
// stations and the three caches that let the next start show the last list at once.
#include "core/catalogue/station_catalogue.h"

#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/location/local_location_service.h"
#include "core/model/model_errors.h"
#include "core/settings/preference_keys.h"
#include "platform/json/bounded_json.h"
#include "platform/json/json_text.h"
#include "platform/net/network_error.h"
#include "platform/preferences_store.h"
#include "platform/with_time_limit.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;

const QString kPageSize = QStringLiteral("50");
const QString kLocalRadiusKm = QStringLiteral("200");
// 2,592,000 seconds, which is 30 days of 86,400 seconds, in milliseconds to match savedAt.
constexpr std::int64_t kBrowseCacheMaxAgeMs = 2'592'000LL * 1000;
// Marks a cache that carries a "location" object. loadBrowseCache() accepts a different or missing
// version only if the cache has a "country" text instead.
constexpr int kBrowseCacheLocationVersion = 2;

std::string utf8(const QString &text) {
    return text.toStdString();
}
QString fromUtf8(const std::string &text) {
    return QString::fromStdString(text);
}

// The shortest decimal that reads back as the same double; a whole number keeps ".0".
QString coordinateText(double value) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign is a point whatever the system language:
    // 13.405 stays "13.405" and 52.0 comes out as "52", completed to "52.0" below.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return QString::fromStdString(text);
}

// Adds the paging values behind the caller's own. search() strips "offset" and "limit" from the
// filters first, or they would be sent twice.
RadioApi::Query pageQuery(RadioApi::Query query, const QString &offset) {
    query.append({QStringLiteral("offset"), offset});
    query.append({QStringLiteral("limit"), kPageSize});
    return query;
}

RadioApi::Query localQuery(const LocalLocation &location, const QString &offset) {
    RadioApi::Query query;
    // Coordinates win over the country, and one of them alone does not count. 52.5 and 13.4 give
    // lat=52.5&lon=13.4&radiusKm=200&offset=0&limit=50; with neither a position nor a country,
    // just the paging values are sent.
    if (location.latitude && location.longitude) {
        query.append({QStringLiteral("lat"), coordinateText(*location.latitude)});
        query.append({QStringLiteral("lon"), coordinateText(*location.longitude)});
        query.append({QStringLiteral("radiusKm"), kLocalRadiusKm});
    } else if (!location.countryCode.isEmpty()) {
        query.append({QStringLiteral("country"), location.countryCode});
    }
    return pageQuery(std::move(query), offset);
}

// A missing key, null, 1 or the text "true" all count as false; nothing throws for them.
bool isTrue(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Returns a reference into `answer`, which has to outlive its use. One entry that is not an object
// rejects the whole list.
const Json &stationItems(const Json &answer, const char *message) {
    const auto items = answer.find("items");
    if (items == answer.end() || !items->is_array()) {
        throw StationFormatError(message);
    }
    for (const Json &item : *items) {
        if (!item.is_object()) {
            throw StationFormatError(message);
        }
    }
    return *items;
}

QString artworkSourceKey(const Station &station) {
    return QString::fromLatin1(
        QCryptographicHash::hash(station.favicon().toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Writes all five keys even when nothing is known, with null for the gaps; realOf() reads a null
// coordinate back as nullopt.
Json locationJson(const std::optional<LocalLocation> &location) {
    Json object = Json::object();
    if (!location) {
        for (const char *key : {"latitude", "longitude", "countryCode", "city", "source"}) {
            object[key] = nullptr;
        }
        return object;
    }
    object["latitude"] = location->latitude ? Json(*location->latitude) : Json();
    object["longitude"] = location->longitude ? Json(*location->longitude) : Json();
    object["countryCode"] = utf8(location->countryCode);
    object["city"] = utf8(location->city);
    object["source"] = utf8(location->source);
    return object;
}

std::optional<double> realOf(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    return it->get<double>();
}

} // namespace

// Keeps references to the three services, so they have to outlive the catalogue.
StationCatalogue::StationCatalogue(RadioApi &api, PreferencesStore &preferences,
                                   LocalLocationService &locationService, QObject *parent)
    : QObject(parent), api_(api), preferences_(preferences), locationService_(locationService) {
}

StationCatalogue::~StationCatalogue() = default;

// Follows the order of `ids` and leaves out unknown ones, so the result can be shorter than the
// request.
QList<Station> StationCatalogue::knownStations(const QStringList &ids) const {
    QList<Station> stations;
    for (const QString &id : ids) {
        if (const auto it = stationsById_.find(id); it != stationsById_.end()) {
            stations.append(it->second);
        }
    }
    return stations;
}

// Has to run before loadBrowseCache() and adoptCachedStations(): both filter by hiddenStationIds_
// and fill in logos from artworkCache_, and neither reads those two from storage itself.
void StationCatalogue::loadIndexes() {
    loadArtworkCache();
    loadHiddenStationsCache();
}

// Tells that something is stored, not that it is usable; loadBrowseCache() may still drop it as
// too old or malformed.
bool StationCatalogue::hasBrowseCache() const {
    return preferences_.getString(browseCacheStorageKey()).has_value();
}

void StationCatalogue::adoptCachedStations(const nlohmann::ordered_json &stations) {
    for (const Json &item : stations) {
        if (!item.is_object()) {
            continue;
        }
        const Station station = withCachedArtwork(Station::fromJson(item));
        if (!hiddenStationIds_.contains(station.id())) {
            stationsById_.insert_or_assign(station.id(), station);
        }
    }
    // The shown list is rebuilt from the updated index: rows keep their order, take the form just
    // adopted and disappear if disabled. Rows whose id is not in the index stay as they are.
    QList<Station> listed;
    for (const Station &station : std::as_const(stations_)) {
        if (hiddenStationIds_.contains(station.id())) {
            continue;
        }
        const auto known = stationsById_.find(station.id());
        listed.append(known != stationsById_.end() ? known->second : station);
    }
    stations_ = std::move(listed);
}

// ---- Storage keys ---------------------------------------------------------------------------

QString StationCatalogue::browseCacheStorageKey() const {
    // This key and the two below contain the API origin, so data from one server is not shown
    // against another.
    return preferencekeys::browseCache(api_.origin());
}

QString StationCatalogue::hiddenStationsStorageKey() const {
    return preferencekeys::hiddenStations(api_.origin());
}

QString StationCatalogue::artworkCacheStorageKey() const {
    return preferencekeys::artworkIndex(api_.origin());
}

// ---- Search and local pages -----------------------------------------------------------------

QCoro::Task<> StationCatalogue::search(SearchFilters filters, bool more) {
    // Takes a number before the request goes out. If search A got 1 and search B got 2, A's answer
    // finds 2 and leaves the list alone, whichever arrives first. A newer search that fails has
    // still overtaken the older one.
    const auto generation = ++browseGeneration_;
    filters.remove(QStringLiteral("offset"));
    filters.remove(QStringLiteral("limit"));
    RadioApi::Query query = filters.entries();
    // The next page starts after the stations already listed: with 50 shown, it asks for
    // offset=50.
    const QString offset = more ? QString::number(stations_.size()) : QStringLiteral("0");

    // The catalogue may be destroyed while the call waits. The guard is tested after the await,
    // before a member is touched.
    const QPointer guard(this);
    const Json answer = co_await api_.call(QStringLiteral("GET"), QStringLiteral("stations"),
                                           std::nullopt, pageQuery(std::move(query), offset));
    if (!guard) {
        co_return;
    }
    // Applied even when overtaken: the page's logo paths still reach the artwork index.
    applyBrowse(answer, more, generation);
    // applyBrowse() returns without a word when overtaken, so the test is repeated before the
    // filters and the stored cache change.
    if (generation != browseGeneration_) {
        co_return;
    }
    // Set after the answer has been accepted. A failed search throws earlier and leaves the old
    // list together with the filters that belong to it.
    filters_ = std::move(filters);
    tooBroad_ = isTrue(answer, "tooBroad");
    needsCountrySelection_ = false;
    emit changed();
    cacheBrowse();
}

QCoro::Task<> StationCatalogue::local(std::optional<QString> country, bool more) {
    const QPointer guard(this);
    LocalLocation location;
    // The next page repeats the location behind the current list, including one reduced to its
    // country below, so that the offset counts within the same result. Without a remembered
    // location the call goes on to the country or the lookup.
    if (more && localLocation_) {
        location = *localLocation_;
    } else if (country) {
        location.countryCode = *country;
        location.source = QStringLiteral("manual");
    } else {
        location = co_await locationService_.resolve();
        if (!guard) {
            co_return;
        }
    }

    // The location lookup is not part of the budget.
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QString offset = more ? QString::number(stations_.size()) : QStringLiteral("0");
    // The first request and the country retry below get the same running stopwatch and so share
    // one time budget.
    Json answer = co_await queryLocal(localQuery(location, offset), stopwatch);
    if (!guard) {
        co_return;
    }

    const auto total = answer.find("total");
    // A missing or non-integer total does not count as empty; applyBrowse() rejects such an answer
    // later.
    const bool empty = total != answer.end() && total->is_number_integer() && *total == 0;
    if (!more && empty && location.latitude && location.longitude &&
        !location.countryCode.isEmpty()) {
        // Without coordinates localQuery() takes its country branch. The reduced location is also
        // what gets remembered, so later pages continue the country search.
        location.latitude.reset();
        location.longitude.reset();
        answer = co_await queryLocal(localQuery(location, QStringLiteral("0")), stopwatch);
        if (!guard) {
            co_return;
        }
    }

    const auto items = answer.find("items");
    const bool noItems = items != answer.end() && items->is_array() && items->empty();
    // Thrown before a member changes, so the previous list stays on screen. An answer that asks
    // for a country but does bring stations is shown, with the flag set.
    if (isTrue(answer, "needsCountrySelection") && noItems) {
        throw LocalStationsUnavailableException();
    }
    // Coordinates may come without a country; the service's own answer then fills it in, and it is
    // saved with the page.
    if (location.countryCode.isEmpty()) {
        location.countryCode = jsonText(answer, "countryCode", location.countryCode);
    }

    // Local pages take no part in the browse generation: the one that answers last wins.
    applyBrowse(answer, more, std::nullopt);
    needsCountrySelection_ = isTrue(answer, "needsCountrySelection");
    // Reached only when applyBrowse() accepted the page, so location, flags and list change
    // together. The filters are cleared because the list no longer comes from a search.
    localLocation_ = location;
    filters_.clear();
    tooBroad_ = isTrue(answer, "tooBroad");
    emit changed();
    cacheBrowse();
}

QCoro::Task<nlohmann::ordered_json> StationCatalogue::queryLocal(RadioApi::Query query,
                                                                 QElapsedTimer stopwatch) {
    // What earlier steps used is subtracted: with a budget of 8 seconds and 5 already gone, this
    // request gets 3. With nothing left it fails without sending.
    const auto remaining = localStationsBudget_ - std::chrono::milliseconds(stopwatch.elapsed());
    if (remaining <= 0ms) {
        throw LocalStationsTimeoutException();
    }
    try {
        // Awaited inside the try block, since a task returned without waiting would raise its
        // TimeoutError outside the handler. The time limits of RadioApi::call() itself are caught
        // here as well and reported the same way.
        co_return co_await withTimeLimit(api_.call(QStringLiteral("GET"), QStringLiteral("local"),
                                                   std::nullopt, std::move(query)),
                                         remaining);
    } catch (const TimeoutError &) {
        throw LocalStationsTimeoutException();
    }
}

void StationCatalogue::setLocalStationsBudget(std::chrono::milliseconds budget) {
    localStationsBudget_ = budget;
}

// Checks and parses the page first, then records its logos, and only then touches the list.
// `generation` is empty for local pages, which skip the overtaken test.
void StationCatalogue::applyBrowse(const nlohmann::ordered_json &answer, bool more,
                                   std::optional<std::int64_t> generation) {
    const Json &items = stationItems(answer, "Invalid station list");
    // Checked before anything changes, so a bad page leaves the list as it was.
    const auto total = answer.find("total");
    if (total == answer.end() || !total->is_number_integer()) {
        throw StationFormatError("Station list \"total\" must be an integer");
    }
    // Parsed into a list of its own, so a station that fails to parse halfway leaves the shown
    // list and the index as they were.
    QList<Station> page;
    page.reserve(static_cast<qsizetype>(items.size()));
    for (const Json &item : items) {
        page.append(Station::fromJson(item));
    }
    // Has to come before withCachedArtwork(), which prefers the stored logo: the other way round,
    // an outdated path would replace the new one from this page.
    cacheLiveArtwork(page, true);
    for (Station &station : page) {
        station = withCachedArtwork(station);
    }
    if (generation && *generation != browseGeneration_) {
        return;
    }
    for (const Station &station : page) {
        stationsById_.insert_or_assign(station.id(), station);
    }
    if (more) {
        stations_.append(page);
    } else {
        stations_ = std::move(page);
    }
    // The service's count of matches, not the number of rows loaded so far.
    total_ = total->get<std::int64_t>();
    // From here on the list is live, so refreshStationVisibility() no longer rebuilds it from the
    // stored cache.
    listedFromCache_ = false;
}

// ---- Referenced stations --------------------------------------------------------------------

QCoro::Task<> StationCatalogue::hydrate(QStringList referenced) {
    const QSet<QString> referencedSet(referenced.cbegin(), referenced.cend());
    QStringList wanted;
    for (const QString &id : referenced) {
        const auto known = stationsById_.find(id);
        // A station known without a logo is asked for again, since the service may have one by
        // now. With A complete, B lacking a logo and C unknown, B and C are requested.
        if (known == stationsById_.end() || known->second.logoUrl().isEmpty()) {
            wanted.append(id);
        }
    }
    if (wanted.isEmpty()) {
        co_return;
    }

    const QPointer guard(this);
    Json body = Json::object();
    body["ids"] = Json::array();
    for (const QString &id : wanted) {
        body["ids"].push_back(utf8(id));
    }
    // A flag instead of handling it on the spot: C++ does not allow co_await inside a catch block,
    // and the requests of the fallback need it.
    bool batchMissing = false;
    Json answer;
    try {
        answer = co_await api_.call(QStringLiteral("POST"), QStringLiteral("stations/batch"),
                                    std::move(body), std::nullopt);
    } catch (const ApiException &e) {
        // Just a 404 is read as "no such endpoint"; other statuses go to the caller and do not
        // start the requests one by one.
        if (e.statusCode() != 404) {
            throw;
        }
        batchMissing = true;
    }
    if (!guard) {
        co_return;
    }
    if (!batchMissing) {
        const Json &items = stationItems(answer, "Invalid station batch response");
        QList<Station> found;
        for (const Json &item : items) {
            Station station = Station::fromJson(item);
            // Stations nobody asked for are ignored. All items are parsed before the first is
            // stored, so a malformed one leaves the index unchanged.
            if (referencedSet.contains(station.id())) {
                found.append(std::move(station));
            }
        }
        cacheLiveArtwork(found, true);
        for (const Station &station : found) {
            stationsById_.insert_or_assign(station.id(), withCachedArtwork(station));
        }
        co_return;
    }

    // A service without the batch endpoint: one request per station.
    for (const QString &id : wanted) {
        bool missing = false;
        Json single;
        try {
            single = co_await api_.call(QStringLiteral("GET"),
                                        QStringLiteral("stations/") +
                                            QString::fromLatin1(QUrl::toPercentEncoding(id)),
                                        std::nullopt, std::nullopt);
        } catch (const ApiException &e) {
            // A 404 here means this one station is gone; it is skipped and the rest still load.
            // Another error ends the loop, but the stations already stored remain.
            if (e.statusCode() != 404) {
                throw;
            }
            missing = true;
        }
        if (!guard) {
            co_return;
        }
        if (missing) {
            continue;
        }
        const Station station = Station::fromJson(single);
        cacheLiveArtwork(QList<Station>{station}, true);
        stationsById_.insert_or_assign(station.id(), withCachedArtwork(station));
    }
}

QCoro::Task<Station> StationCatalogue::fetchStation(QString id) {
    const QPointer guard(this);
    // The id comes from outside (the host); encoded, it names one station and nothing else.
    const Json answer = co_await api_.call(QStringLiteral("GET"),
                                           QStringLiteral("stations/") +
                                               QString::fromLatin1(QUrl::toPercentEncoding(id)),
                                           std::nullopt, std::nullopt);
    Station station = Station::fromJson(answer);
    // The guard is tested first, because disposed_ may not be read once the object is gone. The
    // caller gets the station in either case; it just is not remembered then.
    if (guard && !disposed_) {
        cacheLiveArtwork(QList<Station>{station}, true);
        station = withCachedArtwork(station);
        stationsById_.insert_or_assign(station.id(), station);
    }
    co_return station;
}

// ---- Disabled stations ----------------------------------------------------------------------

QCoro::Task<bool> StationCatalogue::refreshStationVisibility() {
    const QPointer guard(this);
    const Json answer = co_await api_.call(
        QStringLiteral("GET"), QStringLiteral("catalog/disabled"), std::nullopt, std::nullopt);
    if (!guard || disposed_) {
        co_return false;
    }
    const auto items = answer.find("items");
    if (items == answer.end() || !items->is_array()) {
        throw StationFormatError("Invalid disabled station list");
    }
    // Collected separately, so one entry that is not a string leaves the current set in force.
    QSet<QString> hidden;
    for (const Json &item : *items) {
        if (!item.is_string()) {
            throw StationFormatError("Invalid disabled station list");
        }
        hidden.insert(fromUtf8(item.get<std::string>()));
    }
    // The usual case: nothing changed, so neither the preferences nor the list are rewritten.
    if (hidden == hiddenStationIds_) {
        co_return false;
    }

    // Set before the steps below, because pruneBrowseCache() and cachedStations() filter by this
    // member.
    hiddenStationIds_ = hidden;
    saveHiddenStations();
    for (const QString &id : hidden) {
        stationsById_.erase(id);
    }
    stations_.removeIf([&hidden](const Station &station) { return hidden.contains(station.id()); });
    const std::optional<Json> cachedItems = pruneBrowseCache();
    // A list from the cache left out what was disabled last time; what is enabled again
    // returns to its place.
    if (listedFromCache_ && cachedItems) {
        relistBrowseCache(*cachedItems);
    }
    co_return true;
}

void StationCatalogue::saveHiddenStations() {
    // QSet has no stable order; sorting makes the same set produce the same stored text.
    QStringList sorted(hiddenStationIds_.cbegin(), hiddenStationIds_.cend());
    std::sort(sorted.begin(), sorted.end());
    Json list = Json::array();
    for (const QString &id : sorted) {
        list.push_back(utf8(id));
    }
    (void)preferences_.setString(hiddenStationsStorageKey(), fromUtf8(list.dump()));
}

// Removes disabled stations from the stored list and returns what is left, or nothing if the cache
// was missing, unreadable or could not be saved.
std::optional<nlohmann::ordered_json> StationCatalogue::pruneBrowseCache() {
    const QString key = browseCacheStorageKey();
    const auto stored = preferences_.getString(key);
    if (!stored) {
        return std::nullopt;
    }
    std::optional<Json> kept;
    bool saved = false;
    try {
        Json cache = parseJson(stored->toUtf8());
        // A missing "items" key, or a text that is not an object, already throws here and ends in
        // the handler below.
        Json &items = cache.at("items");
        if (!cache.is_object() || !items.is_array()) {
            throw StationFormatError("Invalid station cache");
        }
        Json visible = Json::array();
        for (Json &item : items) {
            const bool hidden = item.is_object() && item.contains("id") && item["id"].is_string() &&
                                hiddenStationIds_.contains(fromUtf8(item["id"].get<std::string>()));
            // Entries that are not objects are dropped as well, since cachedStations() would
            // reject the whole list for one of them.
            if (item.is_object() && !hidden) {
                visible.push_back(std::move(item));
            }
        }
        // `items` refers into `cache`, so this assignment is what changes the text written next.
        // It may be moved out afterwards because the dump has already been made.
        items = std::move(visible);
        saved = preferences_.setString(key, fromUtf8(cache.dump()));
        if (saved) {
            kept = std::move(items);
        }
    } catch (const std::exception &) {
        saved = false;
    }
    // A cache that could not be rewritten is deleted, or the next start would read the old list
    // again.
    if (!saved) {
        (void)preferences_.remove(key);
    }
    return kept;
}

// ---- Browse cache ---------------------------------------------------------------------------

void StationCatalogue::cacheBrowse() {
    Json cache = Json::object();
    cache["locationVersion"] = kBrowseCacheLocationVersion;
    cache["location"] = locationJson(localLocation_);
    Json items = Json::array();
    for (const Station &station : std::as_const(stations_)) {
        items.push_back(station.toJson());
    }
    cache["items"] = std::move(items);
    Json filters = Json::object();
    // Filters are written in their own order, which ordered_json keeps and loadBrowseCache()
    // restores.
    for (const auto &[name, value] : filters_) {
        filters[utf8(name)] = utf8(value);
    }
    cache["filters"] = std::move(filters);
    cache["total"] = total_;
    cache["tooBroad"] = tooBroad_;
    cache["savedAt"] = QDateTime::currentMSecsSinceEpoch();
    // A failed save is reported but not thrown; the list in memory stays valid for this run.
    if (!preferences_.setString(browseCacheStorageKey(), fromUtf8(cache.dump()))) {
        emit failed(l10n::appText(QStringLiteral("电台列表缓存保存失败"),
                                  QStringLiteral("Failed to save the station list cache")));
    }
}

// Returns true when the stored list has been put in place. It does not emit changed(), so the
// caller makes the list visible.
bool StationCatalogue::loadBrowseCache() {
    const QString key = browseCacheStorageKey();
    const auto stored = preferences_.getString(key);
    if (!stored) {
        return false;
    }
    // Deletes the stored text along with the refusal, so the same unusable cache is not examined
    // at each start.
    const auto drop = [&] {
        (void)preferences_.remove(key);
        return false;
    };
    bool resave = false;
    try {
        const Json cache = parseJson(stored->toUtf8());
        if (!cache.is_object()) {
            return drop();
        }
        const auto version = cache.find("locationVersion");
        const bool current = version != cache.end() && version->is_number_integer() &&
                             *version == kBrowseCacheLocationVersion;
        const auto country = cache.find("country");
        // The older form has no "location" object, just a "country" text. Without either sign the
        // origin of the list is unclear and it is dropped.
        if (!current && (country == cache.end() || !country->is_string())) {
            return drop();
        }
        const auto items = cache.find("items");
        const auto total = cache.find("total");
        if (items == cache.end() || !items->is_array() || total == cache.end() ||
            !total->is_number_integer()) {
            return drop();
        }
        const auto savedAt = cache.find("savedAt");
        const bool dated = savedAt != cache.end() && savedAt->is_number_integer();
        // Exactly 30 days is still accepted, a millisecond more is not. A date in the future gives
        // a negative age and passes.
        if (dated && QDateTime::currentMSecsSinceEpoch() - savedAt->get<std::int64_t>() >
                         kBrowseCacheMaxAgeMs) {
            return drop();
        }

        // Parsed before the members are assigned, so an exception from it drops the cache without
        // leaving half of it in place.
        QList<Station> list = cachedStations(*items);

        SearchFilters filters;
        const auto storedFilters = cache.find("filters");
        if (storedFilters != cache.end() && storedFilters->is_object()) {
            for (const auto &[name, value] : storedFilters->items()) {
                if (!value.is_string()) {
                    // One bad value discards all filters, because the remaining ones would
                    // describe a different search. The list itself is still used.
                    filters.clear();
                    break;
                }
                filters.set(fromUtf8(name), fromUtf8(value.get<std::string>()));
            }
        }

        LocalLocation location;
        const auto storedLocation = cache.find("location");
        if (storedLocation != cache.end() && storedLocation->is_object()) {
            location.latitude = realOf(*storedLocation, "latitude");
            location.longitude = realOf(*storedLocation, "longitude");
            location.countryCode = jsonText(*storedLocation, "countryCode", QString());
            location.city = jsonText(*storedLocation, "city", QString());
            location.source = jsonText(*storedLocation, "source", QStringLiteral("cache"));
        } else {
            location.countryCode = jsonText(cache, "country", QString());
            location.source = QStringLiteral("cache");
        }

        for (const Station &station : std::as_const(list)) {
            stationsById_.insert_or_assign(station.id(), station);
        }
        stations_ = std::move(list);
        total_ = total->get<std::int64_t>();
        tooBroad_ = isTrue(cache, "tooBroad");
        filters_ = std::move(filters);
        needsCountrySelection_ = false;
        localLocation_ = location;
        // Lets refreshStationVisibility() rebuild the list from the cache for as long as no live
        // page has replaced it.
        listedFromCache_ = true;
        // An undated (older) cache gets the current form and a date at once.
        resave = !dated;
    } catch (const Json::exception &) {
        return drop();
    } catch (const std::invalid_argument &) {
        return drop();
    }
    // Runs after the members are set, since cacheBrowse() writes those and not the text just read.
    if (resave) {
        cacheBrowse();
    }
    // Logos from the cache only fill gaps in the artwork index; they do not replace an entry that
    // a live page may have brought.
    cacheLiveArtwork(stations_, false);
    return true;
}

// Stricter than adoptCachedStations(): an entry that is not an object throws instead of being
// skipped. Disabled stations are left out without an error.
QList<Station> StationCatalogue::cachedStations(const nlohmann::ordered_json &items) const {
    QList<Station> list;
    for (const Json &item : items) {
        if (!item.is_object()) {
            throw StationFormatError("Invalid station cache item");
        }
        const Station station = withCachedArtwork(Station::fromJson(item));
        if (!hiddenStationIds_.contains(station.id())) {
            list.append(station);
        }
    }
    return list;
}

void StationCatalogue::relistBrowseCache(const nlohmann::ordered_json &items) {
    // Filled aside, so items that fail to parse leave the shown list as it is.
    QList<Station> list;
    try {
        list = cachedStations(items);
    } catch (const Json::exception &) {
        return;
    } catch (const std::invalid_argument &) {
        return;
    }
    for (Station &station : list) {
        // A station the account's cache made known meanwhile keeps its newer form.
        if (const auto known = stationsById_.find(station.id()); known != stationsById_.end()) {
            station = known->second;
        } else {
            stationsById_.insert_or_assign(station.id(), station);
        }
    }
    stations_ = std::move(list);
}

// ---- Hidden stations and the artwork index --------------------------------------------------

void StationCatalogue::loadHiddenStationsCache() {
    try {
        const auto stored = preferences_.getString(hiddenStationsStorageKey());
        if (!stored) {
            return;
        }
        const Json list = parseJson(stored->toUtf8());
        if (!list.is_array()) {
            return;
        }
        QSet<QString> hidden;
        for (const Json &id : list) {
            if (!id.is_string()) {
                // All or nothing: one entry that is not a string discards the stored list, and the
                // set stays as it was.
                return;
            }
            hidden.insert(fromUtf8(id.get<std::string>()));
        }
        hiddenStationIds_ = std::move(hidden);
    } catch (const std::exception &) {
        // An unreadable cache is ignored; the next refresh rewrites it.
    }
}

void StationCatalogue::loadArtworkCache() {
    try {
        const auto stored = preferences_.getString(artworkCacheStorageKey());
        if (!stored) {
            return;
        }
        const Json index = parseJson(stored->toUtf8());
        if (!index.is_object()) {
            return;
        }
        for (const auto &[id, entry] : index.items()) {
            // The expected form is {"<station id>": ["<source key>", "<logo path>"]}. Unlike the
            // hidden list, a bad entry is skipped and the others still load.
            if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
                !entry[1].is_string()) {
                continue;
            }
            putArtwork(fromUtf8(id), {fromUtf8(entry[0].get<std::string>()),
                                      fromUtf8(entry[1].get<std::string>())});
        }
    } catch (const std::exception &) {
        // An unreadable index is ignored; live pages fill it again.
    }
}

// Puts the remembered logo path into a copy of the station by way of its JSON form. The stored
// path wins over a different one in the station, so live data goes through cacheLiveArtwork()
// first. A station without a usable entry comes back unchanged.
Station StationCatalogue::withCachedArtwork(const Station &station) const {
    const auto entry = artworkCache_.constFind(station.id());
    if (entry == artworkCache_.cend() || entry->second.isEmpty() ||
        entry->second == station.localFavicon()) {
        return station;
    }
    Json json = station.toJson();
    json["local_favicon"] = utf8(entry->second);
    return Station::fromJson(json);
}

void StationCatalogue::cacheLiveArtwork(const QList<Station> &stations, bool allowReplace) {
    bool changed = false;
    for (const Station &station : stations) {
        // A station without a logo neither adds nor erases an entry; a logo seen earlier therefore
        // survives answers that lack it.
        if (station.logoUrl().isEmpty()) {
            continue;
        }
        const auto existing = artworkCache_.constFind(station.id());
        const bool known = existing != artworkCache_.cend();
        // With allowReplace false, a stored path is kept even if the station brings another one;
        // an entry with an empty path is still filled.
        if (!allowReplace && known && !existing->second.isEmpty()) {
            continue;
        }
        // A changed source key alone does not replace an entry.
        if (known && existing->second == station.localFavicon()) {
            continue;
        }
        putArtwork(station.id(), {artworkSourceKey(station), station.localFavicon()});
        changed = true;
    }
    // Saved once per batch, and not at all when the page brought nothing new.
    if (changed) {
        saveArtworkCache();
    }
}

void StationCatalogue::putArtwork(const QString &stationId, std::pair<QString, QString> entry) {
    // The hash has no order, so artworkOrder_ keeps the order of first appearance. Both have to
    // change together; replacing an entry leaves its id where it stood.
    if (!artworkCache_.contains(stationId)) {
        artworkOrder_.append(stationId);
    }
    artworkCache_[stationId] = std::move(entry);
}

void StationCatalogue::saveArtworkCache() {
    Json index = Json::object();
    // Walks the order list instead of the hash, so entries keep their place in the stored text
    // from one save to the next.
    for (const QString &id : std::as_const(artworkOrder_)) {
        const auto &entry = artworkCache_[id];
        index[utf8(id)] = Json::array({utf8(entry.first), utf8(entry.second)});
    }
    try {
        // A failed save is just logged, unlike the one in cacheBrowse(): the index in memory goes
        // on working, and the next changed logo writes it out in full.
        if (!preferences_.setString(artworkCacheStorageKey(), fromUtf8(index.dump()))) {
            qDebug().noquote() << "Failed to persist station artwork cache";
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Failed to persist station artwork cache: ") +
                                  QString::fromUtf8(e.what());
    }
}
