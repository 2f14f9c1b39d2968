#pragma once

#include <QObject>

#include <memory>

class BinaryMessenger;
class PluginRegistry;
class RadioController;
class StationArtworkCache;

/// The long-lived objects of one run of App: the API client and the controller with the
/// platform services it runs on, and the station artwork cache the screens share. The
/// controller goes first when the runtime ends, so the services it uses outlive it.
class AppRuntime : public QObject {
    Q_OBJECT

public:
    /// Takes the platform services from `registry`. Throws std::runtime_error naming the service
    /// when the host registered no such service: App never makes its own in its place.
    AppRuntime(BinaryMessenger *messenger, PluginRegistry *registry, QObject *parent = nullptr);
    ~AppRuntime() override;

    [[nodiscard]] RadioController &controller() const { return *controller_; }
    [[nodiscard]] StationArtworkCache &artwork() const { return *artwork_; }

private:
    std::unique_ptr<StationArtworkCache> artwork_;
    std::unique_ptr<RadioController> controller_;
};
