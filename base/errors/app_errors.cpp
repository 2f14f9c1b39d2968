/*
 * Gives the app's own failures the text a user sees. Classes with a fixed meaning store no
 * wording: each text() call passes a Chinese and an English version to l10n::appText, while
 * ApiException and StateError return a message stored at construction. what() goes through the
 * virtual text(), so code that knows only std::exception gets the same wording, as UTF-8, instead
 * of the fixed "app error" handed to the base class.
 */
#include "base/errors/app_errors.h"

#include "base/l10n/l10n.h"

const char *AppError::what() const noexcept {
    // text() returns a temporary, so the bytes are kept in the object. The pointer stays valid
    // until the next what() call on this object or its destruction. what() is noexcept, so an
    // exception escaping a text() override would end the program.
    what_ = text().toStdString();
    return what_.c_str();
}

ApiException::ApiException(int statusCode, QString message, QString code)
    : statusCode_(statusCode), message_(std::move(message)), code_(std::move(code)) {
}

QString CredentialStorageException::text() const {
    // Both cases ask for a new sign-in, but only a failed write (saving_ true) points to keychain
    // access; a failed read says instead that listening still works.
    if (saving_) {
        return l10n::appText(
            QStringLiteral("无法保存登录信息，请允许系统钥匙串访问后重新登录。"),
            QStringLiteral(
                "Could not save your login. Allow system keychain access and sign in again."));
    }
    return l10n::appText(QStringLiteral("无法读取已保存的登录信息，请重新登录。电台收听不受影响。"),
                         QStringLiteral("Could not read your saved login. Please sign in again. "
                                        "Radio listening is unaffected."));
}

QString LocalStationsTimeoutException::text() const {
    return l10n::appText(QStringLiteral("定位电台加载超时，请重试或使用搜索。原有电台列表已保留。"),
                         QStringLiteral("Local stations timed out. Retry or use search. Your "
                                        "previous station list is unchanged."));
}

QString LocalStationsUnavailableException::text() const {
    return l10n::appText(
        QStringLiteral("暂时无法确定所在地，请重试或使用搜索。原有电台列表已保留。"),
        QStringLiteral("Your location is unavailable. Retry or use search. Your previous station "
                       "list is unchanged."));
}

QString LoginRequiredException::text() const {
    return l10n::appText(QStringLiteral("请先登录你的账号"),
                         QStringLiteral("Please sign in first"));
}

QString SessionExpiredException::text() const {
    return l10n::appText(QStringLiteral("登录过期，请重新登录"),
                         QStringLiteral("Login expired. Please sign in again."));
}

// Only the picked wording is kept. zh and en are not stored, so text() cannot switch language
// afterwards.
StateError::StateError(const QString &zh, const QString &en) : message_(l10n::appText(zh, en)) {
}

QString UpgradeRequiredException::text() const {
    return l10n::appText(QStringLiteral("版本过低请更新"),
                         QStringLiteral("This version is too old. Please update."));
}
