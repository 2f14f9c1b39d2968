/*
 * Hands a Chinese and an English wording of the timeout message to l10n::appText() each time the
 * text is asked for.
 */
#include "core/api/local_stations_timeout_exception.h"

#include "core/l10n/l10n.h"

QString LocalStationsTimeoutException::text() const {
    return l10n::appText(QStringLiteral("定位电台加载超时，请重试或使用搜索。原有电台列表已保留。"),
                         QStringLiteral("Local stations timed out. Retry or use search. Your "
                                        "previous station list is unchanged."));
}
