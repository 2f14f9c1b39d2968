/*
 * Holds the choices that turn an alarm rule into a RecordingSchedule. The widgets are the only
 * state: setSchedule() fills them from an existing schedule and schedule() reads them when asked.
 * refresh() derives from the two check boxes which controls are enabled, and runs on each toggle
 * of either. recordingChanged tells the surrounding editor when the record box flips, including
 * when setSchedule() is what ticks it.
 */
#include "ui/alarms/recording_schedule_section.h"

#include "base/l10n/l10n.h"
#include "ui/widgets/eliding_combo_box.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>

#include <QComboBox>
#include <array>

using Json = nlohmann::ordered_json;

namespace {

// From a minute up to the recorder's own limit of six hours.
constexpr std::array kLengths{1, 5, 10, 15, 30, 45, 60, 90, 120, 180, 240, 300, 360};
// Has to be one of kLengths: findData() returns -1 for a missing value, and the box would then
// start with nothing selected.
constexpr int kDefaultLength = 60;

} // namespace

RecordingScheduleSection::RecordingScheduleSection(QDate today, QWidget *parent)
    : QWidget(parent), record_(new QCheckBox(l10n::tr(this, QStringLiteral("录音而不响铃"),
                                                      QStringLiteral("Record instead of ringing")),
                                             this)),
      lengthLabel_(
          new QLabel(l10n::tr(this, QStringLiteral("时长"), QStringLiteral("Length")), this)),
      length_(new ElidingComboBox(this)),
      silent_(new QCheckBox(l10n::tr(this, QStringLiteral("静音录制（不播放）"),
                                     QStringLiteral("Silent (record without playing)")),
                            this)),
      once_(new QCheckBox(
          l10n::tr(this, QStringLiteral("只录一次，日期"), QStringLiteral("Only once, on")), this)),
      date_(new QDateEdit(today, this)) {
    setObjectName(QStringLiteral("recording-schedule-section"));
    record_->setObjectName(QStringLiteral("recording-schedule-record"));
    length_->setObjectName(QStringLiteral("recording-schedule-length"));
    silent_->setObjectName(QStringLiteral("recording-schedule-silent"));
    once_->setObjectName(QStringLiteral("recording-schedule-once"));
    date_->setObjectName(QStringLiteral("recording-schedule-date"));

    // "{0} min" keeps the number where each language puts it.
    const QString unit = l10n::tr(this, QStringLiteral("{0} 分钟"), QStringLiteral("{0} min"));
    for (const int minutes : kLengths) {
        length_->addItem(QString(unit).replace(QStringLiteral("{0}"), QString::number(minutes)),
                         minutes);
    }
    length_->setCurrentIndex(length_->findData(kDefaultLength));
    length_->setAccessibleName(lengthLabel_->text());
    lengthLabel_->setBuddy(length_);
    date_->setCalendarPopup(true);
    // The theme's disabled button colour is dark; the drop-down button fades with the field.
    QPalette palette = date_->palette();
    palette.setColor(QPalette::Disabled, QPalette::Button,
                     palette.color(QPalette::Disabled, QPalette::Base));
    date_->setPalette(palette);
    date_->setMinimumDate(today);
    date_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    date_->setAccessibleName(once_->text());

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->addWidget(record_, 0, 0, 1, 2);
    grid->addWidget(lengthLabel_, 1, 0);
    grid->addWidget(length_, 1, 1);
    grid->addWidget(silent_, 2, 0, 1, 2);
    grid->addWidget(once_, 3, 0);
    grid->addWidget(date_, 3, 1);
    grid->setColumnStretch(1, 1);

    // The enabled states are brought up to date before the signal goes out, so a listener finds
    // the section settled.
    connect(record_, &QCheckBox::toggled, this, [this](bool on) {
        refresh();
        emit recordingChanged(on);
    });
    connect(once_, &QCheckBox::toggled, this, &RecordingScheduleSection::refresh);
    // Both boxes start unticked and toggled fires only on a change, so the first state needs its
    // own call: everything but the record box is disabled.
    refresh();
}

void RecordingScheduleSection::refresh() {
    const bool on = record_->isChecked();
    // Disabling leaves the values alone, so earlier choices come back when the record box is
    // ticked again.
    for (QWidget *child : std::initializer_list<QWidget *>{lengthLabel_, length_, silent_, once_}) {
        child->setEnabled(on);
    }
    date_->setEnabled(on && once_->isChecked());
}

void RecordingScheduleSection::setSchedule(const RecordingSchedule &schedule) {
    record_->setChecked(true);
    // A length of another device's choosing is offered as it is.
    if (length_->findData(schedule.minutes) < 0) {
        // Without an entry of its own, a length such as 25 would select index -1, and schedule()
        // would later read 0 minutes. It lands after 360, as the lookup goes by value and not by
        // order.
        length_->addItem(QString::number(schedule.minutes), schedule.minutes);
    }
    length_->setCurrentIndex(length_->findData(schedule.minutes));
    silent_->setChecked(schedule.silent);
    const bool once = schedule.rule.value("type", "") == "once";
    once_->setChecked(once);
    if (once) {
        const QDate date =
            QDate::fromString(QString::fromStdString(schedule.rule.value("date", "")), Qt::ISODate);
        if (date.isValid()) {
            // The field does not take a date below its minimum, so the minimum moves first. Opened
            // on 5 March, a schedule for 3 March lowers it to the 3rd; a later date leaves it as
            // it was.
            date_->setMinimumDate(std::min(date_->minimumDate(), date));
            date_->setDate(date);
        }
    }
    refresh();
}

bool RecordingScheduleSection::recording() const {
    return record_->isChecked();
}

RecordingSchedule RecordingScheduleSection::schedule(const QString &id, const Station &station,
                                                     const Json &rule) const {
    RecordingSchedule schedule(id, station);
    schedule.rule = rule;
    if (once_->isChecked()) {
        // Only the time carries over: other keys of `rule` are dropped, and a missing time becomes
        // null. The date is written in ISO form, such as "2025-03-09", which setSchedule() reads
        // back.
        schedule.rule = Json{{"type", "once"},
                             {"time", rule.value("time", Json())},
                             {"date", date_->date().toString(Qt::ISODate).toStdString()}};
    }
    schedule.minutes = length_->currentData().toInt();
    schedule.silent = silent_->isChecked();
    return schedule;
}
