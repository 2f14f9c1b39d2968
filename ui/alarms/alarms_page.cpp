/*
 * Shows the account's alarms and the device's recording schedules as rows of one scrolling list,
 * and carries out what the user does to them. refresh() marks the list stale and refills it at
 * once if the page is visible, otherwise when it is next shown. Alarms are changed through
 * asynchronous document mutations that run() awaits, recording schedules through direct calls to
 * their store; both paths end in a refresh, so the rows follow the stored data. The shared
 * editor() coroutine serves new and existing entries of both kinds, and checks after its waits
 * that the page still exists.
 */
#include "ui/alarms/alarms_page.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/alarms/china_workday_source.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "ui/alarms/alarm_edit.h"
#include "ui/alarms/alarm_editor_dialog.h"
#include "ui/alarms/alarm_row.h"
#include "ui/alarms/alarm_schedule_label.h"
#include "ui/alarms/alarm_switch.h"
#include "ui/alarms/recording_schedule_section.h"
#include "ui/shell/home_context.h"
#include "ui/widgets/content_column.h"
#include "ui/widgets/dialog_outcome.h"
#include "ui/widgets/form_style.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

using Json = nlohmann::ordered_json;

namespace {

// Material Icons "add".
constexpr char16_t kAddGlyph = 0xe145;
constexpr int kSide = 16;

const char *const kStyleSheet = R"css(
QWidget#alarms-rows { background: #FFFFFF; }
QScrollArea#alarms-list { background: #FFFFFF; border: none; }
QLabel#alarms-empty { color: #536D7B; }
QLabel#recording-schedules-heading {
    color: #203440; font-size: 16px; font-weight: 600; padding: 20px 16px 8px 16px;
}
QPushButton#alarms-add { padding: 8px 24px 8px 16px; }
)css";

