/*
 * Keeps texts in a map. Each call records its options first, then throws the failure if one is
 * set, and only then touches the map.
 */
#include "platform/testing/memory_secure_storage.h"

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key,
                                                              SecureStorageOptions options) {
    lastOptions = options;
    if (failure) {
        throw *failure;
    }
    // Only the service takes part in the lookup, so one key under two services is two entries.
    const auto it = values.constFind({options.service, key});
    if (it == values.constEnd()) {
        co_return std::nullopt;
    }
    co_return *it;
}

QCoro::Task<> MemorySecureStorage::write(QString key, QString value, SecureStorageOptions options) {
    lastOptions = options;
    if (failure) {
        throw *failure;
    }
    values.insert({options.service, key}, value);
    co_return;
}

QCoro::Task<> MemorySecureStorage::remove(QString key, SecureStorageOptions options) {
    lastOptions = options;
    if (failure) {
        throw *failure;
    }
    values.remove({options.service, key});
    co_return;
}
