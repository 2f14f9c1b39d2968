#pragma once

#include "core/alarms/china_workday_calendar.h"

#include <QCoroTask>
#include <QObject>

class Clock;
class PreferencesStore;
class RadioApi;

/// The China workday calendar that "chinaWorkday" alarms and recording schedules need: kept in
/// memory, cached in the preferences, fetched from the service when neither reaches a year
/// ahead. Owned by the controller and shared by the schedulers; the API client, the preferences
/// and the clock outlive it.
class ChinaWorkdaySource : public QObject {
    Q_OBJECT

public:
    ChinaWorkdaySource(RadioApi &api, PreferencesStore &preferences, Clock &clock,
                       QObject *parent = nullptr);

    /// The calendar as far as it is loaded.
    [[nodiscard]] const ChinaWorkdayCalendar &calendar() const { return calendar_; }
    [[nodiscard]] const ChinaWorkdays &workdays() const { return calendar_.workdays(); }

    /// Makes sure the calendar reaches the horizon: from memory, the cache, or the service.
    /// Fails when it has to fetch and the fetch or its answer fails.
    QCoro::Task<> ensure();

private:
    RadioApi &api_;
    PreferencesStore &preferences_;
    Clock &clock_;
    ChinaWorkdayCalendar calendar_;
};
