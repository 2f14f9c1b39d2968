/*
 * Passes the file path to the store that does the work.
 */
#include "host/preferences_plugin.h"

#include <utility>

PreferencesPlugin::PreferencesPlugin(QString path, QObject *parent)
    : QObject(parent), JsonFilePreferencesStore(std::move(path)) {
}
