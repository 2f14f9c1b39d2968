/*
 * Supplies the bilingual notice for an expired login, chosen at each text() call.
 */
#include "core/api/session_expired_exception.h"

#include "core/l10n/l10n.h"

QString SessionExpiredException::text() const {
    return l10n::appText(QStringLiteral("登录过期，请重新登录"),
                         QStringLiteral("Login expired. Please sign in again."));
}
