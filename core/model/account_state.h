#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

/// The synced account document: "favorites", "recent", "alarms" and "settings".
using AccountState = nlohmann::ordered_json;

/// A new document with empty lists and the default settings.
[[nodiscard]] AccountState emptyState();

/// Repairs settings, favorites and alarms in place. Throws AccountStateFormatError when
/// "settings" is not an object or "favorites"/"alarms" is not a list.
void normalizeFavoriteState(AccountState &document);

/// Puts a play at the front of "recent", once per station, keeping the newest 50.
void recordRecent(AccountState &document, const QString &stationId, std::int64_t playedAt);

/// Appends a favorite of `stationId` in the default group, added at `addedAt` (seconds).
void addFavorite(AccountState &document, const QString &stationId, std::int64_t addedAt);

/// Removes every favorite of `stationId`.
void removeFavorite(AccountState &document, const QString &stationId);

/// Adds listening seconds to the first favorite of `stationId`; nothing when seconds <= 0.
void recordFavoritePlayback(AccountState &document, const QString &stationId, std::int64_t seconds);
