#include "host/credential_reader.h"

#include "build_settings.h"
#include "embedding/shared_names.h"
#include "platform/secure_storage.h"
#include "platform/secure_storage_error.h"

#include <QPointer>

namespace {

const QString kTokenKeyPrefix = QStringLiteral("radio-token-");

// The keychain status codes App's channel carries as details.
constexpr int kParameterError = -50;
constexpr int kNotAvailable = -25291;
constexpr int kAuthFailed = -25293;
constexpr int kInternalError = -2070;

int statusOf(const SecureStorageError &error) {
    if (error.code() == QStringLiteral("unavailable")) {
        return kNotAvailable;
    }
    if (error.code() == QStringLiteral("access_denied")) {
        return kAuthFailed;
    }
    return kInternalError;
}

MethodResult unavailable(int status) {
    return MethodResult::error(QStringLiteral("keychain_unavailable"),
                               QStringLiteral("Saved login unavailable"), EncodableValue(status));
}

} // namespace

CredentialReader::CredentialReader(BinaryMessenger *messenger, SecureStorage &storage,
                                   QObject *parent)
    : QObject(parent), storage_(storage),
      channel_(std::make_unique<MethodChannel>(messenger, sharednames::kCredentialsChannel)) {
    channel_->setMethodCallHandler([guard = QPointer(this)](MethodCall call) {
        if (!guard) {
            return []() -> QCoro::Task<MethodResult> {
                co_return MethodResult::error(QStringLiteral("keychain"),
                                              QStringLiteral("Invalid credential key"));
            }();
        }
        return guard->handleCall(std::move(call));
    });
}

CredentialReader::~CredentialReader() {
    channel_->setMethodCallHandler(nullptr);
}

QCoro::Task<MethodResult> CredentialReader::handleCall(MethodCall call) {
    if (call.method != QStringLiteral("readSessionToken")) {
        co_return MethodResult::notImplemented();
    }
    if (!call.arguments.is_string()) {
        co_return MethodResult::error(QStringLiteral("keychain"),
                                      QStringLiteral("Invalid credential key"));
    }
    const QString key = QString::fromStdString(call.arguments.get<std::string>());
    if (!key.startsWith(kTokenKeyPrefix)) {
        co_return unavailable(kParameterError);
    }
    SecureStorageOptions options;
    options.service = QString::fromUtf8(kKeychainService);
    try {
        const std::optional<QString> token = co_await storage_.read(key, options);
        if (!token) {
            co_return MethodResult::success();
        }
        co_return MethodResult::success(EncodableValue(token->toStdString()));
    } catch (const SecureStorageError &e) {
        co_return unavailable(statusOf(e));
    }
}
