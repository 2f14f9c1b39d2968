/*
 * Reads and edits the favorite groups inside an account document, which the caller passes in;
 * nothing is kept between calls. Group records sit in a list under "settings", and each favorite
 * names its group by "groupId". Reading goes through storedGroups(), which accepts a document
 * without groups, while edits go through mutableGroups() and mutableFavorites(), which create what
 * is missing. The edits do not check names or target groups themselves, so checkedName(),
 * requireUniqueName() and exists() have to be called before them.
 */
#include "core/account/favorite_groups.h"

#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace favoritegroups {

namespace {

using Json = nlohmann::ordered_json;

constexpr qsizetype kMaxNameLength = 40;

StateError groupNotFound() {
    return {QStringLiteral("分组不存在"), QStringLiteral("Group not found")};
}

// False for anything but an object holding exactly this string, so malformed entries simply never
// match: a stored number 5 is not equal to "5".
bool hasText(const Json &entry, const char *key, const std::string &value) {
    if (!entry.is_object()) {
        return false;
    }
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() && it->get_ref<const std::string &>() == value;
}

// The pointer leads into the document and holds only until the document is changed.
const Json *storedGroups(const AccountState &document) {
    const auto settings = document.find("settings");
    if (settings == document.end() || !settings->is_object()) {
        return nullptr;
    }
    const auto groups = settings->find("favoriteGroups");
    return groups != settings->end() && groups->is_array() ? &*groups : nullptr;
}

Json &mutableGroups(AccountState &document) {
    // operator[] adds a missing key as null, which the checks then turn into an empty object or
    // list. A value of another type is replaced as well.
    Json &settings = document["settings"];
    if (!settings.is_object()) {
        settings = Json::object();
    }
    Json &groups = settings["favoriteGroups"];
    if (!groups.is_array()) {
        groups = Json::array();
    }
    return groups;
}

Json &mutableFavorites(AccountState &document) {
    Json &favorites = document["favorites"];
    if (favorites.is_null()) {
        favorites = Json::array();
    }
    // A wrong type is refused here, not replaced as in mutableGroups(), so the existing value
    // survives.
    if (!favorites.is_array()) {
        throw std::invalid_argument("Account state \"favorites\" must be a list");
    }
    return favorites;
}

// An entry without "groupId" belongs to the built-in group.
bool inGroup(const Json &favorite, const std::string &groupId) {
    if (!favorite.is_object()) {
        return false;
    }
    const auto it = favorite.find("groupId");
    if (it == favorite.end()) {
        return groupId == kDefaultGroupId;
    }
    return it->is_string() && it->get_ref<const std::string &>() == groupId;
}

} // namespace

QString checkedName(const QString &name) {
    QString trimmed = name.trimmed();
    // The length is taken after trimming and in UTF-16 units, so 40 letters between spaces pass,
    // while an emoji outside the basic plane counts as two and 21 of them are too long.
    if (trimmed.isEmpty() || trimmed.size() > kMaxNameLength) {
        throw std::invalid_argument(
            l10n::appText(QStringLiteral("分组名称需要 1–40 个字符"),
                          QStringLiteral("Group names must be 1–40 characters"))
                .toStdString());
    }
    return trimmed;
}

void requireUniqueName(const AccountState &document, const QString &name,
                       const std::optional<QString> &exceptId) {
    const Json *groups = storedGroups(document);
    if (!groups) {
        return;
    }
    const QString wanted = name.toLower();
    for (const Json &group : *groups) {
        if (!group.is_object()) {
            continue;
        }
        // Lets a group keep its own name or change only its case: renaming "News" to "news" passes
        // when its id is given here, but clashes without it.
        if (exceptId && hasText(group, "id", exceptId->toStdString())) {
            continue;
        }
        const auto stored = group.find("name");
        if (stored != group.end() && stored->is_string() &&
            QString::fromStdString(stored->get<std::string>()).toLower() == wanted) {
            throw StateError(QStringLiteral("分组名称已存在"),
                             QStringLiteral("A group with this name already exists"));
        }
    }
}

