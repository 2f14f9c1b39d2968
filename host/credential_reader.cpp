/*
 * Answers App's token requests from the keychain, one read at a time. handleCall() checks the
 * call, waits for its turn, lets read() ask the keychain, and resultOf() turns the outcome into
 * the answer. The queue is a chain of latches: each call leaves its own latch in credentialQueue_,
 * waits for the one it found there, and opens its own when its read has ended.
 */
#include "host/credential_reader.h"

#include "build_settings.h"
#include "embedding/shared_names.h"
#include "platform/latch.h"

#include <QPointer>
#include <QStringDecoder>

namespace {

const QString kTokenKeyPrefix = QStringLiteral("radio-token-");

MethodResult invalidKey() {
    return MethodResult::error(QStringLiteral("keychain"),
                               QStringLiteral("Invalid credential key"));
}

MethodResult resultOf(const CredentialReader::Outcome &outcome) {
    if (outcome.failure) {
        return MethodResult::error(QStringLiteral("keychain_unavailable"),
                                   QStringLiteral("Saved login unavailable"),
                                   EncodableValue(*outcome.failure));
    }
    // Neither failure nor token means that nothing is saved, which is a success without a value.
    if (!outcome.token) {
        return MethodResult::success();
    }
    return MethodResult::success(EncodableValue(outcome.token->toStdString()));
}

} // namespace

CredentialReader::CredentialReader(BinaryMessenger *messenger, KeychainQuery query, QObject *parent)
    : QObject(parent), query_(std::move(query)),
      channel_(std::make_unique<MethodChannel>(messenger, sharednames::kCredentialsChannel)) {
    // The destructor leaves this handler on the channel, so it holds a QPointer, which turns null
    // once the reader is gone.
    channel_->setMethodCallHandler([guard = QPointer(this)](MethodCall call) {
        if (!guard) {
            // The call is passed as a parameter, not captured: a coroutine keeps its parameters in
            // its frame, while captures would go with this temporary lambda.
            return [](MethodCall request) -> QCoro::Task<MethodResult> {
                if (request.method != QLatin1String("readSessionToken")) {
                    co_return MethodResult::notImplemented();
                }
                co_return invalidKey();
            }(std::move(call));
        }
        return guard->handleCall(std::move(call));
    });
}

CredentialReader::~CredentialReader() = default;

QCoro::Task<CredentialReader::Outcome> CredentialReader::read(QString key, KeychainQuery query) {
    if (!key.startsWith(kTokenKeyPrefix)) {
        co_return Outcome{std::nullopt, kKeychainParameterError};
    }
    const KeychainAnswer answer = co_await query(key, QString::fromUtf8(kKeychainService));
    if (answer.status == kKeychainItemNotFound) {
        co_return Outcome{};
    }
    if (answer.status != kKeychainSuccess) {
        co_return Outcome{std::nullopt, answer.status};
    }
    // Stateless makes a sequence cut off at the end of the data an error instead of holding it
    // back for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString token = decoder(answer.data);
    // Decoding happens when the result is converted to QString, so the error flag can be read only
    // after that.
    if (decoder.hasError()) {
        co_return Outcome{std::nullopt, kKeychainDecodeError};
    }
    co_return Outcome{std::move(token), std::nullopt};
}

QCoro::Task<MethodResult> CredentialReader::handleCall(MethodCall call) {
    if (call.method != QLatin1String("readSessionToken")) {
        co_return MethodResult::notImplemented();
    }
    if (!call.arguments.is_string()) {
        co_return invalidKey();
    }
    // Only locals from here on: the reader may be gone when the read resumes.
    const QString key = QString::fromStdString(call.arguments.get<std::string>());
    const KeychainQuery query = query_;
    // The exchange comes before the first co_await, so the queue follows the order of the calls.
    // The first call finds no latch and reads at once; a second one gets the first call's latch
    // and waits.
    const std::shared_ptr<Latch> previous =
        std::exchange(credentialQueue_, std::make_shared<Latch>());
    const std::shared_ptr<Latch> mine = credentialQueue_;
    if (previous) {
        co_await previous->wait();
    }
    Outcome outcome{std::nullopt, kKeychainInternalError};
    try {
        outcome = co_await read(key, query);
    } catch (...) {
        // A query that fails in an unforeseen way still answers, and the next read goes on.
    }
    // Has to run after a failed read as well, or the calls queued behind this one would wait
    // forever.
    mine->open();
    co_return resultOf(outcome);
}
