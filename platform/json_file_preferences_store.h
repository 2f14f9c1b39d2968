#pragma once

#include "platform/preferences_store.h"

#include <nlohmann/json.hpp>

/// Preferences kept in one JSON object of text values in the file `path`. The file is read once
/// here; every change rewrites it whole and atomically. A file that cannot be read as such an
/// object counts as empty and is replaced by the next successful write. Temporaries of writes
/// that a killed process left beside the file are removed when the store is created.
class JsonFilePreferencesStore : public PreferencesStore {
public:
    explicit JsonFilePreferencesStore(QString path);

    [[nodiscard]] std::optional<QString> getString(const QString &key) const override;
    [[nodiscard]] bool setString(const QString &key, const QString &value) override;
    [[nodiscard]] bool remove(const QString &key) override;
    [[nodiscard]] QStringList keys() const override;

    [[nodiscard]] const QString &path() const { return path_; }

private:
    /// Writes `values` to the file; only on success do they become the current values.
    bool commit(nlohmann::ordered_json values);

    QString path_;
    nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
};
