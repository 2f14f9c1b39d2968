/*
 * Supplies a workday calendar by trying the copy in memory, then the stored text, then a service
 * call. One clock reading serves the coverage checks and the query. A calendar from the cache or
 * the service replaces the member as a whole, and a fetched one is also written to the
 * preferences.
 */
#include "core/alarms/china_workday_source.h"

#include "core/api/radio_api.h"
#include "core/settings/preference_keys.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"

#include <QPointer>

ChinaWorkdaySource::ChinaWorkdaySource(RadioApi &api, PreferencesStore &preferences, Clock &clock,
                                       QObject *parent)
    : QObject(parent), api_(api), preferences_(preferences), clock_(clock) {
}

QCoro::Task<> ChinaWorkdaySource::ensure() {
    const QDateTime now = clock_.now();
    if (!calendar_.workdays().isEmpty() && calendar_.covers(now)) {
        co_return;
    }
    if (const auto cached = preferences_.getString(preferencekeys::chinaWorkdays())) {
        if (auto calendar = ChinaWorkdayCalendar::fromCacheText(*cached);
            calendar && calendar->covers(now)) {
            calendar_ = std::move(*calendar);
            co_return;
        }
    }
    // The object can be destroyed while the call is suspended; the guard then reads null, and the
    // coroutine ends without touching its members.
    const QPointer guard(this);
    const nlohmann::ordered_json answer =
        co_await api_.call(QStringLiteral("GET"), QString::fromLatin1(ChinaWorkdayCalendar::kPath),
                           std::nullopt, ChinaWorkdayCalendar::query(now));
    // Read whole before anything is adopted.
    ChinaWorkdayCalendar calendar = ChinaWorkdayCalendar::fromAnswer(answer);
    if (!guard) {
        co_return;
    }
    calendar_ = std::move(calendar);
    (void)preferences_.setString(preferencekeys::chinaWorkdays(), calendar_.toCacheText());
}
