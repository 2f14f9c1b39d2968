#pragma once

#include <QByteArray>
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

/// Looks up the generic password of `account` under `service`, never asking the user, and
/// blocks until the keychain has answered. Called on the credential queue's thread, so it
/// must be safe to call from any thread.
using KeychainQuery = std::function<KeychainAnswer(const QString &account, const QString &service)>;

/// The system keychain through QtKeychain: the Secret Service (gnome-keyring, KWallet) here,
/// the login keychain on macOS; no plaintext fallback. Runs its own event loop on the calling
/// thread while it waits.
[[nodiscard]] KeychainAnswer qtKeychainQuery(const QString &account, const QString &service);
