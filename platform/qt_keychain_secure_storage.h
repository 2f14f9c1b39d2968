#pragma once

#include "platform/secure_storage.h"

/// SecureStorage on QtKeychain: the macOS keychain, or the Secret Service (gnome-keyring,
/// KWallet) on Linux. QtKeychain's plaintext fallback stays off.
class QtKeychainSecureStorage : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key, SecureStorageOptions options) override;
    QCoro::Task<> write(QString key, QString value, SecureStorageOptions options) override;
    QCoro::Task<> remove(QString key, SecureStorageOptions options) override;
};
