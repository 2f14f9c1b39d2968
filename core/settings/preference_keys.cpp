/*
 * Builds the names under which values are kept: fixed texts for device-wide data, and a prefix
 * plus the caller's origin, unchanged, for data tied to a service. Values from earlier runs are
 * found by these exact texts, so altering one leaves the stored value behind.
 */
#include "core/settings/preference_keys.h"

namespace preferencekeys {

QString deviceSettings() {
    return QStringLiteral("radio-device-settings-v1");
}

QString browseCache(const QString &origin) {
    return QStringLiteral("radio-browse-cache-v1-") + origin;
}

QString hiddenStations(const QString &origin) {
    return QStringLiteral("radio-hidden-stations-v1-") + origin;
}

QString artworkIndex(const QString &origin) {
    return QStringLiteral("radio-artwork-cache-v1-") + origin;
}

QString profileCache(const QString &origin) {
    return QStringLiteral("radio-profile-") + origin;
}

// Origin "o" and account "7" give "radio-o-7", so two accounts on one service have separate
// entries.
QString accountCache(const QString &origin, const QString &accountId) {
    return QStringLiteral("radio-") + origin + QStringLiteral("-") + accountId;
}

QString recordingSchedules() {
    return QStringLiteral("radio-recording-schedules-v1");
}

QString loudness() {
    return QStringLiteral("radio-loudness-v1");
}

QString chinaWorkdays() {
    return QStringLiteral("radio-china-workdays-v1");
}

QString trackHistory() {
    return QStringLiteral("radio-track-history-v1");
}

QString sessionToken(const QString &origin) {
    return QStringLiteral("radio-token-") + origin;
}

QString rewindMinutes() {
    return QStringLiteral("radio-rewind-minutes-v1");
}

QString retiredFeatureModel() {
    return QStringLiteral("stt_active_model_id");
}

} // namespace preferencekeys
