#pragma once

#include "embedding/method_channel.h"

#include <QObject>

#include <memory>

class SecureStorage;

/// Answers App's "readSessionToken" on the credentials channel from the system keychain: the
/// token as text, no value when none is saved, and the "keychain" or "keychain_unavailable"
/// error otherwise. Never asks the user anything and never logs the token.
class CredentialReader : public QObject {
    Q_OBJECT

public:
    /// `storage` outlives the reader.
    CredentialReader(BinaryMessenger *messenger, SecureStorage &storage, QObject *parent = nullptr);
    ~CredentialReader() override;

private:
    QCoro::Task<MethodResult> handleCall(MethodCall call);

    SecureStorage &storage_;
    std::unique_ptr<MethodChannel> channel_;
};
