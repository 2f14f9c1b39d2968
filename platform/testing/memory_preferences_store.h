#pragma once

#include "platform/preferences_store.h"

#include <QMap>

/// Preferences kept in memory. refuseWrites makes every write fail, as a full disk would.
class MemoryPreferencesStore : public PreferencesStore {
public:
    [[nodiscard]] std::optional<QString> getString(const QString &key) const override;
    [[nodiscard]] bool setString(const QString &key, const QString &value) override;
    [[nodiscard]] bool remove(const QString &key) override;
    [[nodiscard]] QStringList keys() const override;

    bool refuseWrites = false;
    QMap<QString, QString> values;
};
