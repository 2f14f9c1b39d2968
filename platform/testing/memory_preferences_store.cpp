/*
 * Serves preferences from a map. refuseWrites is checked before the map is touched, so a refused
 * write leaves the old value in place and reads go on working.
 */
#include "platform/testing/memory_preferences_store.h"

std::optional<QString> MemoryPreferencesStore::getString(const QString &key) const {
    const auto it = values.constFind(key);
    if (it == values.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

bool MemoryPreferencesStore::setString(const QString &key, const QString &value) {
    if (refuseWrites) {
        return false;
    }
    values.insert(key, value);
    return true;
}

bool MemoryPreferencesStore::remove(const QString &key) {
    if (refuseWrites) {
        return false;
    }
    // A missing key also yields true.
    values.remove(key);
    return true;
}

QStringList MemoryPreferencesStore::keys() const {
    return values.keys();
}
