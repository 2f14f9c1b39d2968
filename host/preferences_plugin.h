#pragma once

#include "platform/json_file_preferences_store.h"

#include <QObject>

/// The preferences store as a platform plugin: the JSON file in the application-support
/// folder, offered to App through the plugin registry.
class PreferencesPlugin : public QObject, public JsonFilePreferencesStore {
    Q_OBJECT

public:
    explicit PreferencesPlugin(QString path, QObject *parent = nullptr);
};
