#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class PreferencesStore;

/// This device's own settings, never synced: the app language and the stream proxy. Owned by
/// the controller; `preferences` outlives it. The proxy in effect goes out as proxyChanged(),
/// which the controller hands to the player's relay and the recorder.
class DeviceSettings : public QObject {
    Q_OBJECT

public:
    /// Named arguments of update(); a missing one keeps the current value.
    struct Update {
        std::optional<QString> language;
        std::optional<QString> proxy;
        std::optional<bool> useProxy;
    };

    explicit DeviceSettings(PreferencesStore &preferences, QObject *parent = nullptr);
    ~DeviceSettings() override;

    [[nodiscard]] const QString &language() const { return language_; }
    [[nodiscard]] bool proxyEnabled() const { return proxyEnabled_; }
    [[nodiscard]] const QString &proxyUrl() const { return proxyUrl_; }

    /// Start-up step: reads and applies the stored settings; never fails.
    void load();
    /// Sets, applies and stores the settings. A bad language or proxy is refused with
    /// std::invalid_argument before anything changes; a refused store fails with
    /// std::filesystem::filesystem_error, the new values staying in effect for this run.
    void update(const Update &update);

    /// The proxy URL for the text, or none when the proxy is off; throws std::invalid_argument
    /// when the text is not an accepted proxy URL.
    static std::optional<QUrl> streamProxy(bool useProxy, const QString &text);

signals:
    /// The settings in effect changed.
    void changed();
    /// The proxy in effect, none when off; on every load and update, before changed().
    void proxyChanged(const std::optional<QUrl> &proxy);

private:
    PreferencesStore &preferences_;
    QString language_ = QStringLiteral("system");
    bool proxyEnabled_ = false;
    QString proxyUrl_;
};
