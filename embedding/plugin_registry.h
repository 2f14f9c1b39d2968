#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

/// The platform services the host offers App, by plugin name, in the order of registration.
/// The registry observes the services; their owner keeps them alive.
class PluginRegistry {
public:
    /// Throws std::invalid_argument for an empty name, a null service or a name already taken.
    void registerPlugin(const QString &name, QObject *plugin);

    /// The service under `name`; nullptr when none is registered or it was destroyed.
    [[nodiscard]] QObject *plugin(const QString &name) const;

    /// The service under `name` as the interface T; nullptr when it does not implement T.
    template <typename T> [[nodiscard]] T *plugin(const QString &name) const {
        return dynamic_cast<T *>(plugin(name));
    }

    [[nodiscard]] const QStringList &names() const { return names_; }

private:
    QStringList names_;
    QHash<QString, QPointer<QObject>> plugins_;
};
