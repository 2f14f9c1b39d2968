#pragma once

#include "embedding/method_channel.h"
#include "host/keychain_query.h"

#include <QObject>
#include <QString>

#include <memory>

class Latch;
#include <optional>

/// Answers App's "readSessionToken" on channel "quil/credentials" from the system keychain:
/// the token as text, no value when none is saved, the error "keychain" when the key is not a
/// text or the reader is gone, and "keychain_unavailable" with the keychain's status as
/// details otherwise. Reads never block the event loop and run one after another in the order
/// of the calls. Never asks the user anything and never logs the token.
class CredentialReader : public QObject {
    Q_OBJECT

public:
    /// The outcome of one read: the token (none when no item exists), or a failure status.
    struct Outcome {
        std::optional<QString> token;
        std::optional<int> failure;
    };

    explicit CredentialReader(BinaryMessenger *messenger, KeychainQuery query = qtKeychainQuery,
                              QObject *parent = nullptr);
    /// The channel's handler stays and answers "keychain" from then on.
    ~CredentialReader() override;

    /// Reads the token saved under `key` with `query`. A key without the prefix
    /// "radio-token-" fails with the parameter error without asking the keychain; an item
    /// whose data is no UTF-8 text fails with the decode error.
    [[nodiscard]] static QCoro::Task<Outcome> read(QString key, KeychainQuery query);

private:
    QCoro::Task<MethodResult> handleCall(MethodCall call);

    KeychainQuery query_;
    /// The serial queue of keychain reads: opens when the last read queued so far has ended.
    std::shared_ptr<Latch> credentialQueue_;
    std::unique_ptr<MethodChannel> channel_;
};
