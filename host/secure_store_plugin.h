#pragma once

#include "platform/qt_keychain_secure_storage.h"

#include <QDBusConnection>
#include <QObject>

/// The system keychain as a platform plugin, offered to App through the plugin registry. A
/// write never brings up the keyring's password dialog: while the Secret Service on `bus` says
/// that its default collection is locked, it fails with "access_denied" instead, so a new token
/// is stored only when the keyring is open.
class SecureStorePlugin : public QObject, public QtKeychainSecureStorage {
    Q_OBJECT

public:
    explicit SecureStorePlugin(QDBusConnection bus, QObject *parent = nullptr);

    QCoro::Task<> write(QString key, QString value, SecureStorageOptions options) override;

private:
    QDBusConnection bus_;
};
