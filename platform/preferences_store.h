#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// Persistent text values by key. Keys may hold ":" and "/". A refused write returns false and
/// leaves the stored value as it was.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    [[nodiscard]] virtual std::optional<QString> getString(const QString &key) const = 0;
    [[nodiscard]] virtual bool setString(const QString &key, const QString &value) = 0;
    [[nodiscard]] virtual bool remove(const QString &key) = 0;
    [[nodiscard]] virtual QStringList keys() const = 0;
};
