#pragma once

#include <QString>

/// Every key the app stores under in the preferences store. Keys that belong to one cloud
/// service end with its origin, so two services never share a cache.
namespace preferencekeys {

/// Language and stream proxy of this device.
[[nodiscard]] QString deviceSettings();
/// The last station list shown, with its place and filters.
[[nodiscard]] QString browseCache(const QString &origin);
/// The ids of the stations the service has disabled.
[[nodiscard]] QString hiddenStations(const QString &origin);
/// Station id -> artwork key and logo path.
[[nodiscard]] QString artworkIndex(const QString &origin);
/// The signed-in profile.
[[nodiscard]] QString profileCache(const QString &origin);
/// The account's document, revision and stations; `accountId` as the profile writes it.
[[nodiscard]] QString accountCache(const QString &origin, const QString &accountId);
/// The China workday calendar; the same for every service origin.
[[nodiscard]] QString chinaWorkdays();
/// The song titles heard on this device.
[[nodiscard]] QString trackHistory();
/// This device's recording schedules.
[[nodiscard]] QString recordingSchedules();
/// This device's loudness levelling switch and per-station volume offsets.
[[nodiscard]] QString loudness();
/// The key of the session token in the host's keychain.
[[nodiscard]] QString sessionToken(const QString &origin);
/// The minutes of live radio this device keeps for playing again.
[[nodiscard]] QString rewindMinutes();
/// A retired feature's preference, removed at start-up.
[[nodiscard]] QString retiredFeatureModel();

} // namespace preferencekeys
