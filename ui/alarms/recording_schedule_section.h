#pragma once

#include "core/schedule/recording_schedule.h"

#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QComboBox;
class QLabel;

/// The part of the alarm editor that turns an alarm's rule into a recording schedule of this
/// device: record instead of ringing, for how long, silently or not, and optionally once on a
/// single date. The editor embeds it and, on Save, hands its rule to schedule(); when
/// recording() is on, the editor's caller saves that schedule instead of an alarm.
class RecordingScheduleSection : public QWidget {
    Q_OBJECT

public:
    explicit RecordingScheduleSection(QDate today, QWidget *parent = nullptr);

    /// Shows an existing schedule's choices.
    void setSchedule(const RecordingSchedule &schedule);
    [[nodiscard]] bool recording() const;
    /// The schedule of `station` with the editor's `rule` (alarm record keys), or, when "once"
    /// is chosen, the rule's time on the chosen date; `id` names it.
    [[nodiscard]] RecordingSchedule schedule(const QString &id, const Station &station,
                                             const nlohmann::ordered_json &rule) const;

    [[nodiscard]] QCheckBox *recordBox() const { return record_; }
    /// The length in minutes, as each item's data.
    [[nodiscard]] QComboBox *lengthBox() const { return length_; }
    [[nodiscard]] QCheckBox *silentBox() const { return silent_; }
    [[nodiscard]] QCheckBox *onceBox() const { return once_; }
    [[nodiscard]] QDateEdit *dateBox() const { return date_; }

signals:
    void recordingChanged(bool on);

private:
    void refresh();

    QCheckBox *record_;
    QLabel *lengthLabel_;
    QComboBox *length_;
    QCheckBox *silent_;
    QCheckBox *once_;
    QDateEdit *date_;
};
