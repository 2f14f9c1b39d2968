/*
 * Builds the editor for a station alarm or a scheduled recording and keeps values_ in step with
 * its controls. The constructor fills each control from values_ and only then connects it, so the
 * setup does not write back; afterwards each user action updates values_ directly. setType()
 * chooses which of three control groups is visible, and refreshSave() decides whether Save is
 * enabled, from the weekdays and the optional recording section. The time comes from a separate
 * picker awaited in pickTime(). Save and Cancel merely end the dialog; nothing is stored here.
 */
#include "ui/alarms/alarm_editor_dialog.h"

#include "base/l10n/l10n.h"
#include "core/alarms/alarm_weekdays.h"
#include "platform/detached_task.h"
#include "ui/alarms/alarm_schedule_label.h"
#include "ui/alarms/recording_schedule_section.h"
#include "ui/alarms/time_picker_dialog.h"
#include "ui/widgets/eliding_combo_box.h"
#include "ui/widgets/form_style.h"
#include "ui/widgets/value_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

#include <map>

namespace {

constexpr int kChipSpacing = 6;
// Has to agree with the upper limit that initialAlarmValues() clamps to, or a preset could lack an
// entry in the box.
constexpr int kMaxCycleDays = 10;
// Taken off kWidth in the width handed to FormDialog; the dialog itself is then fixed at the full
// kWidth.
constexpr int kMargins = 48;

// Segmented buttons, chips and the large time button in the theme's colours; each shows a ring
// while it has the keyboard focus.
const char *const kStyleSheet = R"css(
QPushButton[role="segment"] {
    background: #FFFFFF; color: #203440; border: 1px solid #8CAEBF; min-height: 18px;
    padding: 8px 12px; font-weight: 600;
}
QPushButton[role="segment"][position="first"] {
    border-top-left-radius: 18px; border-bottom-left-radius: 18px;
}
QPushButton[role="segment"][position="last"] {
    border-top-right-radius: 18px; border-bottom-right-radius: 18px;
}
QPushButton[role="segment"]:hover { background: #EDF7FD; }
QPushButton[role="segment"]:checked { background: #E1F3FF; color: #4F93F6; }
QPushButton[role="segment"]:focus { border: 2px solid #4F93F6; padding: 7px 11px; }

QPushButton[role="chip"] {
    background: #FFFFFF; color: #536D7B; border: 1px solid #8CAEBF; border-radius: 8px;
    padding: 6px 4px; font-weight: 600;
}
QPushButton[role="chip"]:hover { background: #EDF7FD; }
QPushButton[role="chip"]:checked { background: #E1F3FF; color: #102C4A; border-color: #E1F3FF; }
QPushButton[role="chip"]:focus { border: 2px solid #4F93F6; padding: 5px 3px; }

QPushButton#alarm-time {
    background: transparent; color: #203440; border: 2px solid transparent; border-radius: 12px;
    font-size: 32px; padding: 2px 8px 2px 0;
}
QPushButton#alarm-time:hover { background: rgba(79, 147, 246, 20); }
QPushButton#alarm-time:pressed { background: rgba(79, 147, 246, 31); }
QPushButton#alarm-time:focus { border-color: #4F93F6; }
)css";

// `value` is the text stored as the alarm's type and also ends the button's object name; the other
// two are the button's label in Chinese and English.
struct TypeChoice {
    const char *value;
    const char16_t *zh;
    const char *en;
};

// The index here is also the index into typeButtons_, and the first entry is what typeButton()
// falls back to. The values have to match the strings compared in setType() and in the conversion
// to and from records.
constexpr std::array<TypeChoice, 3> kTypes{{
    {"weekly", u"星期", "Weekly"},
    {"chinaWorkday", u"工作日", "Workday"},
    {"cycle", u"特殊", "Special"},
}};

// Puts `text` on screen and also gives it to `buddy` as its accessible name, so a screen reader
// announces the control with the words shown above it.
QLabel *fieldLabel(const QString &text, QWidget *buddy, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("field-label"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

QLabel *note(const QString &text, const QString &objectName, QWidget *parent) {
    QLabel *label = FormStyle::bodyText(parent);
    label->setObjectName(objectName);
    label->setText(text);
    return label;
}

// Entry n stands for n + 1 days, so a value of 3 selects index 2. `value` must lie in 1..10;
// initialAlarmValues() clamps it to that.
QComboBox *dayCount(const QString &objectName, int value, QWidget *parent) {
    auto *box = new ElidingComboBox(parent);
    box->setObjectName(objectName);
    for (int days = 1; days <= kMaxCycleDays; ++days) {
        box->addItem(QString::number(days), days);
    }
    box->setCurrentIndex(value - 1);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// What the time button sets and the picker picks.
QString timeTitle(const QWidget *context) {
    return l10n::tr(context, QStringLiteral("时间"), QStringLiteral("Time"));
}

} // namespace

// Each row has seven labels, Monday first, because the chip loop reads labels.at(day - 1) for days
// 1 to 7. A language without a row gets the English one, so that row must stay in the map: at()
// would throw without it.
QStringList AlarmEditorDialog::weekdayLabels(const QString &languageCode) {
    static const std::map<QString, QStringList> kLabels{
        {QStringLiteral("zh"),
         {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
          QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")}},
        {QStringLiteral("en"),
         {QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("W"), QStringLiteral("T"),
          QStringLiteral("F"), QStringLiteral("S"), QStringLiteral("S")}},
        {QStringLiteral("de"),
         {QStringLiteral("Mo"), QStringLiteral("Di"), QStringLiteral("Mi"), QStringLiteral("Do"),
          QStringLiteral("Fr"), QStringLiteral("Sa"), QStringLiteral("So")}},
        {QStringLiteral("fr"),
         {QStringLiteral("Lu"), QStringLiteral("Ma"), QStringLiteral("Me"), QStringLiteral("Je"),
          QStringLiteral("Ve"), QStringLiteral("Sa"), QStringLiteral("Di")}},
        {QStringLiteral("es"),
         {QStringLiteral("Lu"), QStringLiteral("Ma"), QStringLiteral("Mi"), QStringLiteral("Ju"),
          QStringLiteral("Vi"), QStringLiteral("Sá"), QStringLiteral("Do")}},
        {QStringLiteral("pt"),
         {QStringLiteral("Se"), QStringLiteral("Te"), QStringLiteral("Qa"), QStringLiteral("Qi"),
          QStringLiteral("Sx"), QStringLiteral("Sá"), QStringLiteral("Do")}},
        {QStringLiteral("nl"),
         {QStringLiteral("Ma"), QStringLiteral("Di"), QStringLiteral("Wo"), QStringLiteral("Do"),
          QStringLiteral("Vr"), QStringLiteral("Za"), QStringLiteral("Zo")}},
        {QStringLiteral("sv"),
         {QStringLiteral("Må"), QStringLiteral("Ti"), QStringLiteral("On"), QStringLiteral("To"),
          QStringLiteral("Fr"), QStringLiteral("Lö"), QStringLiteral("Sö")}},
        {QStringLiteral("nb"),
         {QStringLiteral("Ma"), QStringLiteral("Ti"), QStringLiteral("On"), QStringLiteral("To"),
          QStringLiteral("Fr"), QStringLiteral("Lø"), QStringLiteral("Sø")}},
        {QStringLiteral("da"),
         {QStringLiteral("Ma"), QStringLiteral("Ti"), QStringLiteral("On"), QStringLiteral("To"),
          QStringLiteral("Fr"), QStringLiteral("Lø"), QStringLiteral("Sø")}},
    };
    // "no" and "nb" share one row of labels.
    const QString code = languageCode == QLatin1String("no") ? QStringLiteral("nb") : languageCode;
    const auto row = kLabels.find(code);
    return row != kLabels.end() ? row->second : kLabels.at(QStringLiteral("en"));
}

// `editing` and `recording` together choose the title and whether the recording section appears.
// `recording` is read only during construction, and null means an ordinary alarm. The order
// matters: the buttons come first because refreshSave() uses accept_, and setType() comes near the
// end because it needs the segments, the three groups and accept_.
AlarmEditorDialog::AlarmEditorDialog(bool editing, QList<Station> choices,
                                     AlarmEditorValues initial, QWidget *parent,
                                     const RecordingSchedule *recording)
    : FormDialog(QStringLiteral("alarm-editor"), kWidth - kMargins, parent),
      choices_(std::move(choices)), values_(std::move(initial)),
      station_(new ElidingComboBox(this)), time_(new ValueButton(this)),
      weeklyControls_(new QWidget(this)), workdayControls_(new QWidget(this)),
      cycleControls_(new QWidget(this)), startDay_(new ElidingComboBox(this)),
      workDays_(dayCount(QStringLiteral("special-work-days"), values_.workDays, this)),
      restDays_(dayCount(QStringLiteral("special-rest-days"), values_.restDays, this)) {
    // A focused segment trades 1 px border and 8 px padding for 2 px and 7 px. Both make 9 px, so
    // the label does not move when the focus ring appears; the chips do the same with 1 + 6 and 2
    // + 5.
    FormStyle::install(this, QLatin1String(kStyleSheet));
    setFixedWidth(kWidth);
    cancel_ = addTextAction(QStringLiteral("dialog-cancel"),
                            l10n::tr(this, QStringLiteral("取消"), QStringLiteral("Cancel")));
    accept_ = addFilledAction(QStringLiteral("dialog-accept"),
                              l10n::tr(this, QStringLiteral("保存"), QStringLiteral("Save")));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    if (recording != nullptr) {
        setTitle(editing ? l10n::tr(this, QStringLiteral("修改定时录音"),
                                    QStringLiteral("Edit scheduled recording"))
                         : l10n::tr(this, QStringLiteral("新的定时录音"),
                                    QStringLiteral("New scheduled recording")));
    } else {
        setTitle(editing ? l10n::tr(this, QStringLiteral("修改闹钟"), QStringLiteral("Edit alarm"))
                         : l10n::tr(this, QStringLiteral("新的电台闹钟"),
                                    QStringLiteral("New station alarm")));
    }

    // The type: three segments, exactly one chosen. Each is reached with Tab, so the choice is
    // kept here rather than by an exclusive button group, which Tab would pass over.
    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(0);
    for (std::size_t index = 0; index < kTypes.size(); ++index) {
        const TypeChoice &choice = kTypes.at(index);
        auto *button = new QPushButton(
            l10n::tr(this, QString::fromUtf16(choice.zh), QString::fromLatin1(choice.en)), this);
        button->setObjectName(QStringLiteral("alarm-type-") + QLatin1String(choice.value));
        // The style sheet selects by these two properties. They are set before the button is first
        // shown, as a style sheet does not follow later property changes by itself.
        button->setProperty("role", QStringLiteral("segment"));
        button->setProperty("position", index == 0                   ? QStringLiteral("first")
                                        : index + 1 == kTypes.size() ? QStringLiteral("last")
                                                                     : QStringLiteral("middle"));
        button->setCheckable(true);
        // A push button in a dialog is auto-default: without this a focused segment would become
        // the default button and Enter would press it. The time button and the chips turn it off
        // as well.
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        typeButtons_.at(index) = button;
        typeRow->addWidget(button, 1);
        const QString value = QString::fromLatin1(choice.value);
        // Connected to clicked and not toggled: setType() calls setChecked() on all three
        // segments, which emits toggled but not clicked, so it does not call itself again.
        connect(button, &QPushButton::clicked, this, [this, value] { setType(value); });
    }

    station_->setObjectName(QStringLiteral("alarm-station"));
    for (const Station &station : choices_) {
        station_->addItem(station.name(), station.id());
    }
    // findData() gives -1 for an id that is not among the choices; the first station is shown
    // then.
    station_->setCurrentIndex(qMax(0, station_->findData(values_.stationId)));
    // The selector has no label of its own on screen; a screen reader still says what it sets.
    station_->setAccessibleName(l10n::tr(this, QStringLiteral("电台"), QStringLiteral("Station")));
    // Connected after filling, because the first addItem() on an empty box makes that entry
    // current, and the signal would replace the preset station with the first one.
    connect(station_, &QComboBox::currentIndexChanged, this,
            [this](int index) { values_.stationId = station_->itemData(index).toString(); });

    time_->setObjectName(QStringLiteral("alarm-time"));
    // Named by what it sets; the time it shows is read as its value.
    time_->setAccessibleName(timeTitle(this));
    time_->setAutoDefault(false);
    time_->setCursor(Qt::PointingHandCursor);
    // The picker is awaited in a coroutine, so the click handler returns at once.
    connect(time_, &QPushButton::clicked, this, [this] { runDetached(this, pickTime()); });
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(time_);
    timeRow->addStretch(1);

    // Weekly: seven chips, Monday to Sunday.
    auto *chipRow = new QHBoxLayout(weeklyControls_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(kChipSpacing);
    const QStringList labels = weekdayLabels(screenLanguageCode(this));
    for (int day = 1; day <= 7; ++day) {
        auto *chip = new QPushButton(labels.at(day - 1), weeklyControls_);
        chip->setObjectName(QStringLiteral("alarm-weekday-%1").arg(day));
        chip->setProperty("role", QStringLiteral("chip"));
        chip->setCheckable(true);
        chip->setChecked(values_.weekdays.count(day) > 0);
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chip->setMinimumWidth(0);
        // The short labels can be ambiguous, as English T stands for both Tuesday and Thursday, so
        // the screen reader and the tooltip get the text formatAlarmWeekdays() makes for this one
        // day.
        chip->setAccessibleName(formatAlarmWeekdays({day}, screenLanguageCode(this)));
        chip->setToolTip(chip->accessibleName());
        chips_.at(std::size_t(day - 1)) = chip;
        chipRow->addWidget(chip, 1);
        // Connected after setChecked(), so the presets cause no calls. Each change updates Save,
        // since removing the last weekday makes a weekly alarm unsavable.
        connect(chip, &QPushButton::toggled, this, [this, day](bool checked) {
            if (checked) {
                values_.weekdays.insert(day);
            } else {
                values_.weekdays.erase(day);
            }
            refreshSave();
        });
    }

    // China workdays: a note.
    auto *workdayLayout = new QVBoxLayout(workdayControls_);
    workdayLayout->setContentsMargins(0, 0, 0, 0);
    workdayLayout->addWidget(
        note(l10n::tr(this, QStringLiteral("依据中国公共假期与调休安排，仅在工作日鸣响。"),
                      QStringLiteral(
                          "Rings only on China workdays, including official holiday adjustments.")),
             QStringLiteral("alarm-workday-note"), workdayControls_));

    // A cycle: the start month with the start day, a note, then days on and off.
    startDay_->setObjectName(QStringLiteral("special-start-day"));
    startDay_->setFixedWidth(kStartDayWidth);
    // Filled once, as year and month stay fixed while the dialog is open: 29 entries for February
    // 2024, 28 for February 2023.
    for (int day = 1; day <= values_.daysInCycleMonth(); ++day) {
        startDay_->addItem(QString::number(day), day);
    }
    startDay_->setCurrentIndex(values_.cycleDay - 1);
    // Index 0 is day 1, hence index + 1 here and cycleDay - 1 above. Connecting before the box was
    // filled would reset cycleDay to 1 with the first entry added.
    connect(startDay_, &QComboBox::currentIndexChanged, this,
            [this](int index) { values_.cycleDay = index + 1; });
    // The two boxes were filled by dayCount() in the initializer list, so only later changes
    // arrive here.
    connect(workDays_, &QComboBox::currentIndexChanged, this,
            [this](int index) { values_.workDays = index + 1; });
    connect(restDays_, &QComboBox::currentIndexChanged, this,
            [this](int index) { values_.restDays = index + 1; });
    // March 2024 reads "2024 年 3 月" in Chinese and "2024-03" in the other languages.
    const bool chinese = screenLanguageCode(this) == QLatin1String("zh");
    auto *month = new QLabel(
        chinese ? QStringLiteral("%1 年 %2 月").arg(values_.cycleYear).arg(values_.cycleMonth)
                : QStringLiteral("%1-%2")
                      .arg(values_.cycleYear, 4, 10, QLatin1Char('0'))
                      .arg(values_.cycleMonth, 2, 10, QLatin1Char('0')),
        cycleControls_);
    month->setObjectName(QStringLiteral("special-month"));
    month->setTextFormat(Qt::PlainText);
    auto *cycleGrid = new QGridLayout(cycleControls_);
    cycleGrid->setContentsMargins(0, 0, 0, 0);
    cycleGrid->setHorizontalSpacing(12);
    cycleGrid->setVerticalSpacing(4);
    cycleGrid->addWidget(
        fieldLabel(l10n::tr(this, QStringLiteral("起始日"), QStringLiteral("Start day")), startDay_,
                   cycleControls_),
        0, 1);
    cycleGrid->addWidget(month, 1, 0);
    cycleGrid->addWidget(startDay_, 1, 1);
    cycleGrid->addWidget(note(l10n::tr(this, QStringLiteral("从选定日期起循环"),
                                       QStringLiteral("The cycle begins on the selected date")),
                              QStringLiteral("special-note"), cycleControls_),
                         2, 0, 1, 2);
    auto *daysRow = new QGridLayout;
    daysRow->setHorizontalSpacing(12);
    daysRow->setVerticalSpacing(4);
    daysRow->setColumnStretch(0, 1);
    daysRow->setColumnStretch(1, 1);
    auto *onLabel =
        fieldLabel(l10n::tr(this, QStringLiteral("连续工作天数"), QStringLiteral("Days on")),
                   workDays_, cycleControls_);
    auto *offLabel =
        fieldLabel(l10n::tr(this, QStringLiteral("连续休息天数"), QStringLiteral("Days off")),
                   restDays_, cycleControls_);
    // Translated labels may need two lines; with the bottom alignment below, a one-line label
    // still sits directly above its box.
    onLabel->setWordWrap(true);
    offLabel->setWordWrap(true);
    daysRow->addWidget(onLabel, 0, 0, Qt::AlignBottom);
    daysRow->addWidget(offLabel, 0, 1, Qt::AlignBottom);
    daysRow->addWidget(workDays_, 1, 0);
    daysRow->addWidget(restDays_, 1, 1);
    // An empty row that sets the days on and off apart from the note above them.
    cycleGrid->addItem(new QSpacerItem(0, 8), 3, 0);
    cycleGrid->addLayout(daysRow, 4, 0, 1, 2);
    cycleGrid->setColumnStretch(0, 1);

    body()->setSpacing(16);
    body()->addLayout(typeRow);
    body()->addWidget(station_);
    body()->addLayout(timeRow);
    body()->addWidget(weeklyControls_);
    body()->addWidget(workdayControls_);
    body()->addWidget(cycleControls_);
    // Editing an ordinary alarm gets no recording section, which is why the code that follows
    // tests recording_ for null before using it.
    if (!editing || recording != nullptr) {
        recording_ = new RecordingScheduleSection(QDate::currentDate(), this);
        body()->addWidget(recording_);
        if (recording != nullptr) {
            // Loaded before the signals are connected; the setType() call at the end brings Save
            // up to date with the loaded schedule.
            recording_->setSchedule(*recording);
            // A schedule stays a schedule: the title says what is edited.
            recording_->recordBox()->hide();
        }
        // A recording on a single date needs no weekday.
        connect(recording_, &RecordingScheduleSection::recordingChanged, this,
                &AlarmEditorDialog::refreshSave);
        connect(recording_->onceBox(), &QCheckBox::toggled, this, &AlarmEditorDialog::refreshSave);
    }

    // Reading order: the type, the station, the time, the type's controls, then the buttons.
    QList<QWidget *> order{typeButtons_.at(0), typeButtons_.at(1), typeButtons_.at(2), station_,
                           time_};
    for (QPushButton *chip : chips_) {
        order.append(chip);
    }
    order << startDay_ << workDays_ << restDays_;
    if (recording_ != nullptr) {
        order << recording_->recordBox() << recording_->lengthBox() << recording_->silentBox()
              << recording_->onceBox() << recording_->dateBox();
    }
    order << cancel_ << accept_;
    // Each call puts one widget right after its predecessor, so the pairs have to be linked from
    // front to back. Controls of types not chosen are in the chain too: Tab skips hidden widgets,
    // so one order serves all three types.
    for (qsizetype index = 1; index < order.size(); ++index) {
        setTabOrder(order.at(index - 1), order.at(index));
    }

    // Does the first pass over the segments, the groups and Save. The dialog is not visible yet,
    // so no resize happens here.
    setType(values_.type);
    refreshTime();
    // Opens with the focus on the chosen type instead of on whichever control comes first.
    typeButton(values_.type)->setFocus(Qt::OtherFocusReason);
}

// Looks the type up in kTypes; text that matches none gives the first segment, weekly.
QPushButton *AlarmEditorDialog::typeButton(const QString &type) const {
    for (std::size_t index = 0; index < kTypes.size(); ++index) {
        if (type == QLatin1String(kTypes.at(index).value)) {
            return typeButtons_.at(index);
        }
    }
    return typeButtons_.at(0);
}

// Weekday 3, Wednesday, is chip index 2; numbers outside 1..7 give null.
QPushButton *AlarmEditorDialog::weekdayChip(int weekday) const {
    return weekday >= 1 && weekday <= 7 ? chips_.at(std::size_t(weekday - 1)) : nullptr;
}

// Values entered for another type stay in values_, so switching back shows them again; alarmRule()
// leaves out what does not belong to the type being saved.
void AlarmEditorDialog::setType(const QString &type) {
    values_.type = type;
    for (QPushButton *button : typeButtons_) {
        // Also set on the segment just clicked: clicking the one already chosen unchecks it, and
        // this checks it again, so exactly one stays marked.
        button->setChecked(button == typeButton(type));
    }
    weeklyControls_->setVisible(type == QLatin1String("weekly"));
    workdayControls_->setVisible(type == QLatin1String("chinaWorkday"));
    cycleControls_->setVisible(type == QLatin1String("cycle"));
    refreshSave();
    // The dialog takes the height of the chosen type's controls.
    if (isVisible()) {
        adjustSize();
    }
}

void AlarmEditorDialog::refreshTime() {
    // Follows the locale's short format, so 7:30 may appear with or without AM and a leading zero;
    // values_ keeps plain numbers.
    time_->setText(locale().toString(QTime(values_.hour, values_.minute), QLocale::ShortFormat));
}

// A weekly alarm with no day chosen disables Save, unless a recording is switched on and set to a
// single date. With the recording switched off, the state of its once box does not count.
void AlarmEditorDialog::refreshSave() {
    const bool once =
        recording_ != nullptr && recording_->recording() && recording_->onceBox()->isChecked();
    accept_->setEnabled(once || values_.savable());
}

// The picker starts from the current time and the result is taken over only as a whole; a
// dismissed picker changes nothing.
QCoro::Task<> AlarmEditorDialog::pickTime() {
    const QPointer guard(this);
    const std::optional<QTime> picked =
        co_await TimePickerDialog::pick(this, QTime(values_.hour, values_.minute), timeTitle(this));
    // The guard comes first, because the dialog may have been destroyed during the await and
    // isVisible() would then read a dead object. A dialog that was closed but still exists keeps
    // its values unchanged.
    if (!guard || !picked || !isVisible()) {
        co_return;
    }
    values_.hour = picked->hour();
    values_.minute = picked->minute();
    refreshTime();
}
