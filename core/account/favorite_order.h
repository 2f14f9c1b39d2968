#pragma once

#include "core/model/account_state.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// The order in which the favorites are listed, and the favorite display settings.
namespace favoriteorder {

/// "manual", "name", "added" or "duration" ("duration" is kept on the device only).
[[nodiscard]] bool isSort(const QString &sort);
/// "list" or "grid".
[[nodiscard]] bool isView(const QString &view);
/// The document's "settings"."favoriteSort"; "manual" when absent or not text.
[[nodiscard]] QString storedSort(const AccountState &document);

/// The station ids of the favorites of `groupId` (of every group when none), sorted by `sort`:
/// "added" newest first, "name" by the lower-cased name that `nameOf` gives, "duration" most
/// listened first and then newest, anything else as stored. Ties keep the stored order.
[[nodiscard]] QStringList sortedStationIds(const AccountState &document, const QString &sort,
                                           const std::optional<QString> &groupId,
                                           const std::function<QString(const QString &)> &nameOf);

} // namespace favoriteorder
