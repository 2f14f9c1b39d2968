/*
 * Creates, repairs and edits the account document, an ordered JSON object that is changed in
 * place. normalizeFavoriteState fills in missing settings, brings the alarm fade values into range
 * and repairs favorites and alarms entry by entry; recordFavoritePlayback runs it before it adds
 * playing time. The other edits work on the document as it is, without normalizing. Times are
 * passed in by the caller.
 */
#include "core/model/account_state.h"

#include "core/model/model_errors.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// Counts the newly recorded play as well.
constexpr std::size_t kMaxRecent = 50;
constexpr std::int64_t kFadeStartDefault = 10;
constexpr std::int64_t kFadeEndDefault = 70;
constexpr std::int64_t kFadeSecondsDefault = 30;
constexpr std::int64_t kVolumeMin = 10;
constexpr std::int64_t kVolumeMax = 100;
constexpr std::int64_t kStepSecondsMin = 10;
constexpr std::int64_t kStepSecondsMax = 60;
constexpr char kDefaultGroup[] = "default";

// Reals and texts are not integers; an unsigned beyond int64 saturates, which only matters
// for clamping.
std::optional<std::int64_t> integerOf(const Json &value) {
    // Tested first, because the library counts unsigned numbers as integers too, and reading a
    // huge one as signed would wrap. 2^64 - 1 becomes 2^63 - 1 here.
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(raw, std::numeric_limits<std::int64_t>::max()));
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

// The fallback also stands in for a value of the wrong kind, such as 10.5 or "10".
std::int64_t integerOr(const Json &object, const char *key, std::int64_t fallback) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    return integerOf(*it).value_or(fallback);
}

// A list that may be missing or null (treated as empty) but is never of another kind.
Json *optionalList(Json &document, const char *key) {
    const auto it = document.find(key);
    if (it == document.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_array()) {
        throw AccountStateFormatError(std::string("Account state \"") + key + "\" must be a list");
    }
    // The pointer leads into the document and is valid only until that list is replaced or moved.
    return &*it;
}

void requireObject(const Json &document) {
    if (!document.is_object()) {
        throw AccountStateFormatError("Account state must be a JSON object");
    }
}

// A real number such as 12.0 is not valid either, and neither is a negative one.
bool isValidPlaySeconds(const Json &value) {
    const auto seconds = integerOf(value);
    return seconds && *seconds >= 0;
}

void normalizeSettings(Json &settings) {
    if (!settings.contains("favoriteGroups") || !settings["favoriteGroups"].is_array()) {
        settings["favoriteGroups"] = Json::array();
    }
    // Only a missing key is filled; a value that is present stays, whatever its kind.
    if (!settings.contains("alarmFadeEnabled")) {
        settings["alarmFadeEnabled"] = false;
    }
    // A missing start becomes 10, a stored 5 is raised to 10 and 150 is lowered to 100.
    const auto start = std::clamp(integerOr(settings, "alarmFadeStart", kFadeStartDefault),
                                  kVolumeMin, kVolumeMax);
    // The start is the lower bound, so the fade cannot run downwards: start 80 with end 50 gives
    // end 80. The start is at most 100 by now, which keeps the bounds in the order std::clamp
    // requires.
    const auto end =
        std::clamp(integerOr(settings, "alarmFadeEnd", kFadeEndDefault), start, kVolumeMax);
    const auto seconds = std::clamp(integerOr(settings, "alarmFadeSeconds", kFadeSecondsDefault),
                                    kStepSecondsMin, kStepSecondsMax);
    settings["alarmFadeStart"] = start;
    settings["alarmFadeEnd"] = end;
    settings["alarmFadeSeconds"] = seconds;
}

std::set<std::string, std::less<>> knownGroupIds(const Json &groups) {
    // The default group is known even when the settings do not list it, so favorites in it are
    // left alone.
    std::set<std::string, std::less<>> ids{kDefaultGroup};
    for (const Json &group : groups) {
        if (group.is_object()) {
            const auto id = group.find("id");
            if (id != group.end() && id->is_string()) {
                ids.insert(id->get<std::string>());
            }
        }
    }
    return ids;
}

bool hasStationId(const Json &entry, const std::string &stationId) {
    if (!entry.is_object()) {
        return false;
    }
    const auto id = entry.find("stationId");
    // The type is tested before get_ref, which throws when the value is not text.
    return id != entry.end() && id->is_string() && id->get_ref<const std::string &>() == stationId;
}

} // namespace

// The keys are stored in the order in which they are inserted here. The fade values are the same
// defaults that normalizeSettings uses.
AccountState emptyState() {
    Json settings = Json::object();
    settings["favoriteSort"] = "manual";
    settings["favoriteView"] = "list";
    settings["favoriteGroups"] = Json::array();
    settings["alarmFadeEnabled"] = false;
    settings["alarmFadeStart"] = kFadeStartDefault;
    settings["alarmFadeEnd"] = kFadeEndDefault;
    settings["alarmFadeSeconds"] = kFadeSecondsDefault;

    Json document = Json::object();
    document["favorites"] = Json::array();
    document["recent"] = Json::array();
    document["alarms"] = Json::array();
    document["settings"] = std::move(settings);
    return document;
}

