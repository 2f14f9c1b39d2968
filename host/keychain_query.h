#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <functional>

/// What the keychain answered for one item: a status and, when it is kKeychainSuccess, the
/// item's bytes. The statuses are the keychain's own numbers, as App receives them.
struct KeychainAnswer {
    int status = 0;
    QByteArray data;
};

inline constexpr int kKeychainSuccess = 0;
inline constexpr int kKeychainItemNotFound = -25300;
inline constexpr int kKeychainParameterError = -50;
inline constexpr int kKeychainDecodeError = -26275;
inline constexpr int kKeychainNotAvailable = -25291;
inline constexpr int kKeychainAuthFailed = -25293;
inline constexpr int kKeychainInternalError = -2070;

/// Looks up the generic password of `account` under `service` without asking the user. The
/// lookup never blocks the event loop: it completes once the keychain has answered.
using KeychainQuery = std::function<QCoro::Task<KeychainAnswer>(QString account, QString service)>;

/// The system keychain through QtKeychain: the Secret Service (gnome-keyring, KWallet) here,
/// the login keychain on macOS; no plaintext fallback. QtKeychain talks to the keychain
/// asynchronously and runs one job after another for the whole process.
[[nodiscard]] QCoro::Task<KeychainAnswer> qtKeychainQuery(QString account, QString service);

/// The keychain as the program reads it: the Secret Service on `bus`, asked without unlocking
/// anything, so a locked keyring never brings up its password dialog. A token that exists only
/// in a locked collection reads as no token: the listener signs in again once the keyring is
/// open. Where the Secret Service has no such item or cannot be asked, qtKeychainQuery answers
/// (KWallet, which QtKeychain prefers on KDE desktops).
[[nodiscard]] KeychainQuery secretServiceQuery(QDBusConnection bus);
