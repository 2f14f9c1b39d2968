#pragma once

#include "platform/qt_keychain_secure_storage.h"

#include <QObject>

/// The system keychain as a platform plugin, offered to App through the plugin registry.
class SecureStorePlugin : public QObject, public QtKeychainSecureStorage {
    Q_OBJECT

public:
    explicit SecureStorePlugin(QObject *parent = nullptr) : QObject(parent) {}
};