// The id is the number of microseconds since the epoch, as decimal text, so ids made at different
// moments differ without a lookup of those in use.
QString newAlarmId() {
    using namespace std::chrono;
    return QString::number(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// A missing or null field gives an empty string, and a value that is not a string gives its JSON
// text, so an id stored as 7 or as "7" reads the same.
QString text(const Json &object, const char *key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

} // namespace

// empty_, scheduleHeading_ and rowsBox_ are created without a parent; adding them to the layout
// and the scroll area gives them one, and with it an owner.
AlarmsPage::AlarmsPage(HomeContext &home, QWidget *parent)
    : QWidget(parent), home_(home), add_(new QPushButton(this)), empty_(new QLabel),
      scroll_(new QScrollArea(this)), rowsBox_(new QWidget), rowsLayout_(new QVBoxLayout(rowsBox_)),
      scheduleHeading_(new QLabel) {
    setObjectName(QStringLiteral("alarms-page"));
    FormStyle::install(this, QLatin1String(kStyleSheet));

    add_->setObjectName(QStringLiteral("alarms-add"));
    FormStyle::makeFilled(add_);
    add_->setIcon(MaterialIcons::icon(kAddGlyph, QColor(RadioTheme::kOnPrimary)));
    add_->setIconSize(QSize(20, 20));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setAutoDefault(false);
    connect(add_, &QPushButton::clicked, this, [this] { runDetached(this, alarmDialog()); });

    empty_->setObjectName(QStringLiteral("alarms-empty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(24, 0, 24, 0);

    rowsBox_->setObjectName(QStringLiteral("alarms-rows"));
    rowsBox_->setAttribute(Qt::WA_StyledBackground);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The alarm rows come first, then the invitation, then the recording schedules.
    rowsLayout_->addWidget(empty_);
    scheduleHeading_->setObjectName(QStringLiteral("recording-schedules-heading"));
    scheduleHeading_->setTextFormat(Qt::PlainText);
    scheduleHeading_->setWordWrap(true);
    rowsLayout_->addWidget(scheduleHeading_);
    // This stretch has to stay the last item: refreshNow finds it as count() - 1.
    rowsLayout_->addStretch(1);
    scroll_->setObjectName(QStringLiteral("alarms-list"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidget(rowsBox_);

    topRow_ = new QHBoxLayout;
    topRow_->setContentsMargins(kSide, 12, kSide, 12);
    topRow_->addStretch(1);
    topRow_->addWidget(add_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(topRow_);
    layout->addWidget(scroll_, 1);

    connect(&home_, &HomeContext::rebuilt, this, &AlarmsPage::refresh);
    // The page is not visible during construction, so this just marks it stale, and the first
    // showEvent fills the list.
    refresh();
}

QList<AlarmRow *> AlarmsPage::rows() const {
    return rows_;
}

void AlarmsPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (dirty_) {
        refreshNow();
    }
}

// The side margins come from the present width. Counted in the minimum, they would keep a wide
// page from being made narrower again, so they are taken off: with a side_ of 100 the hint is 200
// smaller.
QSize AlarmsPage::minimumSizeHint() const {
    return QWidget::minimumSizeHint() - QSize(2 * side_, 0);
}

void AlarmsPage::resizeEvent(QResizeEvent *event) {
    // The rows keep to the same readable column as the station rows.
    const int side = contentcolumn::sideMargin(event->size().width());
    // side_ must equal the margin given to the layouts below, because minimumSizeHint subtracts
    // it.
    side_ = side;
    rowsLayout_->setContentsMargins(side, 0, side, 0);
    topRow_->setContentsMargins(kSide + side, 12, kSide + side, 12);
    QWidget::resizeEvent(event);
}

void AlarmsPage::refresh() {
    dirty_ = true;
    if (isVisible()) {
        refreshNow();
    }
}

QString AlarmsPage::deletedMessage() const {
    return l10n::tr(this, QStringLiteral("闹钟已删除，请刷新列表"),
                    QStringLiteral("The alarm was deleted. Refresh the list."));
}

// Rebuilds the visible state from the documents in a fixed order: the texts, the alarm rows, the
// recording rows, then the spacing of the empty hint. Calling it again with unchanged data creates
// no rows.
void AlarmsPage::refreshNow() {
    dirty_ = false;
    add_->setText(l10n::tr(this, QStringLiteral("添加闹钟"), QStringLiteral("Add alarm")));
    empty_->setText(l10n::tr(this, QStringLiteral("选择一个电台，为一周安排声音"),
                             QStringLiteral("Choose a station and schedule it for the week")));

    const RadioController &c = home_.c();
    QList<Json> alarms;
    const AccountState &state = c.documents().state();
    const auto list = state.find("alarms");
    if (list != state.end() && list->is_array()) {
        for (const Json &alarm : *list) {
            // Entries that are not objects are skipped, so a row's index can differ from the
            // alarm's position in the document. Changes therefore address an alarm by its id.
            if (alarm.is_object()) {
                alarms.append(alarm);
            }
        }
    }

    // Rows are kept and refilled, so the keyboard focus stays where it was.
    // A row can go while its own button's click is still being handled: it leaves later.
    while (rows_.size() > alarms.size()) {
        AlarmRow *row = rows_.takeLast();
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // The last widget in the tab order so far. Each row is chained behind it, so Tab follows the
    // list from top to bottom.
    QWidget *previous = add_;
    const auto &stations = c.catalogue().stationsById();
    for (qsizetype index = 0; index < alarms.size(); ++index) {
        if (index == rows_.size()) {
            auto *row = new AlarmRow(rowsBox_);
            // Alarm rows fill the layout from position 0, so a new one goes in just before the
            // hint. With two rows present, the third is inserted at 2 and the hint moves to 3.
            rowsLayout_->insertWidget(int(index), row);
            // The connections are made once per row, but a row may be refilled with another alarm
            // later. The handlers therefore capture the row and ask it for its alarm when the
            // signal arrives.
            connect(row, &AlarmRow::opened, this,
                    [this, row] { runDetached(this, alarmDialog(row->alarm())); });
            connect(row, &AlarmRow::deleteRequested, this,
                    [this, row] { deleteAlarm(row->alarm().value("id", Json())); });
            connect(row, &AlarmRow::enabledToggled, this, [this, row](bool enabled) {
                setEnabled(row->alarm().value("id", Json()), enabled);
            });
            rows_.append(row);
        }
        AlarmRow *row = rows_.at(index);
        const Json &alarm = alarms.at(index);
        const auto station = stations.find(text(alarm, "stationId"));
        // An alarm whose station is not in the catalogue keeps its row, so that it can still be
        // edited or deleted.
        const QString name = station != stations.end()
                                 ? station->second.name()
                                 : l10n::tr(this, QStringLiteral("电台已下架"),
                                            QStringLiteral("Station unavailable"));
        const auto enabled = alarm.find("enabled");
        // The switch shows on just for a stored boolean true; a missing field or another type
        // shows as off.
        row->setContent(alarm, text(alarm, "time") + QStringLiteral("  ") + name,
                        alarmScheduleLabel(alarm, this),
                        enabled != alarm.end() && enabled->is_boolean() && enabled->get<bool>());
        row->setDeleteToolTip(
            l10n::tr(this, QStringLiteral("删除闹钟"), QStringLiteral("Delete alarm")));
        setTabOrder(previous, row->deleteButton());
        setTabOrder(row->deleteButton(), row);
        setTabOrder(row, row->enabledSwitch());
        previous = row->enabledSwitch();
    }
    refreshSchedules(previous);

    // Without alarms the invitation stays; alone it fills the tab, centred, and above
    // recording schedules it keeps to a line of its own.
    const bool alone = alarms.isEmpty() && scheduleRows_.isEmpty();
    empty_->setVisible(alarms.isEmpty());
    empty_->setContentsMargins(24, alone ? 0 : 24, 24, alone ? 0 : 8);
    // The spare height goes either to the hint or to the closing stretch. If both had a factor of
    // 1 they would share it, and the hint would not be centred in the tab.
    rowsLayout_->setStretchFactor(empty_, alone ? 1 : 0);
    rowsLayout_->setStretch(rowsLayout_->count() - 1, alone ? 0 : 1);
}

// Fills the recording rows the way refreshNow fills the alarm rows. `previous` comes in as the
// last alarm row's switch, or the add button without alarms, and is moved on so that the tab order
// runs through both groups.
void AlarmsPage::refreshSchedules(QWidget *&previous) {
    const RadioController &c = home_.c();
    const QList<RecordingSchedule> &schedules = c.recordingSchedules().schedules();
    scheduleHeading_->setText(
        l10n::tr(this, QStringLiteral("定时录音"), QStringLiteral("Scheduled recordings")));
    scheduleHeading_->setVisible(!schedules.isEmpty());
    while (scheduleRows_.size() > schedules.size()) {
        AlarmRow *row = scheduleRows_.takeLast();
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Read from the row when a signal arrives, since a kept row may by then show a different
    // schedule.
    const auto idOf = [](const AlarmRow *row) { return text(row->alarm(), "id"); };
    for (qsizetype index = 0; index < schedules.size(); ++index) {
        if (index == scheduleRows_.size()) {
            auto *row = new AlarmRow(rowsBox_);
            row->setObjectName(QStringLiteral("recording-schedule-row"));
            row->deleteButton()->setObjectName(QStringLiteral("recording-schedule-delete"));
            row->enabledSwitch()->setObjectName(QStringLiteral("recording-schedule-enabled"));
            // The heading's position depends on the number of alarm rows, so it is looked up. With
            // two alarms the hint is at 2 and the heading at 3, which puts the first schedule at
            // 4.
            rowsLayout_->insertWidget(rowsLayout_->indexOf(scheduleHeading_) + 1 + int(index), row);
            connect(row, &AlarmRow::opened, this,
                    [this, row, idOf] { runDetached(this, recordingDialog(idOf(row))); });
            connect(row, &AlarmRow::deleteRequested, this,
                    [this, row, idOf] { deleteSchedule(idOf(row)); });
            connect(row, &AlarmRow::enabledToggled, this,
                    [this, row, idOf](bool enabled) { setScheduleEnabled(idOf(row), enabled); });
            scheduleRows_.append(row);
        }
        AlarmRow *row = scheduleRows_.at(index);
        const RecordingSchedule &schedule = schedules.at(index);
        // The row holds the schedule as JSON, and idOf later takes the id from that record.
        row->setContent(schedule.toJson(),
                        text(schedule.rule, "time") + QStringLiteral("  ") +
                            schedule.station.name(),
                        recordingScheduleLabel(schedule, this), schedule.enabled);
        row->setDeleteToolTip(l10n::tr(this, QStringLiteral("删除定时录音"),
                                       QStringLiteral("Delete scheduled recording")));
        setTabOrder(previous, row->deleteButton());
        setTabOrder(row->deleteButton(), row);
        setTabOrder(row, row->enabledSwitch());
        previous = row->enabledSwitch();
    }
}

// Gives the favorites in their order, with a repeated station listed once. The edited alarm's own
// station is added at the end if it is no longer a favorite but still in the catalogue, so that
// editing need not change the station.
QList<Station> AlarmsPage::stationChoices(const std::optional<Json> &existing) const {
    const RadioController &c = home_.c();
    QList<Station> choices;
    QSet<QString> ids;
    for (const Station &station : c.favorites()) {
        if (!ids.contains(station.id())) {
            ids.insert(station.id());
            choices.append(station);
        }
    }
    if (existing) {
        const QString id = text(*existing, "stationId");
        const auto known = c.catalogue().stationsById().find(id);
        if (known != c.catalogue().stationsById().end() && !ids.contains(id)) {
            choices.append(known->second);
        }
    }
    return choices;
}

QCoro::Task<> AlarmsPage::alarmDialog(std::optional<Json> existing) {
    return editor(std::move(existing), std::nullopt);
}

// The schedule is looked up again by id, so one that has been removed since the row was filled
// opens no editor.
QCoro::Task<> AlarmsPage::recordingDialog(QString id) {
    std::optional<RecordingSchedule> schedule = storedSchedule(id);
    if (!schedule) {
        co_return;
    }
    co_await editor(std::nullopt, std::move(schedule));
}

QCoro::Task<> AlarmsPage::scheduleRecording(Station station) {
    std::optional<RecordingSchedule> schedule(std::in_place, newAlarmId(), std::move(station));
    co_await editor(std::nullopt, std::move(schedule), true);
}

// Runs the dialog from start to saving. `existing` alone edits an alarm, `schedule` alone edits a
// stored recording schedule, `schedule` with newSchedule creates one, and neither creates an
// alarm. The arguments are held by value because the coroutine goes on after its caller has
// returned.
QCoro::Task<> AlarmsPage::editor(std::optional<Json> existing,
                                 std::optional<RecordingSchedule> schedule, bool newSchedule) {
    RadioController &c = home_.c();
    QList<Station> choices = stationChoices(existing);
    std::optional<QString> playing = c.playback().station()
                                         ? std::optional<QString>(c.playback().station()->id())
                                         : std::nullopt;
    if (schedule) {
        // The schedule keeps its own copy of the station, which may not be (or no longer be)
        // a favorite.
        const QString stationId = schedule->station.id();
        if (std::none_of(choices.begin(), choices.end(), [&stationId](const Station &choice) {
                return choice.id() == stationId;
            })) {
            choices.append(schedule->station);
        }
        if (newSchedule) {
            // A new schedule starts as a new alarm would, on its own station.
            playing = stationId;
        } else {
            // The stored rule is passed on as if it were an existing alarm, with the station's id
            // added, so initialAlarmValues can fill the editor for both kinds. It also makes
            // has_value() true below, which opens the dialog in its editing form; a new schedule
            // leaves it empty.
            Json rule = schedule->rule;
            rule["stationId"] = stationId.toStdString();
            existing = std::move(rule);
        }
    }
    if (choices.isEmpty()) {
        home_.showSnackBar(l10n::tr(this, QStringLiteral("请先收藏一个电台，再添加闹钟"),
                                    QStringLiteral("Favorite a station before adding an alarm")));
        co_return;
    }
    QStringList choiceIds;
    for (const Station &station : choices) {
        choiceIds.append(station.id());
    }
    const AlarmEditorValues initial =
        initialAlarmValues(existing, choiceIds, playing, QDate::currentDate());

    // The page, and the dialog as its child, can be destroyed while the coroutine waits. The two
    // pointers become null then, and nothing of either is touched afterwards.
    const QPointer guard(this);
    QPointer<AlarmEditorDialog> editor = new AlarmEditorDialog(
        existing.has_value(), choices, initial, this, schedule ? &*schedule : nullptr);
    const int result = co_await DialogOutcome::show(editor);
    if (!guard || !editor) {
        co_return;
    }
    // A copy, because values() returns a reference into the dialog, which is about to be deleted.
    const AlarmEditorValues values = editor->values();
    std::optional<RecordingSchedule> recording;
    if (const RecordingScheduleSection *section = editor->recordingSection();
        section != nullptr && section->recording()) {
        const auto station =
            std::find_if(choices.begin(), choices.end(), [&values](const Station &choice) {
                return choice.id() == values.stationId;
            });
        if (station != choices.end()) {
            // An edited or prepared schedule keeps its id; an alarm switched to recording in the
            // dialog gets a new one. The section has to be read here, before the dialog goes, even
            // though a cancelled result is dropped below.
            recording = section->schedule(schedule ? schedule->id : newAlarmId(), *station,
                                          alarmRule(values, Json::object()));
        }
    }
    editor->deleteLater();
    if (result != QDialog::Accepted) {
        co_return;
    }

    // The workday data must be available before anything is saved: if ensure() fails, the error is
    // shown and neither an alarm nor a recording is written.
    if (values.type == QLatin1String("chinaWorkday")) {
        std::exception_ptr failure;
        try {
            co_await c.workdays().ensure();
        } catch (...) {
            // The error is kept until the guard has been checked, because showing it uses home_, a
            // member of a page that may be gone by now.
            failure = std::current_exception();
        }
        if (!guard) {
            co_return;
        }
        if (failure) {
            home_.showSnackBar(errorText(failure));
            co_return;
        }
    }
    if (schedule && !newSchedule) {
        // Saved in place, on or off as it is now; one deleted meanwhile is not brought back.
        const std::optional<RecordingSchedule> stored = storedSchedule(schedule->id);
        if (!stored || !recording) {
            home_.showSnackBar(l10n::tr(this, QStringLiteral("定时录音已删除"),
                                        QStringLiteral("The scheduled recording was deleted.")));
            co_return;
        }
        recording->enabled = stored->enabled;
    }
    if (recording) {
        // A recording schedule stays on this device; the account's alarms are left as they are.
        try {
            c.recordingSchedules().save(*recording);
        } catch (...) {
            home_.showSnackBar(errorText(std::current_exception()));
        }
        // Reached after a failed save too, so the list shows what the store holds.
        refresh();
        co_return;
    }
    // The change is a named object: GCC 12 destroys a lambda temporary that lives across a
    // co_await twice.
    RadioController::StateChange change = [values, existing, newId = newAlarmId(),
                                           deleted = deletedMessage()](AccountState &document) {
        applyAlarmEdit(document, values, existing, newId, deleted);
    };
    // The change works on its own copies of the values, so it does not depend on the dialog or on
    // this page while the mutation is under way.
    QCoro::Task<> save = c.documents().mutate(std::move(change));
    co_await run(std::move(save));
}

// The id is copied into the change, since the reference passed in belongs to the signal handler
// and does not outlast it.
void AlarmsPage::deleteAlarm(const Json &id) {
    runDetached(this, run(home_.c().documents().mutate(
                          [id](AccountState &document) { removeAlarm(document, id); })));
}

void AlarmsPage::setEnabled(const Json &id, bool enabled) {
    // The message is worded now, while the page and its language are at hand; the change itself is
    // given nothing but the document.
    const QString deleted = deletedMessage();
    runDetached(this,
                run(home_.c().documents().mutate([id, enabled, deleted](AccountState &document) {
                    setAlarmEnabled(document, id, enabled, deleted);
                })));
}

// Returns a copy, so a caller can alter it freely; the store changes when save() is called with
// it.
std::optional<RecordingSchedule> AlarmsPage::storedSchedule(const QString &id) const {
    for (const RecordingSchedule &schedule : home_.c().recordingSchedules().schedules()) {
        if (schedule.id == id) {
            return schedule;
        }
    }
    return std::nullopt;
}

// The store is changed directly, without a coroutine. The refresh follows a failure as well, so a
// schedule that could not be removed stays listed.
void AlarmsPage::deleteSchedule(const QString &id) {
    try {
        home_.c().recordingSchedules().remove(id);
    } catch (...) {
        home_.showSnackBar(errorText(std::current_exception()));
    }
    refresh();
}

void AlarmsPage::setScheduleEnabled(const QString &id, bool enabled) {
    // If the schedule is gone, there is nothing to switch, and the refresh takes its outdated row
    // away.
    std::optional<RecordingSchedule> schedule = storedSchedule(id);
    if (!schedule) {
        refresh();
        return;
    }
    schedule->enabled = enabled;
    try {
        home_.c().recordingSchedules().save(*schedule);
    } catch (...) {
        home_.showSnackBar(errorText(std::current_exception()));
    }
    // A refused change puts the switch back.
    refresh();
}

// The common end of alarm changes: it waits for the action through home_.act and then refreshes,
// which also sets a switch back to the stored state if the change did not take effect. The page
// may be destroyed during the wait, hence the guard.
QCoro::Task<> AlarmsPage::run(QCoro::Task<> action) {
    const QPointer guard(this);
    co_await home_.act(std::move(action));
    if (guard) {
        refresh();
    }
}
