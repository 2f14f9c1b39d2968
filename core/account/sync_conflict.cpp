/*
 * Gives the sync conflict its user-facing message, passing a Chinese and an English wording to
 * l10n::appText.
 */
#include "core/account/sync_conflict.h"

#include "base/l10n/l10n.h"

QString SyncConflict::text() const {
    return l10n::appText(
        QStringLiteral("另一台设备已修改配置；本机修改已保留，请选择保留本机或使用云端版本"),
        QStringLiteral("Another device changed the settings. Local changes were preserved; "
                       "choose the local or cloud version."));
}
