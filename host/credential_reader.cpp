#include "host/credential_reader.h"

#include "build_settings.h"
#include "embedding/shared_names.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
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
    if (!outcome.token) {
        return MethodResult::success();
    }
    return MethodResult::success(EncodableValue(outcome.token->toStdString()));
}

} // namespace

CredentialReader::CredentialReader(BinaryMessenger *messenger, KeychainQuery query, QObject *parent)
    : QObject(parent), query_(std::move(query)),
      channel_(std::make_unique<MethodChannel>(messenger, sharednames::kCredentialsChannel)) {
    credentialQueue_.setObjectName(QStringLiteral("com.vantorel.quil.credentials"));
    credentialQueue_.setMaxThreadCount(1);
    channel_->setMethodCallHandler([guard = QPointer(this)](MethodCall call) {
        if (!guard) {
            return []() -> QCoro::Task<MethodResult> { co_return invalidKey(); }();
        }
        return guard->handleCall(std::move(call));
    });
}

CredentialReader::~CredentialReader() {
    channel_->setMethodCallHandler(nullptr);
    credentialQueue_.waitForDone();
}

CredentialReader::Outcome CredentialReader::read(const QString &key, const KeychainQuery &query) {
    if (!key.startsWith(kTokenKeyPrefix)) {
        return {std::nullopt, kKeychainParameterError};
    }
    const KeychainAnswer answer = query(key, QString::fromUtf8(kKeychainService));
    if (answer.status == kKeychainItemNotFound) {
        return {};
    }
    if (answer.status != kKeychainSuccess) {
        return {std::nullopt, answer.status};
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString token = decoder(answer.data);
    if (decoder.hasError()) {
        return {std::nullopt, kKeychainDecodeError};
    }
    return {std::move(token), std::nullopt};
}

QCoro::Task<MethodResult> CredentialReader::handleCall(MethodCall call) {
    if (call.method != QLatin1String("readSessionToken")) {
        co_return MethodResult::notImplemented();
    }
    if (!call.arguments.is_string()) {
        co_return invalidKey();
    }
    auto promise = std::make_shared<QPromise<MethodResult>>();
    QFuture<MethodResult> answer = promise->future();
    promise->start();
    // The queued read holds the key and the promise, not the reader: it answers even when the
    // reader has gone meanwhile.
    credentialQueue_.start(
        [promise, query = query_, key = QString::fromStdString(call.arguments.get<std::string>())] {
            promise->addResult(resultOf(read(key, query)));
            promise->finish();
        });
    co_return co_await answer;
}
