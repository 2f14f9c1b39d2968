/*
 * Builds a display-ordered list of station ids from the "favorites" array of an account document,
 * which is only read. sortedStationIds filters the array into small entries, sorts those with
 * stable sorts and then keeps just their ids. Malformed entries are skipped or count as zero
 * instead of raising an error, so a damaged document still gives a list. The sort word is passed
 * in by the caller; storedSort can supply it from the document's settings.
 */
#include "core/account/favorite_order.h"

#include "platform/json/json_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace favoriteorder {

namespace {

using Json = nlohmann::ordered_json;

struct Entry {
    QString stationId;
    std::int64_t addedAt = 0;
    std::int64_t playSeconds = 0;
    QString sortName;
};

// Gives 0 for a missing key and for anything but an integer, reals such as 12.0 included. An
// unsigned value above INT64_MAX is clamped to it, since a plain cast would turn it negative and
// move the entry to the other end of the list.
std::int64_t integerOr(const Json &entry, const char *key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) {
        return 0;
    }
    return it->is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                          it->get<std::uint64_t>(), INT64_MAX))
                                    : it->get<std::int64_t>();
}

} // namespace

bool isSort(const QString &sort) {
    return sort == QLatin1String("manual") || sort == QLatin1String("name") ||
           sort == QLatin1String("added") || sort == QLatin1String("duration");
}

bool isView(const QString &view) {
    return view == QLatin1String("list") || view == QLatin1String("grid");
}

QString storedSort(const AccountState &document) {
    const auto settings = document.find("settings");
    if (settings == document.end() || !settings->is_object()) {
        return QStringLiteral("manual");
    }
    const auto sort = settings->find("favoriteSort");
    if (sort == settings->end()) {
        return QStringLiteral("manual");
    }
    // A cloud document may hold anything here; the lists must still show.
    if (!sort->is_string()) {
        return QStringLiteral("manual");
    }
    // Not checked against isSort: an unknown word passes through, and sortedStationIds then keeps
    // the stored order.
    return QString::fromStdString(sort->get<std::string>());
}

QStringList sortedStationIds(const AccountState &document, const QString &sort,
                             const std::optional<QString> &groupId,
                             const std::function<QString(const QString &)> &nameOf) {
    const auto favorites = document.find("favorites");
    if (favorites == document.end() || !favorites->is_array()) {
        return {};
    }
    const std::string group = groupId ? groupId->toStdString() : std::string();
    const bool byName = sort == QLatin1String("name");
    std::vector<Entry> entries;
    for (const Json &favorite : *favorites) {
        if (!favorite.is_object()) {
            continue;
        }
        std::optional<QString> stationId = jsonText(favorite, "stationId");
        if (!stationId) {
            continue;
        }
        // An entry whose "groupId" is missing or not text matches no group, not even "default"; it
        // is listed only when no group is asked for.
        if (groupId) {
            const auto entryGroup = favorite.find("groupId");
            if (entryGroup == favorite.end() || !entryGroup->is_string() ||
                entryGroup->get_ref<const std::string &>() != group) {
                continue;
            }
        }
        Entry entry{.stationId = std::move(*stationId),
                    .addedAt = integerOr(favorite, "addedAt"),
                    .playSeconds = integerOr(favorite, "playSeconds")};
        // The name is looked up once per entry and only for this sort, not again in each
        // comparison.
        if (byName) {
            entry.sortName = nameOf(entry.stationId).toLower();
        }
        entries.push_back(std::move(entry));
    }

    if (sort == QLatin1String("added")) {
        std::ranges::stable_sort(
            entries, [](const Entry &a, const Entry &b) { return a.addedAt > b.addedAt; });
    } else if (byName) {
        // QString compares by UTF-16 code unit.
        std::ranges::stable_sort(
            entries, [](const Entry &a, const Entry &b) { return a.sortName < b.sortName; });
    } else if (sort == QLatin1String("duration")) {
        // Entries with (playSeconds, addedAt) of (50, 1), (90, 2) and (50, 3) come out as 90
        // first, then the 50 added at 3, then the 50 added at 1.
        std::ranges::stable_sort(entries, [](const Entry &a, const Entry &b) {
            if (a.playSeconds != b.playSeconds) {
                return a.playSeconds > b.playSeconds;
            }
            return a.addedAt > b.addedAt;
        });
    }

    QStringList ids;
    ids.reserve(static_cast<qsizetype>(entries.size()));
    for (const Entry &entry : entries) {
        ids.append(entry.stationId);
    }
    return ids;
}

} // namespace favoriteorder
