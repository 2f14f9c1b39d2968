#pragma once

#include "core/model/station.h"
#include "core/schedule/recording_schedule.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <optional>

class AlarmRow;
class QLabel;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class HomeContext;

/// The Alarms tab: "Add alarm", then one row per alarm of the account document in stored order
/// (or a line that invites the first one). A row opens its alarm in the editor, its bin deletes
/// it and its switch turns it on or off; every change goes through the controller's mutate.
/// Below, under their own heading and only when there are any, this device's recording
/// schedules in rows of the same kind, changed through the controller's schedule calls.
class AlarmsPage : public QWidget {
    Q_OBJECT

public:
    explicit AlarmsPage(HomeContext &home, QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *addButton() const { return add_; }
    /// The rows on screen, in the document's order.
    [[nodiscard]] QList<AlarmRow *> rows() const;
    [[nodiscard]] QLabel *emptyText() const { return empty_; }
    /// The recording schedules' rows, in stored order, and their heading.
    [[nodiscard]] QList<AlarmRow *> scheduleRows() const { return scheduleRows_; }
    [[nodiscard]] QLabel *scheduleHeading() const { return scheduleHeading_; }

    /// Runs the editor on a copy of `existing` (nothing for a new alarm) and writes the result on
    /// Save; a "chinaWorkday" alarm is saved only once the workday calendar is there.
    QCoro::Task<> alarmDialog(std::optional<nlohmann::ordered_json> existing = std::nullopt);
    /// Runs the editor on the recording schedule `id` and replaces it on Save (same id, same
    /// on/off state).
    QCoro::Task<> recordingDialog(QString id);
    /// Runs the editor on a new recording schedule of `station` and adds it on Save. It needs no
    /// account: schedules stay on this device.
    QCoro::Task<> scheduleRecording(Station station);

    /// Without the centring margins, which follow the width and would otherwise hold a
    /// shrinking window as wide as it was.
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshNow();
    void refreshSchedules(QWidget *&previous);
    /// The editor for a new alarm, an alarm (`existing`) or a recording schedule (`schedule`,
    /// one not stored yet when `newSchedule`).
    QCoro::Task<> editor(std::optional<nlohmann::ordered_json> existing,
                         std::optional<RecordingSchedule> schedule, bool newSchedule = false);
    /// The stations the editor offers: the favorites, and the edited alarm's station when the
    /// controller knows it but it is no longer a favorite.
    [[nodiscard]] QList<Station>
    stationChoices(const std::optional<nlohmann::ordered_json> &existing) const;
    void deleteAlarm(const nlohmann::ordered_json &id);
    void setEnabled(const nlohmann::ordered_json &id, bool enabled);
    [[nodiscard]] std::optional<RecordingSchedule> storedSchedule(const QString &id) const;
    void deleteSchedule(const QString &id);
    void setScheduleEnabled(const QString &id, bool enabled);
    QCoro::Task<> run(QCoro::Task<> action);
    [[nodiscard]] QString deletedMessage() const;

    HomeContext &home_;
    QHBoxLayout *topRow_ = nullptr;
    QPushButton *add_;
    QLabel *empty_;
    QScrollArea *scroll_;
    QWidget *rowsBox_;
    QVBoxLayout *rowsLayout_;
    QList<AlarmRow *> rows_;
    QLabel *scheduleHeading_;
    QList<AlarmRow *> scheduleRows_;
    bool dirty_ = true;
    /// The centring margin on each side, set from the width.
    int side_ = 0;
};
