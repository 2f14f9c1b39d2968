#pragma once

#include "embedding/method_channel.h"
#include "host/keychain_query.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

/// Answers App's "readSessionToken" on channel "quil/credentials" from the system keychain:
/// the token as text, no value when none is saved, the error "keychain" when the key is not a
/// text, and "keychain_unavailable" with the keychain's status as details otherwise. The
/// keychain is read off the main thread, one read after another in the order of the calls;
/// each answer is made on the main thread. Never asks the user anything and never logs the
/// token.
class CredentialReader : public QObject {
    Q_OBJECT

public:
    /// The outcome of one read: the token (none when no item exists), or a failure status.
    struct Outcome {
        std::optional<QString> token;
        std::optional<int> failure;
    };

    /// `query` reads the keychain; it runs on the reader's own thread.
    explicit CredentialReader(BinaryMessenger *messenger, KeychainQuery query = qtKeychainQuery,
                              QObject *parent = nullptr);
    /// Waits for a read under way.
    ~CredentialReader() override;

    /// Reads the token saved under `key` with `query`, blocking. A key without the prefix
    /// "radio-token-" fails with the parameter error without asking the keychain; an item
    /// whose data is no UTF-8 text fails with the decode error.
    [[nodiscard]] static Outcome read(const QString &key, const KeychainQuery &query);

private:
    QCoro::Task<MethodResult> handleCall(MethodCall call);

    KeychainQuery query_;
    /// The serial queue of keychain reads: one thread at most, tasks in order.
    QThreadPool credentialQueue_;
    std::unique_ptr<MethodChannel> channel_;
};
