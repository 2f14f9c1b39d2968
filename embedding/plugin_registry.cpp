/*
 * Keeps services by name as guarded pointers, with the names listed in registration order.
 */
#include "embedding/plugin_registry.h"

#include <stdexcept>

void PluginRegistry::registerPlugin(const QString &name, QObject *plugin) {
    if (name.isEmpty()) {
        throw std::invalid_argument("A plugin needs a name");
    }
    if (!plugin) {
        throw std::invalid_argument("No service given for plugin " + name.toStdString());
    }
    // Checks the key, not the service: a name stays taken even after its service was destroyed.
    if (plugins_.contains(name)) {
        throw std::invalid_argument("Plugin already registered: " + name.toStdString());
    }
    names_.append(name);
    plugins_.insert(name, plugin);
}

QObject *PluginRegistry::plugin(const QString &name) const {
    return plugins_.value(name).data();
}
