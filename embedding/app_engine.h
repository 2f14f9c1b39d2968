#pragma once

#include "embedding/binary_messenger.h"
#include "embedding/plugin_registry.h"

#include <QLibrary>
#include <QObject>
#include <QString>

class QWidget;

/// Loads the App library and runs its entry with this engine's messenger and plugin registry.
/// The host registers its plugins and channels first, then calls run().
class AppEngine : public QObject {
    Q_OBJECT

public:
    explicit AppEngine(QString libraryPath, QObject *parent = nullptr);

    [[nodiscard]] const QString &libraryPath() const { return libraryPath_; }
    /// The host's end of the channels; App gets the other end.
    [[nodiscard]] BinaryMessenger *messenger() const { return messenger_; }
    [[nodiscard]] PluginRegistry *pluginRegistry() { return &registry_; }

    /// Loads the library and calls its entry once; returns App's root widget, which the caller
    /// owns. Throws AppLoadError when the library or its entry is missing, App refuses to start
    /// (the error carries App's reason), or App already runs. The library stays loaded for the life
    /// of the process.
    [[nodiscard]] QWidget *run();

private:
    QString libraryPath_;
    BinaryMessenger *messenger_;
    BinaryMessenger *appMessenger_;
    PluginRegistry registry_;
    QLibrary library_;
    bool started_ = false;
};
