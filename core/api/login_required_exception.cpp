/*
 * Supplies the bilingual sign-in prompt, its language chosen at each text() call.
 */
#include "core/api/login_required_exception.h"

#include "core/l10n/l10n.h"

QString LoginRequiredException::text() const {
    return l10n::appText(QStringLiteral("请先登录你的账号"),
                         QStringLiteral("Please sign in first"));
}
