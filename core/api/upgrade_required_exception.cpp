/*
 * Supplies the bilingual request to update, its language chosen at each call.
 */
#include "core/api/upgrade_required_exception.h"

#include "core/l10n/l10n.h"

QString UpgradeRequiredException::text() const {
    return l10n::appText(QStringLiteral("版本过低请更新"),
                         QStringLiteral("This version is too old. Please update."));
}
