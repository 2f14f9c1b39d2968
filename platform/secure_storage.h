#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

/// Where and how one secret is kept. Only the service name has a meaning on every system; the
/// other three describe the macOS keychain item and are passed on where the system has them.
struct SecureStorageOptions {
    /// The service name of the item.
    QString service;
    /// Readable while the device is unlocked.
    QString accessibility = QStringLiteral("unlocked");
    bool synchronizable = false;
    /// The data-protection keychain instead of the file-based login keychain.
    bool dataProtectionKeychain = false;
};

/// Secrets in the user's system keychain, one text per key. There is no fallback: when the
/// keychain cannot be used, every call fails with SecureStorageError and nothing is kept
/// anywhere else.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    /// The text stored under `key`, or nullopt when there is none.
    virtual QCoro::Task<std::optional<QString>> read(QString key, SecureStorageOptions options) = 0;
    /// Stores `value` under `key`, replacing an earlier one.
    virtual QCoro::Task<> write(QString key, QString value, SecureStorageOptions options) = 0;
    /// Deletes the text under `key`; deleting a missing one succeeds.
    virtual QCoro::Task<> remove(QString key, SecureStorageOptions options) = 0;
};
