// The recording schedules on the Alarms tab against the stand-in: listed after one is saved in
// the editor, switched off (the host's timer jobs drop it), edited in place, deleted; the tab
// with schedules and no alarm; and pictures of it for review, written to
// $QUILLON_BINARY_DIR/screenshots/.

#include "base/l10n/l10n.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "core/schedule/recording_schedule.h"
#include "core/settings/preference_keys.h"
#include "embedding/method_channel.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/coro_test.h"
#include "tests/support/json_to_string.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "tools/standin/server/standin_server.h"
#include "ui/alarms/alarm_editor_dialog.h"
#include "ui/alarms/alarm_row.h"
#include "ui/alarms/alarm_schedule_label.h"
#include "ui/alarms/alarm_switch.h"
#include "ui/alarms/alarms_page.h"
#include "ui/alarms/recording_schedule_section.h"
#include "ui/player/player_details.h"
#include "ui/player/player_sheet.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/widgets/eliding_combo_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QtCore/qfloat16.h>

#include <memory>

using Json = nlohmann::ordered_json;
Q_DECLARE_METATYPE(Json)

namespace {

// Milliseconds, for waits that pass through the server, the host channel or a dialog; the other
// QTRY macros use Qt's default of 5 s.
constexpr int kWait = 15000;
// Has to be the name the app itself uses, or no job list reaches jobs_.
const QString kChannel = QStringLiteral("quil/recording-schedule");

// Searches the whole tree below root and passes over hidden children, such as a dialog that has
// been closed but not yet deleted. Gives nullptr when none is visible.
template <typename T> T *visibleChild(const QWidget &root) {
    for (T *child : root.findChildren<T *>()) {
        if (child->isVisible()) {
            return child;
        }
    }
    return nullptr;
}

// Not a coroutine itself: GCC 12 destroys a braced JSON argument of a coroutine twice.
QCoro::Task<> setAlarms(RadioController &controller, const Json &alarms) {
    // The lambda holds its own copy, so it does not depend on how long the caller's Json lives. It
    // replaces the whole list, so an empty array removes all alarms.
    return controller.documents().mutate(
        [alarms](AccountState &document) { document["alarms"] = alarms; });
}

// enabled keeps the value the constructor gives it; a test that wants the schedule off sets it
// before saving.
RecordingSchedule schedule(const QString &id, const Station &station, const Json &rule,
                           int minutes = 30, bool silent = false) {
    RecordingSchedule made(id, station);
    made.rule = rule;
    made.minutes = minutes;
    made.silent = silent;
    return made;
}

// With every weekday set a next run always lies ahead, so tests can expect the host to get a job
// on whatever day they run. 06:15 differs from the 07:30 of a new editor, which shows whether the
// editor took the time from the schedule.
const Json kEveryDay{{"type", "weekly"}, {"time", "06:15"}, {"weekdays", {1, 2, 3, 4, 5, 6, 7}}};

} // namespace

// Has no init(): the tests choose their own language, and label() needs no app at all.
class TestScheduleList : public QObject {
    Q_OBJECT

private:
    StandinServer standin_{cheapHashingStandin()};
    std::unique_ptr<UiTestHarness> harness_;
    QString folder_;
    // Counts sign-ins, so each gets an address of its own. The server outlives the tests, and a
    // reused account would bring along the alarms and favorites of an earlier one.
    int accounts_ = 0;
    /// Every job list the host received over the recording channel, newest last.
    QList<Json> jobs_;

    RadioController &c() const { return harness_->controller(); }
    RadioHomeState &home() const { return harness_->home(); }
    // nullptr when the tab holds some other widget, which start() checks once for the tests.
    AlarmsPage *page() const {
        return qobject_cast<AlarmsPage *>(home().page(RadioHomeState::AlarmsTab));
    }
    // The first visible bar's text, empty when there is none; the tests also use the empty result
    // to see that no message was shown.
    QString snackText() const {
        const QList<SnackBar *> bars = visibleSnackBars(home());
        return bars.isEmpty() ? QString() : bars.first()->text();
    }

