#include "host/secure_store_plugin.h"

#include "host/secret_service.h"
#include "platform/secure_storage_error.h"

#include <QPointer>

SecureStorePlugin::SecureStorePlugin(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)) {
}

QCoro::Task<> SecureStorePlugin::write(QString key, QString value, SecureStorageOptions options) {
    // QtKeychain's Secret Service backend unlocks a locked collection with a prompt first. The
    // keyring can still be locked between this look and the write; that rare race may prompt.
    const QPointer guard(this);
    const SecretService secrets(bus_);
    const std::optional<bool> locked = co_await secrets.defaultCollectionLocked();
    if (!guard) {
        throw SecureStorageError(QStringLiteral("unavailable"), QStringLiteral("Closed"));
    }
    if (locked.value_or(false)) {
        throw SecureStorageError(QStringLiteral("access_denied"),
                                 QStringLiteral("The keyring is locked"));
    }
    co_await QtKeychainSecureStorage::write(std::move(key), std::move(value), std::move(options));
}
