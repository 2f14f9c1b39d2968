#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>

/// A D-Bus session bus of the test's own (dbus-daemon --session), so that bus names never meet
/// the user's desktop. When it cannot start, skipReason() says why.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    /// Stops the Secret Service and the bus.
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    [[nodiscard]] const QString &skipReason() const { return skipReason_; }
    [[nodiscard]] const QString &address() const { return address_; }

    /// A new connection to the bus under the connection name `name`.
    [[nodiscard]] QDBusConnection connect(const QString &name) const;

    /// Starts gnome-keyring's Secret Service on this bus with an unlocked keyring below `home`;
    /// returns why it could not, or an empty text. The process environment must already name
    /// this bus and `home` (DBUS_SESSION_BUS_ADDRESS, HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR).
    QString startSecretService();

private:
    std::unique_ptr<QProcess> daemon_;
    std::unique_ptr<QProcess> keyring_;
    QString address_;
    QString skipReason_;
};
