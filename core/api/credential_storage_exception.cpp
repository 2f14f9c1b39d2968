/*
 * Chooses between two keychain messages by whether the token was being saved or read. The text is
 * built on each call and not stored, which lets it follow a language change.
 */
#include "core/api/credential_storage_exception.h"

#include "core/l10n/l10n.h"

QString CredentialStorageException::text() const {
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
