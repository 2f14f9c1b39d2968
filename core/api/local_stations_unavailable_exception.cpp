/*
 * Supplies the message for an undetermined location in Chinese and English, naming retry and
 * search as the ways on.
 */
#include "core/api/local_stations_unavailable_exception.h"

#include "core/l10n/l10n.h"

QString LocalStationsUnavailableException::text() const {
    return l10n::appText(
        QStringLiteral("暂时无法确定所在地，请重试或使用搜索。原有电台列表已保留。"),
        QStringLiteral("Your location is unavailable. Retry or use search. Your previous station "
                       "list is unchanged."));
}