bool exists(const AccountState &document, const QString &groupId) {
    // The built-in group exists even when the document has no group list at all.
    if (groupId == QLatin1String(kDefaultGroupId)) {
        return true;
    }
    const Json *groups = storedGroups(document);
    if (!groups) {
        return false;
    }
    const std::string id = groupId.toStdString();
    for (const Json &group : *groups) {
        if (hasText(group, "id", id)) {
            return true;
        }
    }
    return false;
}

nlohmann::ordered_json groups(const AccountState &document) {
    const Json *stored = storedGroups(document);
    return stored ? *stored : Json::array();
}

QString newGroupId(std::int64_t epochMicroseconds) {
    // The id is only as unique as the time given: two groups made with the same microsecond value
    // would share it.
    return QStringLiteral("group-") + QString::number(epochMicroseconds);
}

void append(AccountState &document, const QString &groupId, const QString &name,
            std::int64_t createdAt) {
    Json group = Json::object();
    group["id"] = groupId.toStdString();
    group["name"] = name.toStdString();
    group["createdAt"] = createdAt;
    mutableGroups(document).push_back(std::move(group));
}

void rename(AccountState &document, const QString &groupId, const QString &name) {
    const std::string id = groupId.toStdString();
    for (Json &group : mutableGroups(document)) {
        if (hasText(group, "id", id)) {
            group["name"] = name.toStdString();
            return;
        }
    }
    throw groupNotFound();
}

void remove(AccountState &document, const QString &groupId) {
    const std::string id = groupId.toStdString();
    Json &groups = mutableGroups(document);
    Json kept = Json::array();
    for (const Json &group : groups) {
        if (!hasText(group, "id", id)) {
            kept.push_back(group);
        }
    }
    // Equal sizes mean that no group had this id. The error is thrown before the list is replaced,
    // so the stored groups stay as they were.
    if (kept.size() == groups.size()) {
        throw groupNotFound();
    }
    groups = std::move(kept);
    // Favorites of the removed group move to the built-in one; otherwise they would name a group
    // that is no longer in the list.
    for (Json &favorite : mutableFavorites(document)) {
        if (hasText(favorite, "groupId", id)) {
            favorite["groupId"] = kDefaultGroupId;
        }
    }
}

void moveFavorite(AccountState &document, const QString &stationId, const QString &groupId) {
    const std::string id = stationId.toStdString();
    for (Json &favorite : mutableFavorites(document)) {
        if (hasText(favorite, "stationId", id)) {
            // Only the first entry with this station id is moved, and the target group is not
            // looked up.
            favorite["groupId"] = groupId.toStdString();
            return;
        }
    }
    throw StateError(QStringLiteral("收藏不存在"), QStringLiteral("Favorite not found"));
}

void reorderInGroup(AccountState &document, const QString &groupId, qsizetype from, qsizetype to) {
    Json &favorites = mutableFavorites(document);
    const std::string id = groupId.toStdString();
    // Remembers which slots of the whole list the group occupies, so that only these are refilled.
    // With A, X, B, C, where X is in another group, moving 0 to 2 gives slots 0, 2, 3 and the
    // order B, C, A, hence B, X, C, A.
    std::vector<std::size_t> positions;
    std::vector<Json> entries;
    for (std::size_t i = 0; i < favorites.size(); ++i) {
        if (inGroup(favorites[i], id)) {
            positions.push_back(i);
            entries.push_back(favorites[i]);
        }
    }
    const auto count = static_cast<qsizetype>(entries.size());
    // `to` counts in the list without the moved entry.
    if (from < 0 || from >= count || to < 0 || to >= count) {
        throw std::out_of_range("Favorite index out of range");
    }
    Json moved = std::move(entries[static_cast<std::size_t>(from)]);
    entries.erase(entries.begin() + from);
    entries.insert(entries.begin() + to, std::move(moved));
    for (std::size_t i = 0; i < positions.size(); ++i) {
        favorites[positions[i]] = std::move(entries[i]);
    }
}

} // namespace favoritegroups
