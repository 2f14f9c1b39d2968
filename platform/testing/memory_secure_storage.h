#pragma once

#include "platform/secure_storage.h"
#include "platform/secure_storage_error.h"

#include <QMap>

#include <optional>
#include <utility>

/// Secrets kept in memory, by service and key. `failure` makes every call fail with it, as a
/// locked or missing keychain would; `lastOptions` is what the last call asked for.
class MemorySecureStorage : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key, SecureStorageOptions options) override;
    QCoro::Task<> write(QString key, QString value, SecureStorageOptions options) override;
    QCoro::Task<> remove(QString key, SecureStorageOptions options) override;

    std::optional<SecureStorageError> failure;
    std::optional<SecureStorageOptions> lastOptions;
    /// (service, key) → text
    QMap<std::pair<QString, QString>, QString> values;
};