    void start(const QString &language = QStringLiteral("en")) {
        jobs_.clear();
        harness_ = std::make_unique<UiTestHarness>(standin_.url());
        harness_->fetchLogosFrom(standin_.url());
        harness_->player().setLoadsCompleteAtOnce(true);
        // Registered before createApp(), so a job list sent while the app starts is caught as
        // well. The MethodChannel itself is a temporary; the handler goes on serving the
        // messenger.
        MethodChannel(&harness_->hostMessenger(), kChannel)
            .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
                // launch is answered with an empty value, every other method with true.
                if (call.method == QLatin1String("launch")) {
                    co_return MethodResult::success(EncodableValue());
                }
                // The jobs arrive as one string of JSON text, not as a structured value, so they
                // are parsed here. Each list is complete, so the newest entry alone tells what the
                // host now holds.
                if (call.method == QLatin1String("sync") && call.arguments.is_string()) {
                    jobs_.append(Json::parse(call.arguments.get<std::string>()));
                }
                co_return MethodResult::success(EncodableValue(true));
            });
        RadioApp &app = harness_->createApp();
        app.resize(420, 760);
        app.show();
        app.activateWindow();
        // Active, not just exposed: keyboard focus works only in the active window, and several
        // tests send keys.
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QVERIFY(harness_->waitUntilReady());
        if (language != QLatin1String("en")) {
            harness_->setLanguage(language);
        }
        home().setSelectedTab(RadioHomeState::AlarmsTab);
        QVERIFY(page() && page()->isVisible());
    }

    void signIn() {
        runCoroutine(c().login(QStringLiteral("schedules%1@example.com").arg(++accounts_),
                               QStringLiteral("secret-pass-1"), QStringLiteral("Listener"), true));
        QVERIFY(c().session().account().has_value());
    }

    // Needs no account. mid() gives fewer than count when the catalogue has fewer, so callers that
    // use at(i) rely on it having enough.
    QList<Station> stations(int count) {
        runCoroutine(c().catalogue().local());
        return c().catalogue().stations().mid(0, count);
    }

    // Needs signIn() first. toggleFavorite() would take away a favorite that is already set, so
    // this counts on a new account and one call per test.
    QList<Station> favorite(int count) {
        const QList<Station> chosen = stations(count);
        for (const Station &station : chosen) {
            runCoroutine(c().toggleFavorite(station));
        }
        return chosen;
    }

    // Whether the host's newest job list has a job for `id`.
    bool hostHasJob(const QString &id) const {
        // No list yet counts as no job. A wait for a job to go therefore also has to know that a
        // list has come, or it passes before the host heard anything.
        if (jobs_.isEmpty()) {
            return false;
        }
        const Json &last = jobs_.last();
        return std::any_of(last.begin(), last.end(), [&id](const Json &job) {
            // A job without an id reads as an empty string and matches no schedule.
            return job.value("id", "") == id.toStdString();
        });
    }

    // Gives a null Json while nothing has been stored, which differs from the empty array left
    // when the last schedule is deleted.
    Json storedRecords() {
        const auto text = harness_->preferences().getString(preferencekeys::recordingSchedules());
        return text ? Json::parse(text->toStdString()) : Json();
    }

    // Clicks the trigger as a user would and polls until a dialog shows. The dialog is looked for
    // below the Alarms page even when the trigger sits in the player sheet. Returns nullptr after
    // kWait, so callers check the result; an earlier editor must be closed first or it would be
    // found instead.
    AlarmEditorDialog *openEditor(QWidget *trigger) {
        QTest::mouseClick(trigger, Qt::LeftButton);
        AlarmEditorDialog *editor = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (editor = visibleChild<AlarmEditorDialog>(*page())) != nullptr; }, kWait);
        return editor;
    }

    void save(QWidget &widget, const QString &name) { saveScreenshots(widget, folder_, name); }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        folder_ = screenshotFolder();
        QVERIFY(QDir().mkpath(folder_));
        standin_.start();
    }

    void cleanup() {
        standin_.clearFaults();
        harness_.reset();
    }

    void cleanupTestCase() {
        l10n::setSystemPreferredLanguages(std::nullopt);
        standin_.stop();
    }

    void label_data() {
        QTest::addColumn<QString>("language");
        // Json can be a column only because of the Q_DECLARE_METATYPE above.
        QTest::addColumn<Json>("rule");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("label");
        const Json once{{"type", "once"}, {"time", "07:00"}, {"date", "2026-03-05"}};
        // Weekdays run from 1 for Monday to 7 for Sunday, so {1, 7} reads Monday, Sunday.
        const Json weekly{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {1, 7}}};
        const Json cycle{{"type", "cycle"},
                         {"time", "07:00"},
                         {"cycleStart", "2026-03-05"},
                         {"workDays", 2},
                         {"restDays", 1}};
        const Json workday{{"type", "chinaWorkday"}, {"time", "07:00"}};
        QTest::newRow("once en") << "en" << once << 30 << true
                                 << "Once on 2026-03-05 · 30 min · Silent";
        QTest::newRow("once zh") << "zh" << once << 30 << true
                                 << "仅一次，2026年3月5日 · 30 分钟 · 静音";
        QTest::newRow("once de") << "de" << once << 30 << true
                                 << "Einmalig am 2026-03-05 · 30 Min. · Stumm";
        QTest::newRow("once sv") << "sv" << once << 360 << false << "En gång, 2026-03-05 · 360 min";
        // Not silent: the last part and its separator are left out.
        QTest::newRow("weekly en") << "en" << weekly << 60 << false << "Monday, Sunday · 60 min";
        QTest::newRow("cycle fr") << "fr" << cycle << 90 << true
                                  << "À partir du 2026-03-05 : 2 jours travaillés, 1 jours de "
                                     "repos · 90 min · Silencieux";
        QTest::newRow("workday zh") << "zh" << workday << 5 << false << "中国工作日 · 5 分钟";
    }

    // The alarms' rule words, then the length, then "Silent".
    void label() {
        QFETCH(QString, language);
        QFETCH(Json, rule);
        QFETCH(int, minutes);
        QFETCH(bool, silent);
        QFETCH(QString, label);
        QWidget widget;
        // The words come in the language of the widget passed along, so a bare QWidget with a
        // locale is enough and the app's language plays no part.
        widget.setLocale(QLocale(language));
        const Station station = Station::fromJson(Json{{"id", "s1"},
                                                       {"name", "Station"},
                                                       {"country_code", "DE"},
                                                       {"stream_url", "http://127.0.0.1:1/s.mp3"},
                                                       {"language", Json::array()},
                                                       {"tags", Json::array()}});
        QCOMPARE(recordingScheduleLabel(
                     schedule(QStringLiteral("a"), station, rule, minutes, silent), &widget),
                 label);
    }

    // Saved from the editor, the schedule is listed below the alarms, reached with Tab after them.
    void savedScheduleIsListed() {
        start();
        signIn();
        // Two favorites, so that choosing the second proves the station is taken from the box
        // rather than being the first by default.
        const QList<Station> chosen = favorite(2);
        runCoroutine(
            setAlarms(c(), Json::array({Json{{"id", "a"},
                                             {"stationId", chosen.at(0).id().toStdString()},
                                             {"type", "weekly"},
                                             {"weekdays", {1}},
                                             {"time", "06:00"},
                                             {"enabled", true}}})));
        QTRY_COMPARE(page()->rows().size(), 1);
        QVERIFY(!page()->scheduleHeading()->isVisible());
        QVERIFY(page()->scheduleRows().isEmpty());

        AlarmEditorDialog *editor = openEditor(page()->addButton());
        QVERIFY(editor);
        RecordingScheduleSection *section = editor->recordingSection();
        QVERIFY(section);
        section->recordBox()->setChecked(true);
        section->lengthBox()->setCurrentIndex(section->lengthBox()->findData(45));
        section->silentBox()->setChecked(true);
        // Index 1 is chosen.at(1), the station expected in the row's title.
        editor->stationSelector()->setCurrentIndex(1);
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(page()->scheduleRows().size(), 1, kWait);
        QCOMPARE(c().recordingSchedules().schedules().size(), 1);
        const RecordingSchedule saved = c().recordingSchedules().schedules().first();
        QVERIFY(page()->scheduleHeading()->isVisible());
        QCOMPARE(page()->scheduleHeading()->text(), QStringLiteral("Scheduled recordings"));
        QVERIFY(!page()->emptyText()->isVisible());
        AlarmRow *row = page()->scheduleRows().first();
        QTRY_VERIFY(row->isVisible());
        // 07:30 is the time a new editor starts with; the test never sets one.
        QCOMPARE(row->title(), QStringLiteral("07:30  ") + chosen.at(1).name());
        // The rule's words come from the function that labels alarms, so the test does not depend
        // on the weekdays a new editor starts with.
        QCOMPARE(row->subtitle(),
                 alarmScheduleLabel(saved.rule, page()) + QStringLiteral(" · 45 min · Silent"));
        QVERIFY(row->enabledSwitch()->isChecked());
        QCOMPARE(row->deleteButton()->toolTip(), QStringLiteral("Delete scheduled recording"));
        QVERIFY(row->geometry().top() > page()->rows().first()->geometry().bottom());
        QVERIFY(page()->scheduleHeading()->geometry().top() >=
                page()->rows().first()->geometry().bottom());
        QTRY_VERIFY_WITH_TIMEOUT(hostHasJob(saved.id), kWait);

        // Tab order: the alarm's bin, row and switch, then the schedule's.
        AlarmRow *alarm = page()->rows().first();
        QCOMPARE(alarm->enabledSwitch()->nextInFocusChain(), row->deleteButton());
        // QCOMPARE wants the same type on both sides, hence the cast.
        QCOMPARE(row->deleteButton()->nextInFocusChain(), static_cast<QWidget *>(row));
        QCOMPARE(row->nextInFocusChain(), row->enabledSwitch());
        // The editor was the active window until now; without an active window focusWidget() is
        // null and the Tab keys lead nowhere.
        harness_->app().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
        alarm->enabledSwitch()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(alarm->enabledSwitch(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(row->deleteButton()));
        QTest::keyClick(row->deleteButton(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(row));
        // Still the one alarm set above: with the record box ticked, accepting the editor saves a
        // schedule and no alarm.
        QVERIFY(alarmsInDocumentCount() == 1);
    }

    // The switch saves at once: the schedule is kept, off, and the host's timer job goes.
    void switchTurnsItOffAndOn() {
        start();
        const QList<Station> chosen = stations(1);
        // Saved without an account or the editor; the row and the host's job follow from the
        // change of the list.
        c().recordingSchedules().save(schedule(QStringLiteral("morning"), chosen.at(0), kEveryDay));
        QTRY_COMPARE(page()->scheduleRows().size(), 1);
        // The job has to be seen here first, so that its absence below means it was dropped.
        QTRY_VERIFY_WITH_TIMEOUT(hostHasJob(QStringLiteral("morning")), kWait);

        AlarmSwitch *toggle = page()->scheduleRows().first()->enabledSwitch();
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(!c().recordingSchedules().schedules().first().enabled);
        // The default of true makes a missing field fail, so false has to be really written.
        QCOMPARE(storedRecords().at(0).value("enabled", true), false);
        // The first half keeps an empty jobs_ from passing as a removed job.
        QTRY_VERIFY_WITH_TIMEOUT(!jobs_.isEmpty() && !hostHasJob(QStringLiteral("morning")), kWait);
        // The host is sent an empty list, not silence, so it learns that there is nothing left to
        // run.
        QCOMPARE(jobs_.last(), Json::array());
        // The row is asked for again after each save, since the page may have built a new one.
        QVERIFY(!page()->scheduleRows().first()->enabledSwitch()->isChecked());
        QCOMPARE(c().recordingSchedules().schedules().size(), 1);

        // Space on the focused switch turns it back on.
        toggle = page()->scheduleRows().first()->enabledSwitch();
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        QTRY_VERIFY(c().recordingSchedules().schedules().first().enabled);
        QTRY_VERIFY_WITH_TIMEOUT(hostHasJob(QStringLiteral("morning")), kWait);
        QVERIFY(page()->scheduleRows().first()->enabledSwitch()->isChecked());
        QVERIFY(snackText().isEmpty());
    }

    // The row opens the editor on the schedule; Save replaces it under the same id.
    void editKeepsTheId() {
        start();
        const QList<Station> chosen = stations(2);
        // Off and silent, so that an edit which reset either would be noticed below.
        RecordingSchedule first =
            schedule(QStringLiteral("evening"), chosen.at(0), kEveryDay, 30, true);
        first.enabled = false;
        c().recordingSchedules().save(first);
        // Two days ahead of the real date, so it is still to come even if midnight passes during
        // the test.
        c().recordingSchedules().save(schedule(
            QStringLiteral("once"), chosen.at(1),
            Json{{"type", "once"},
                 {"time", "22:05"},
                 {"date", QDate::currentDate().addDays(2).toString(Qt::ISODate).toStdString()}}));
        QTRY_COMPARE(page()->scheduleRows().size(), 2);

        // Signed out there are no favorites: the schedule's own station is the choice.
        AlarmEditorDialog *editor = openEditor(page()->scheduleRows().first());
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit scheduled recording"));
        RecordingScheduleSection *section = editor->recordingSection();
        QVERIFY(section);
        QVERIFY(section->recording());
        // Hidden because a schedule being edited is a recording in any case.
        QVERIFY(!section->recordBox()->isVisible());
        QCOMPARE(section->lengthBox()->currentData().toInt(), 30);
        QVERIFY(section->silentBox()->isChecked());
        QCOMPARE(editor->stationSelector()->count(), 1);
        QCOMPARE(editor->stationSelector()->currentData().toString(), chosen.at(0).id());
        QCOMPARE(editor->values().hour, 6);
        QCOMPARE(editor->values().minute, 15);
        QCOMPARE(editor->values().weekdays, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
        section->lengthBox()->setCurrentIndex(section->lengthBox()->findData(120));
        // The chip for Sunday is on, so a click takes it out: the days 1 to 7 become 1 to 6.
        QTest::mouseClick(editor->weekdayChip(7), Qt::LeftButton);
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);

        // first() is still the edited one: a save under a known id replaces the entry in its
        // place, which also keeps the count at 2.
        QTRY_COMPARE_WITH_TIMEOUT(c().recordingSchedules().schedules().first().minutes, 120, kWait);
        QCOMPARE(c().recordingSchedules().schedules().size(), 2);
        const RecordingSchedule edited = c().recordingSchedules().schedules().first();
        QCOMPARE(edited.id, QStringLiteral("evening"));
        QVERIFY(!edited.enabled);
        QVERIFY(edited.silent);
        QCOMPARE(edited.rule["weekdays"], Json({1, 2, 3, 4, 5, 6}));
        QCOMPARE(edited.rule["time"], Json("06:15"));
        QTRY_VERIFY(page()->scheduleRows().first()->subtitle().contains(QStringLiteral("120 min")));

        // A single date opens with its date and needs no weekday; Enter on the row opens it.
        AlarmRow *onceRow = page()->scheduleRows().at(1);
        onceRow->setFocus(Qt::TabFocusReason);
        QTest::keyClick(onceRow, Qt::Key_Return);
        // The assignment inside the condition keeps the pointer from the last poll, so editor is
        // the new dialog once this passes.
        QTRY_VERIFY((editor = visibleChild<AlarmEditorDialog>(*page())) != nullptr);
        section = editor->recordingSection();
        QVERIFY(section->onceBox()->isChecked());
        QVERIFY(editor->acceptButton()->isEnabled());
        section->lengthBox()->setCurrentIndex(section->lengthBox()->findData(10));
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(c().recordingSchedules().schedules().at(1).minutes, 10, kWait);
        QCOMPARE(c().recordingSchedules().schedules().at(1).id, QStringLiteral("once"));
        // Only the length was changed, so the rule must come back as once at 22:05 and not as a
        // weekly one.
        QCOMPARE(c().recordingSchedules().schedules().at(1).rule["type"], Json("once"));
        QCOMPARE(c().recordingSchedules().schedules().at(1).rule["time"], Json("22:05"));
        QVERIFY(snackText().isEmpty());
    }

    // Signed out, the editor was out of reach (alarms need a favorite, favorites an account):
    // the player sheet schedules a recording of the playing station, here for one minute, kept
    // on this device, handed to the host's timer jobs and listed on the Alarms tab.
    void playerSheetSchedulesSignedOut() {
        start();
        QVERIFY(!c().session().account().has_value());
        const Station station = stations(1).at(0);
        runCoroutine(c().play(station, {station}));
        home().showPlayer();
        PlayerSheet *sheet = home().playerSheet();
        QVERIFY(sheet);
        QPushButton *button = sheet->details()->scheduleButton();
        QTRY_VERIFY(sheet->isOpen() && button->isVisible());
        QCOMPARE(button->text(), QStringLiteral("Schedule recording…"));

        AlarmEditorDialog *editor = openEditor(button);
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("New scheduled recording"));
        RecordingScheduleSection *section = editor->recordingSection();
        QVERIFY(section);
        QVERIFY(section->recording());
        QVERIFY(!section->recordBox()->isVisible());
        QCOMPARE(editor->stationSelector()->count(), 1);
        QCOMPARE(editor->stationSelector()->currentData().toString(), station.id());
        // findData() gives -1 when no entry carries the value, hence the check before the index is
        // used.
        const int oneMinute = section->lengthBox()->findData(1);
        QVERIFY(oneMinute >= 0);
        QCOMPARE(section->lengthBox()->itemText(oneMinute), QStringLiteral("1 min"));
        section->lengthBox()->setCurrentIndex(oneMinute);
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);

        QTRY_COMPARE_WITH_TIMEOUT(c().recordingSchedules().schedules().size(), 1, kWait);
        const RecordingSchedule saved = c().recordingSchedules().schedules().first();
        QCOMPARE(saved.station.id(), station.id());
        QCOMPARE(saved.minutes, 1);
        QVERIFY(saved.enabled);
        // A new schedule from the player starts at 07:30 from Monday to Friday.
        QCOMPARE(saved.rule["time"], Json("07:30"));
        QCOMPARE(saved.rule["weekdays"], Json({1, 2, 3, 4, 5}));
        // Read from the stored preference, not from memory; a missing field would read as 0 and
        // fail.
        QCOMPARE(storedRecords().at(0).value("minutes", 0), 1);
        QTRY_VERIFY_WITH_TIMEOUT(hostHasJob(saved.id), kWait);
        QVERIFY(snackText().isEmpty());
        QVERIFY(sheet->isOpen());

        sheet->close();
        // Waits out the closing, so that the sheet no longer lies over the tab looked at next.
        QTRY_VERIFY(!sheet->isVisible());
        home().setSelectedTab(RadioHomeState::AlarmsTab);
        QTRY_COMPARE(page()->scheduleRows().size(), 1);
        QVERIFY(page()->scheduleHeading()->isVisible());
        AlarmRow *row = page()->scheduleRows().first();
        QCOMPARE(row->title(), QStringLiteral("07:30  ") + station.name());
        // With the separator in front, 31 min would not pass for 1 min, and ending there means the
        // recording is not silent.
        QVERIFY2(row->subtitle().endsWith(QStringLiteral(" · 1 min")), qPrintable(row->subtitle()));
        QVERIFY(!c().session().account().has_value());
    }

    // A schedule deleted while its editor is open is not brought back by Save.
    void editedScheduleDeletedMeanwhile() {
        start();
        const QList<Station> chosen = stations(1);
        c().recordingSchedules().save(schedule(QStringLiteral("gone"), chosen.at(0), kEveryDay));
        QTRY_COMPARE(page()->scheduleRows().size(), 1);
        AlarmEditorDialog *editor = openEditor(page()->scheduleRows().first());
        QVERIFY(editor);
        // Removed behind the open editor, whose fields still hold the old values.
        c().recordingSchedules().remove(QStringLiteral("gone"));
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snackText(),
                                  QStringLiteral("The scheduled recording was deleted."), kWait);
        QVERIFY(c().recordingSchedules().schedules().isEmpty());
    }

    // The bin deletes at once; without schedules the section goes, and the invitation fills the
    // tab again.
    void deleteHidesTheSection() {
        start();
        const QList<Station> chosen = stations(1);
        c().recordingSchedules().save(schedule(QStringLiteral("one"), chosen.at(0), kEveryDay));
        c().recordingSchedules().save(schedule(QStringLiteral("two"), chosen.at(0), kEveryDay));
        QTRY_COMPARE(page()->scheduleRows().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(hostHasJob(QStringLiteral("one")), kWait);

        // Rows follow the order of saving, so this deletes "one" and leaves "two".
        QTest::mouseClick(page()->scheduleRows().first()->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(page()->scheduleRows().size(), 1);
        QCOMPARE(c().recordingSchedules().schedules().first().id, QStringLiteral("two"));
        // Needs no test for an empty jobs_, as a list holding "one" was already seen above.
        QTRY_VERIFY_WITH_TIMEOUT(!hostHasJob(QStringLiteral("one")), kWait);
        QVERIFY(hostHasJob(QStringLiteral("two")));

        QTest::mouseClick(page()->scheduleRows().first()->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(page()->scheduleRows().isEmpty());
        QVERIFY(c().recordingSchedules().schedules().isEmpty());
        // An empty array, not null: the deletion itself was written to the preference.
        QCOMPARE(storedRecords(), Json::array());
        QTRY_VERIFY_WITH_TIMEOUT(!jobs_.isEmpty() && jobs_.last() == Json::array(), kWait);
        QVERIFY(!page()->scheduleHeading()->isVisible());
        QVERIFY(page()->emptyText()->isVisible());
        // Alone, the invitation is centred in the tab as before.
        QTRY_VERIFY(page()->emptyText()->height() > page()->height() / 2);
        QVERIFY(snackText().isEmpty());
    }

    // Schedules without an alarm: the invitation keeps to one line above them.
    void onlySchedules() {
        start();
        const QList<Station> chosen = stations(1);
        c().recordingSchedules().save(schedule(QStringLiteral("only"), chosen.at(0), kEveryDay));
        QTRY_COMPARE(page()->scheduleRows().size(), 1);
        // Lets the pending layout run, as the heights and positions below are read once, without a
        // wait.
        QApplication::processEvents();
        QLabel *empty = page()->emptyText();
        QVERIFY(empty->isVisible());
        // Less than 120 px here, against more than half the tab when the text stands alone.
        QVERIFY(empty->height() < 120);
        QVERIFY(page()->scheduleHeading()->isVisible());
        QVERIFY(page()->scheduleHeading()->geometry().top() >= empty->geometry().bottom());
        AlarmRow *row = page()->scheduleRows().first();
        QVERIFY(row->isVisible());
        QVERIFY(row->geometry().top() >= page()->scheduleHeading()->geometry().bottom());
        // No alarm rows stand between, so Tab goes from the add button straight to the first
        // schedule's bin.
        QCOMPARE(page()->addButton()->nextInFocusChain(), row->deleteButton());
        const QStringList clipped = UiTestHarness::clippedTexts(page());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('|'))));
    }

    void screens_data() {
        QTest::addColumn<QString>("language");
        // The rows come from the app's own list, so a new language is checked without a change
        // here.
        for (const QString &code : l10n::supportedLanguageCodes()) {
            QTest::newRow(qPrintable(code)) << code;
        }
    }

    // Alarms and schedules together, the keyboard on a schedule's row; every text fits.
    void screens() {
        QFETCH(QString, language);
        start(language);
        signIn();
        const QList<Station> chosen = favorite(3);
        const std::string first = chosen.at(0).id().toStdString();
        runCoroutine(setAlarms(c(), Json::array({
                                        Json{{"id", "a"},
                                             {"stationId", first},
                                             {"type", "weekly"},
                                             {"weekdays", {1, 2, 3, 4, 5}},
                                             {"time", "06:30"},
                                             {"enabled", true}},
                                        Json{{"id", "b"},
                                             {"stationId", chosen.at(1).id().toStdString()},
                                             {"type", "cycle"},
                                             {"cycleStart", "2026-03-05"},
                                             {"workDays", 2},
                                             {"restDays", 1},
                                             {"time", "08:00"},
                                             {"enabled", false}},
                                    })));
        // Three kinds of rule give subtitles of different lengths, and the last one is off, so
        // both switch states are on the page.
        c().recordingSchedules().save(schedule(
            QStringLiteral("news"), chosen.at(2),
            Json{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {1, 3, 5}}}, 60, false));
        c().recordingSchedules().save(
            schedule(QStringLiteral("concert"), chosen.at(0),
                     Json{{"type", "once"}, {"time", "20:00"}, {"date", "2026-12-24"}}, 180, true));
        RecordingSchedule off = schedule(QStringLiteral("workdays"), chosen.at(1),
                                         Json{{"type", "chinaWorkday"}, {"time", "09:00"}}, 30);
        off.enabled = false;
        c().recordingSchedules().save(off);
        QTRY_COMPARE(page()->rows().size(), 2);
        QTRY_COMPARE(page()->scheduleRows().size(), 3);
        // Index 1 is "concert", the second one saved; its row has the focus in the picture.
        AlarmRow *focused = page()->scheduleRows().at(1);
        focused->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused->hasFocus());
        // Logos still loading would make the picture differ from run to run.
        QTRY_COMPARE_WITH_TIMEOUT(harness_->artwork().inFlightCount(), 0, kWait);
        QApplication::processEvents();
        const QStringList clipped = UiTestHarness::clippedTexts(page());
        QVERIFY2(clipped.isEmpty(),
                 qPrintable(language + QStringLiteral(": ") + clipped.join(QLatin1Char('|'))));
        // The heading keeps to the rows' column.
        QCOMPARE(page()->scheduleHeading()->geometry().left(), focused->geometry().left());
        // Every language is checked for clipped text, but only these two leave pictures.
        if (language == QLatin1String("en") || language == QLatin1String("zh")) {
            save(harness_->app(), QStringLiteral("alarms-schedules-%1").arg(language));
            // The editor on a schedule.
            AlarmEditorDialog *editor = openEditor(page()->scheduleRows().at(0));
            QVERIFY(editor);
            // The dialog has to be active before the focus set next can show.
            QVERIFY(QTest::qWaitForWindowActive(editor));
            editor->recordingSection()->lengthBox()->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QStringList inEditor = UiTestHarness::clippedTexts(editor);
            QVERIFY2(inEditor.isEmpty(), qPrintable(inEditor.join(QLatin1Char('|'))));
            save(*editor, QStringLiteral("alarms-schedule-editor-%1").arg(language));
            // Closes without saving, and leaves no visible editor for the next openEditor() to
            // find by mistake.
            editor->reject();

            // Schedules alone.
            runCoroutine(setAlarms(c(), Json::array()));
            QTRY_VERIFY(page()->rows().isEmpty());
            page()->addButton()->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            save(harness_->app(), QStringLiteral("alarms-schedules-only-%1").arg(language));

            // A new schedule from the player.
            runCoroutine(c().play(chosen.at(1), chosen));
            home().showPlayer();
            // This local hides the helper schedule() until the end of the block.
            QPushButton *schedule = home().playerSheet()->details()->scheduleButton();
            QTRY_VERIFY(schedule->isVisible());
            editor = openEditor(schedule);
            QVERIFY(editor);
            QVERIFY(QTest::qWaitForWindowActive(editor));
            QApplication::processEvents();
            const QStringList inNew = UiTestHarness::clippedTexts(editor);
            QVERIFY2(inNew.isEmpty(), qPrintable(inNew.join(QLatin1Char('|'))));
            save(*editor, QStringLiteral("alarms-new-schedule-editor-%1").arg(language));
            editor->reject();
        }
    }

private:
    // 0 when the document has no alarms key yet, just as for an empty list.
    std::size_t alarmsInDocumentCount() const {
        return c().documents().state().value("alarms", Json::array()).size();
    }
};

QTEST_MAIN(TestScheduleList)
#include "tst_schedule_list.moc"
