#pragma once

#include <QObject>

#include <memory>

class BinaryMessenger;
class PluginRegistry;
class PreferencesStore;
class RadioController;

/// The long-lived objects of one run of App: the API client and the controller with the
/// platform services it runs on. The controller goes first when the runtime ends, so the
/// services it uses outlive it.
class AppRuntime : public QObject {
    Q_OBJECT

public:
    /// The name under which the host registers its preferences store; without one, App keeps
    /// its own in the application-support folder.
    static constexpr auto kPreferencesPlugin = "preferences_store";

    AppRuntime(BinaryMessenger *messenger, PluginRegistry *registry, QObject *parent = nullptr);
    ~AppRuntime() override;

    [[nodiscard]] RadioController &controller() const { return *controller_; }

private:
    std::unique_ptr<PreferencesStore> ownPreferences_;
    std::unique_ptr<RadioController> controller_;
};