// A second run changes nothing more. When a list of the wrong kind makes it throw, the repairs
// made before that point stay in the document.
void normalizeFavoriteState(AccountState &document) {
    requireObject(document);
    // Indexing adds a missing key as null, so missing and null settings are handled alike below.
    // An ordered object keeps its members in a vector, so adding another key to the document would
    // invalidate this reference.
    Json &settings = document["settings"];
    if (settings.is_null()) {
        settings = Json::object();
    } else if (!settings.is_object()) {
        throw AccountStateFormatError("Account state \"settings\" must be an object");
    }
    normalizeSettings(settings);

    // Must follow normalizeSettings, which makes sure that the groups are a list.
    const auto groups = knownGroupIds(settings["favoriteGroups"]);
    if (Json *favorites = optionalList(document, "favorites")) {
        for (Json &favorite : *favorites) {
            if (!favorite.is_object()) {
                continue;
            }
            const auto groupId = favorite.find("groupId");
            const bool knownGroup = groupId != favorite.end() && groupId->is_string() &&
                                    groups.contains(groupId->get_ref<const std::string &>());
            // A favorite whose group is gone from the settings moves to the default group instead
            // of pointing nowhere.
            if (!knownGroup) {
                favorite["groupId"] = kDefaultGroup;
            }
            // Looked up only now, because adding "groupId" above may move the entry's members and
            // invalidate earlier iterators.
            const auto playSeconds = favorite.find("playSeconds");
            if (playSeconds == favorite.end() || !isValidPlaySeconds(*playSeconds)) {
                favorite["playSeconds"] = 0;
            }
        }
    }

    if (Json *alarms = optionalList(document, "alarms")) {
        for (Json &alarm : *alarms) {
            if (!alarm.is_object()) {
                continue;
            }
            // As with the settings, only missing keys are filled; an existing type or list of
            // weekdays is not examined.
            if (!alarm.contains("type")) {
                alarm["type"] = "weekly";
            }
            if (!alarm.contains("weekdays")) {
                alarm["weekdays"] = Json::array();
            }
        }
    }
}

namespace {

Json &favoriteList(AccountState &document) {
    auto &favorites = document["favorites"];
    // A missing key has just been added as null by the indexing, so it becomes an empty list here
    // as well.
    if (!favorites.is_array()) {
        favorites = Json::array();
    }
    return favorites;
}

} // namespace

void addFavorite(AccountState &document, const QString &stationId, std::int64_t addedAt) {
    // Every inner pair starts with a text, so the library builds one object from them. Existing
    // entries are not searched: adding the same station twice gives two favorites.
    favoriteList(document).push_back({{"stationId", stationId.toStdString()},
                                      {"addedAt", addedAt},
                                      {"groupId", "default"},
                                      {"playSeconds", 0}});
}

void removeFavorite(AccountState &document, const QString &stationId) {
    Json &favorites = favoriteList(document);
    const std::string id = stationId.toStdString();
    // Every entry of the station goes, duplicates included, and the others keep their order.
    // Entries that are not objects stay.
    favorites.erase(std::remove_if(favorites.begin(), favorites.end(),
                                   [&id](const Json &entry) {
                                       return entry.is_object() && entry.contains("stationId") &&
                                              entry["stationId"] == id;
                                   }),
                    favorites.end());
}

void recordRecent(AccountState &document, const QString &stationId, std::int64_t playedAt) {
    requireObject(document);
    const std::string id = stationId.toStdString();
    Json entry = Json::object();
    entry["stationId"] = id;
    entry["playedAt"] = playedAt;

    // A new list is built with this play in front and the station's older entries left out:
    // recording b in a, b, c gives b, a, c.
    Json recent = Json::array();
    recent.push_back(std::move(entry));
    if (const Json *previous = optionalList(document, "recent")) {
        for (const Json &played : *previous) {
            // The new entry is already counted, so at most 49 earlier ones are kept and the oldest
            // fall off the end.
            if (recent.size() == kMaxRecent) {
                break;
            }
            if (!hasStationId(played, id)) {
                recent.push_back(played);
            }
        }
    }
    // The old list is replaced only after the loop, since the loop reads from it through a
    // pointer.
    document["recent"] = std::move(recent);
}

void recordFavoritePlayback(AccountState &document, const QString &stationId,
                            std::int64_t seconds) {
    // Returns before normalizing, so a play without a positive length leaves the document
    // untouched.
    if (seconds <= 0) {
        return;
    }
    normalizeFavoriteState(document);
    Json *favorites = optionalList(document, "favorites");
    if (favorites == nullptr) {
        return;
    }
    const std::string id = stationId.toStdString();
    // With duplicate favorites, the first one gets the time.
    const auto favorite = std::find_if(favorites->begin(), favorites->end(),
                                       [&](const Json &entry) { return hasStationId(entry, id); });
    if (favorite == favorites->end()) {
        return;
    }
    // Normalizing has made sure that the key exists and holds a valid count, so the indexing adds
    // nothing.
    const auto current = integerOf((*favorite)["playSeconds"]).value_or(0);
    // Neither base nor seconds is negative, so the subtraction in the test below cannot overflow.
    // A base of 100 and 30 seconds give 130.
    const auto base = std::max<std::int64_t>(current, 0);
    // Saturate rather than wrap: the total only ever grows.
    const auto total = base > std::numeric_limits<std::int64_t>::max() - seconds
                           ? std::numeric_limits<std::int64_t>::max()
                           : base + seconds;
    (*favorite)["playSeconds"] = total;
}
