#pragma once

#include "core/model/station.h"
#include "ui/alarms/alarm_edit.h"
#include "ui/widgets/form_dialog.h"

#include <QCoroTask>

#include <QList>

#include <array>
#include <optional>

class ElidingComboBox;
class QComboBox;
class QLabel;
class QPushButton;
class RecordingScheduleSection;
struct RecordingSchedule;

/// The alarm editor: the type (weekly, China workdays or a cycle), the station, the time, and the
/// chosen type's controls; Cancel and Save. It only collects values; the caller writes them. The
/// other types' values are kept while it is open.
class AlarmEditorDialog : public FormDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kStartDayWidth = 132;

    /// `choices`: the selectable stations in order (not empty); `editing` titles it "Edit alarm".
    /// With `recording`, it edits that recording schedule instead (a new one unless `editing`):
    /// its section shows the schedule's choices and cannot be turned back into an alarm.
    AlarmEditorDialog(bool editing, QList<Station> choices, AlarmEditorValues initial,
                      QWidget *parent, const RecordingSchedule *recording = nullptr);

    [[nodiscard]] const AlarmEditorValues &values() const { return values_; }

    [[nodiscard]] QPushButton *typeButton(const QString &type) const;
    [[nodiscard]] ElidingComboBox *stationSelector() const { return station_; }
    [[nodiscard]] QPushButton *timeButton() const { return time_; }
    /// The chip of `weekday` (1 = Monday .. 7 = Sunday).
    [[nodiscard]] QPushButton *weekdayChip(int weekday) const;
    [[nodiscard]] QPushButton *cancelButton() const { return cancel_; }
    [[nodiscard]] QPushButton *acceptButton() const { return accept_; }
    /// "Record instead of ringing" and its choices; a new alarm and a recording schedule offer
    /// it.
    [[nodiscard]] RecordingScheduleSection *recordingSection() const { return recording_; }

    /// The weekday chips' labels, Monday to Sunday, for a language code (English for a language
    /// without its own row).
    [[nodiscard]] static QStringList weekdayLabels(const QString &languageCode);

    /// Asks for a time through the time picker and takes it if the editor is still open.
    QCoro::Task<> pickTime();

private:
    void setType(const QString &type);
    void refreshTime();
    void refreshSave();

    QList<Station> choices_;
    AlarmEditorValues values_;
    std::array<QPushButton *, 3> typeButtons_{};
    ElidingComboBox *station_;
    QPushButton *time_;
    QWidget *weeklyControls_;
    QWidget *workdayControls_;
    QWidget *cycleControls_;
    std::array<QPushButton *, 7> chips_{};
    QComboBox *startDay_;
    QComboBox *workDays_;
    QComboBox *restDays_;
    QPushButton *cancel_ = nullptr;
    QPushButton *accept_ = nullptr;
    RecordingScheduleSection *recording_ = nullptr;
};
