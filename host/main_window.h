#pragma once

#include <QMainWindow>
#include <QPointer>

class AppEngine;
class MediaControls;
class PreferencesPlugin;
class SecureStorePlugin;

/// The program's one window: it registers the platform services, runs App through the engine
/// and shows App's root widget as its content, with App's title.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    /// `appLibrary` is the path of the App library.
    explicit MainWindow(const QString &appLibrary, QWidget *parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] MediaControls *mediaControls() const { return mediaControls_; }

    /// Registers the plugins, opens the host's channels and runs App. Throws AppLoadError when App
    /// cannot be loaded.
    void start();

private:
    void registerPlugins();

    AppEngine *engine_;
    SecureStorePlugin *secureStore_ = nullptr;
    PreferencesPlugin *preferences_ = nullptr;
    MediaControls *mediaControls_ = nullptr;
    QPointer<QWidget> appRoot_;
};
