#pragma once

#include "core/model/account_state.h"

#include <QString>

#include <cstdint>
#include <optional>

/// The favorite groups of the account document and the favorites' places in them. The built-in
/// group "default" is never stored and always exists. The edits work on the document a change
/// function is given and leave it untouched when they fail.
namespace favoritegroups {

/// The built-in group's id.
inline constexpr char kDefaultGroupId[] = "default";

/// `name` trimmed; std::invalid_argument unless it is 1 to 40 UTF-16 code units long.
[[nodiscard]] QString checkedName(const QString &name);
/// StateError when a stored group other than `exceptId` has `name`, ignoring case.
void requireUniqueName(const AccountState &document, const QString &name,
                       const std::optional<QString> &exceptId = std::nullopt);
/// "default", or the id of a stored group.
[[nodiscard]] bool exists(const AccountState &document, const QString &groupId);
/// A shallow copy of each stored group object, in stored order.
[[nodiscard]] nlohmann::ordered_json groups(const AccountState &document);

/// "group-" and the creation time in epoch microseconds.
[[nodiscard]] QString newGroupId(std::int64_t epochMicroseconds);
/// Appends {"id", "name", "createdAt"} to the stored groups.
void append(AccountState &document, const QString &groupId, const QString &name,
            std::int64_t createdAt);
/// Renames the first stored group of `groupId`; StateError when there is none.
void rename(AccountState &document, const QString &groupId, const QString &name);
/// Removes the group and moves its favorites to "default"; StateError when it is not stored.
void remove(AccountState &document, const QString &groupId);
/// Puts the first favorite of `stationId` into `groupId`; StateError when there is none.
void moveFavorite(AccountState &document, const QString &stationId, const QString &groupId);
/// Moves the group's favorite at `from` to `to`, counted among the group's favorites; the
/// others keep their places. std::out_of_range for an index outside the group.
void reorderInGroup(AccountState &document, const QString &groupId, qsizetype from, qsizetype to);

} // namespace favoritegroups
