// The Alarms tab against the stand-in: the rows and their controls, each alarm type made in the
// editor and sent to the host over "lumetide/alarms", the workday calendar check before a
// workday alarm is saved, and the refusals.

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "embedding/method_channel.h"
#include "embedding/shared_names.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/coro_test.h"
#include "tests/support/json_to_string.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "tools/standin/server/standin_server.h"
#include "ui/alarms/alarm_editor_dialog.h"
#include "ui/alarms/alarm_row.h"
#include "ui/alarms/alarm_schedule_label.h"
#include "ui/alarms/alarm_switch.h"
#include "ui/alarms/alarms_page.h"
#include "ui/alarms/recording_schedule_section.h"
#include "ui/alarms/time_field.h"
#include "ui/alarms/time_picker_dialog.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/widgets/eliding_combo_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QtCore/qfloat16.h>

#include <memory>

using Json = nlohmann::ordered_json;
// Test data columns hold their values by meta-type. Declaring one for the JSON alias lets
// scheduleLabel_data() have an "alarm" column and lets QFETCH read it back as the same type.
Q_DECLARE_METATYPE(Json)

namespace {

// Longest wait, in milliseconds, for results that pass through the server or the host. The waits
// poll and end as soon as their condition holds, so a passing run does not spend this time.
constexpr int kWait = 15000;

// Searches the whole tree below `root`, not just direct children, and returns null when nothing
// matches. Hidden objects are passed over, so a dialog that has closed but still exists is not
// mistaken for an open one.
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
    // Replaces the whole "alarms" value and leaves the document's other keys as they are. This
    // goes round the editor, so tests can store entries the editor would not produce. The lambda
    // holds its own copy of the JSON, so it does not depend on the caller's argument living until
    // the mutation runs.
    return controller.documents().mutate(
        [alarms](AccountState &document) { document["alarms"] = alarms; });
}

} // namespace

// Drives the real page with mouse and key events and checks the result in up to three places: the
// rows on screen, the "alarms" array in the account document, and the schedule the host got. The
// server lives as long as the class, while each test function gets a harness of its own from
// init(). Tests stay apart because signIn() makes a new account each time.
class TestAlarmsPage : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the class, so accounts and injected faults outlast a single test.
    // That is why accounts are numbered and cleanup() clears the faults.
    StandinServer standin_{cheapHashingStandin()};
    std::unique_ptr<UiTestHarness> harness_;
    // Number of the last account made. It is raised before use, so the first account is number 1
    // and none is used twice in a run.
    int accounts_ = 0;
    /// Every schedule the host received, newest last.
    QList<Json> schedules_;

    // Goes through harness_, so this and the helpers built on it work just between init() and
    // cleanup().
    RadioController &c() const { return harness_->controller(); }
    RadioHomeState &home() const { return harness_->home(); }
    // Null when the tab holds no AlarmsPage. init() checks that once, and the tests then use the
    // pointer unchecked.
    AlarmsPage *page() const {
        return qobject_cast<AlarmsPage *>(home().page(RadioHomeState::AlarmsTab));
    }
    // An empty string stands for "no message on screen", which is how the tests check that an
    // action stayed silent.
    QString snackText() const {
        const QList<SnackBar *> bars = visibleSnackBars(home());
        return bars.isEmpty() ? QString() : bars.first()->text();
    }

    // Has to run before favorite() and setAlarms(), since both change the account's data. A failed
    // check marks the test as failed, but it returns from this helper and not from the calling
    // test.
    void signIn() {
        runCoroutine(c().login(QStringLiteral("alarm%1@example.com").arg(++accounts_),
                               QStringLiteral("secret-pass-1"), QStringLiteral("Listener"), true));
        QVERIFY(c().session().account().has_value());
    }

    // Makes the first `count` stations of the local catalogue favorites and returns them in that
    // order. The tests rely on stations.at(i) being entry i of the editor's station selector.
    QList<Station> favorite(int count) {
        runCoroutine(c().catalogue().local());
        // mid() makes a separate list and stops at the end of the catalogue, so the result holds
        // fewer than `count` stations if the catalogue is shorter.
        const QList<Station> stations = c().catalogue().stations().mid(0, count);
        for (const Station &station : stations) {
            // Each toggle finishes before the next begins, which fixes the order of the favorites.
            // Toggling also removes an existing favorite, so this helper counts on an account that
            // has none yet.
            runCoroutine(c().toggleFavorite(station));
        }
        return stations;
    }

    // The alarm with `id` in the newest schedule the host received; null until there is one.
    Json scheduled(const QString &id) const {
        if (schedules_.isEmpty()) {
            return Json();
        }
        // Looks at the newest schedule alone. An alarm that was sent earlier and then deleted
        // therefore comes back as null once the next schedule has arrived.
        for (const Json &alarm : schedules_.last()) {
            // An entry without an id gives null here, which equals no string, so it is skipped and
            // does not throw.
            if (alarm.value("id", Json()) == Json(id.toStdString())) {
                return alarm;
            }
        }
        return Json();
    }

    // Clicks `trigger`, the add button or a row, and runs the event loop until an editor is
    // visible under the page. It returns null after kWait, so callers check the pointer before
    // using it.
    AlarmEditorDialog *openEditor(QWidget *trigger) {
        QTest::mouseClick(trigger, Qt::LeftButton);
        AlarmEditorDialog *editor = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (editor = visibleChild<AlarmEditorDialog>(*page())) != nullptr; }, kWait);
        return editor;
    }

    // Returns a copy, and an empty array when the document has no "alarms" key. A size check thus
    // works on a new account too.
    Json alarmsInDocument() const { return c().documents().state().value("alarms", Json::array()); }

private slots:
    void initTestCase() {
        // Sends the standard storage paths to Qt's test locations, so a run does not touch the
        // user's own settings and files.
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        // init() reads the server's URL, so the server has to be running before the first test
        // starts.
        standin_.start();
    }

    void init() {
        schedules_.clear();
        harness_ = std::make_unique<UiTestHarness>(standin_.url());
        harness_->player().setLoadsCompleteAtOnce(true);
        // The handler goes in before the app is created, so a schedule sent during startup is
        // caught as well. The channel object itself is a temporary; the handler goes on receiving
        // calls after it is gone.
        MethodChannel(&harness_->hostMessenger(), sharednames::kAlarmsChannel)
            .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
                // The argument of "sync" is a string that contains JSON text, so it is parsed a
                // second time here. Calls with another method or argument type are not recorded.
                if (call.method == QLatin1String("sync") && call.arguments.is_string()) {
                    schedules_.append(Json::parse(call.arguments.get<std::string>()));
                }
                // Recorded or not, the call is answered with success, so the app sees a host that
                // accepts everything.
                co_return MethodResult::success(true);
            });
        harness_->createApp().resize(420, 760);
        harness_->app().show();
        // The tests send clicks and keys and read focus and visibility, which needs a window that
        // is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&harness_->app()));
        QVERIFY(harness_->waitUntilReady());
        home().setSelectedTab(RadioHomeState::AlarmsTab);
        QVERIFY(page() && page()->isVisible());
    }

    void cleanup() {
        // The server outlives the test. A fault left by a test that stopped early would otherwise
        // hit the next one.
        standin_.clearFaults();
        harness_.reset();
    }

    void cleanupTestCase() {
        // Takes back the language set in initTestCase(), so the override does not outlive the
        // class.
        l10n::setSystemPreferredLanguages(std::nullopt);
        standin_.stop();
    }

    // Without an account there are no favorites and so no station to choose. The add button stays
    // enabled all the same and answers the click with a message in place of the editor.
    void signedOutEndsAtTheFavoriteMessage() {
        QVERIFY(page()->emptyText()->isVisible());
        QCOMPARE(page()->emptyText()->text(),
                 QStringLiteral("Choose a station and schedule it for the week"));
        QCOMPARE(page()->addButton()->text(), QStringLiteral("Add alarm"));
        QVERIFY(page()->addButton()->isEnabled());
        QTest::mouseClick(page()->addButton(), Qt::LeftButton);
        QTRY_COMPARE(snackText(), QStringLiteral("Favorite a station before adding an alarm"));
        QVERIFY(!visibleChild<AlarmEditorDialog>(*page()));
    }

    void scheduleLabel_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Json>("alarm");
        QTest::addColumn<QString>("label");
        // Out of order and with a duplicate: the label must sort the days and name each once, so
        // 7, 1, 1 becomes "Monday, Sunday". There is no "type" key, and the entry still reads as
        // weekly.
        const Json weekly{{"id", "1"}, {"weekdays", {7, 1, 1}}};
        const Json cycle{{"id", "1"},
                         {"type", "cycle"},
                         {"cycleStart", "2026-03-05"},
                         {"workDays", 2},
                         {"restDays", 1}};
        QTest::newRow("weekly en") << "en" << weekly << "Monday, Sunday";
        QTest::newRow("weekly zh") << "zh" << weekly << "星期一、星期日";
        QTest::newRow("weekly nb") << "nb" << weekly << "mandag, søndag";
        // With neither a type nor weekdays the label is empty, not an error text.
        QTest::newRow("no weekday") << "en" << Json{{"id", "1"}} << "";
        QTest::newRow("workday en") << "en" << Json{{"type", "chinaWorkday"}} << "China workdays";
        QTest::newRow("workday zh") << "zh" << Json{{"type", "chinaWorkday"}} << "中国工作日";
        QTest::newRow("workday de")
            << "de" << Json{{"type", "chinaWorkday"}} << "Arbeitstage in China";
        QTest::newRow("cycle en") << "en" << cycle << "From 2026-03-05: 2 on, 1 off";
        QTest::newRow("cycle zh") << "zh" << cycle << "自 2026年3月5日 起，上 2 休 1";
        QTest::newRow("cycle de") << "de" << cycle << "Ab 2026-03-05: 2 Tage Dienst, 1 Tage frei";
        // A missing day count reads as 1, for work and rest days alike.
        QTest::newRow("cycle without days")
            << "en" << Json{{"type", "cycle"}, {"cycleStart", "2026-11-20"}}
            << "From 2026-11-20: 1 on, 1 off";
        // Stored counts are shown without being limited: 14 stays 14, and a stored 0 is not taken
        // for a missing value and turned into 1.
        QTest::newRow("cycle days as stored") << "en"
                                              << Json{{"type", "cycle"},
                                                      {"cycleStart", "2026-11-20"},
                                                      {"workDays", 14},
                                                      {"restDays", 0}}
                                              << "From 2026-11-20: 14 on, 0 off";
        // "soon" is not a date, so the label falls back to the first day of the month. The next
        // two rows leave the key out altogether and expect the same fallback.
        QTest::newRow("cycle start unreadable")
            << "en" << Json{{"type", "cycle"}, {"cycleStart", "soon"}}
            << "From the first day of the month: 1 on, 1 off";
        QTest::newRow("cycle start unreadable zh")
            << "zh" << Json{{"type", "cycle"}} << "自 当月 1 日 起，上 1 休 1";
        QTest::newRow("cycle start unreadable fr")
            << "fr" << Json{{"type", "cycle"}}
            << "À partir du le premier jour du mois : 1 jours travaillés, 1 jours de repos";
    }

    void scheduleLabel() {
        QFETCH(QString, language);
        QFETCH(Json, alarm);
        QFETCH(QString, label);
        QWidget widget;
        // The label takes its language from the widget's locale. Each row can therefore test
        // another language while the app-wide preference stays en-US.
        widget.setLocale(QLocale(language));
        QCOMPARE(alarmScheduleLabel(alarm, &widget), label);
    }

    void rowsShowTheDocument() {
        signIn();
        const QList<Station> stations = favorite(2);
        // Alarm "a" has a known station and an unpadded time; alarm "b" names a station that does
        // not exist. Both must still get a row.
        runCoroutine(setAlarms(c(), Json::array({
                                        Json{{"id", "a"},
                                             {"stationId", stations.at(1).id().toStdString()},
                                             {"type", "weekly"},
                                             {"weekdays", {1, 5}},
                                             {"time", "7:5"},
                                             {"enabled", true}},
                                        Json{{"id", "b"},
                                             {"stationId", "no-such-station"},
                                             {"type", "chinaWorkday"},
                                             {"weekdays", Json::array()},
                                             {"time", "08:00"},
                                             {"enabled", false}},
                                    })));
        QTRY_COMPARE(page()->rows().size(), 2);
        QVERIFY(!page()->emptyText()->isVisible());
        AlarmRow *first = page()->rows().at(0);
        AlarmRow *second = page()->rows().at(1);
        // The time appears as stored, "7:5" and not "07:05", followed by two spaces and the
        // station's name.
        QCOMPARE(first->title(), QStringLiteral("7:5  ") + stations.at(1).name());
        QCOMPARE(first->subtitle(), QStringLiteral("Monday, Friday"));
        QVERIFY(first->enabledSwitch()->isChecked());
        QCOMPARE(second->title(), QStringLiteral("08:00  Station unavailable"));
        QCOMPARE(second->subtitle(), QStringLiteral("China workdays"));
        QVERIFY(!second->enabledSwitch()->isChecked());
        QCOMPARE(first->deleteButton()->toolTip(), QStringLiteral("Delete alarm"));

        // Tab order: the add button, then each row's bin, the row itself and its switch.
        QCOMPARE(page()->addButton()->nextInFocusChain(), first->deleteButton());
        QCOMPARE(first->deleteButton()->nextInFocusChain(), static_cast<QWidget *>(first));
        QCOMPARE(first->nextInFocusChain(), first->enabledSwitch());
        // The chain runs from the last control of one row straight to the first of the next, with
        // no other widget between them.
        QCOMPARE(first->enabledSwitch()->nextInFocusChain(), second->deleteButton());
    }

    void switchAndDelete() {
        signIn();
        const QList<Station> stations = favorite(1);
        const std::string station = stations.at(0).id().toStdString();
        // Alarm "a" rings on all seven days, so it has coming ring times whatever day the test
        // runs on. Alarm "b" stays untouched and shows that changes hit the right entry.
        runCoroutine(setAlarms(c(), Json::array({
                                        Json{{"id", "a"},
                                             {"stationId", station},
                                             {"type", "weekly"},
                                             {"weekdays", {1, 2, 3, 4, 5, 6, 7}},
                                             {"time", "06:00"},
                                             {"enabled", true}},
                                        Json{{"id", "b"},
                                             {"stationId", station},
                                             {"type", "weekly"},
                                             {"weekdays", {6}},
                                             {"time", "09:00"},
                                             {"enabled", true}},
                                    })));
        QTRY_COMPARE(page()->rows().size(), 2);
        // The host gets the schedule some time after the document changes, so its arrival is
        // waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(!scheduled(QStringLiteral("a")).is_null(), kWait);
        QVERIFY(!scheduled(QStringLiteral("a"))["occurrences"].empty());

        // Off: still sent, with no ring times.
        QTest::mouseClick(page()->rows().at(0)->enabledSwitch(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(alarmsInDocument()[0]["enabled"], Json(false), kWait);
        // While the schedule has no such alarm, the lookup gives null, and "enabled" read from
        // that is null too. This differs from false, so the wait goes on.
        QTRY_COMPARE_WITH_TIMEOUT(scheduled(QStringLiteral("a"))["enabled"], Json(false), kWait);
        QCOMPARE(scheduled(QStringLiteral("a"))["occurrences"], Json::array());
        QVERIFY(!page()->rows().at(0)->enabledSwitch()->isChecked());
        // Space on the focused switch turns it back on.
        page()->rows().at(0)->enabledSwitch()->setFocus();
        QTest::keyClick(page()->rows().at(0)->enabledSwitch(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(alarmsInDocument()[0]["enabled"], Json(true), kWait);

        // The bin deletes at once, without a question.
        QTest::mouseClick(page()->rows().at(0)->deleteButton(), Qt::LeftButton);
        // Once "a" is gone, the other alarm moves up to index 0, which the id check below
        // confirms.
        QTRY_COMPARE_WITH_TIMEOUT(alarmsInDocument().size(), std::size_t(1), kWait);
        QTRY_COMPARE(page()->rows().size(), 1);
        QCOMPARE(alarmsInDocument()[0]["id"], Json("b"));
        // Null means that a newer schedule without this alarm has arrived: deleting has to reach
        // the host too.
        QTRY_VERIFY_WITH_TIMEOUT(scheduled(QStringLiteral("a")).is_null(), kWait);
        QVERIFY(snackText().isEmpty());
    }

    // Each string serves both as the key for typeButton() and as the "type" value expected in the
    // document and in the schedule.
    void createEachType_data() {
        QTest::addColumn<QString>("type");
        QTest::newRow("weekly") << "weekly";
        QTest::newRow("chinaWorkday") << "chinaWorkday";
        QTest::newRow("cycle") << "cycle";
    }

    // Made in the editor and sent to the host.
    void createEachType() {
        QFETCH(QString, type);
        signIn();
        // Three favorites keep the cases apart: index 2 is preselected because it is playing,
        // index 1 is chosen by hand, and index 0 would show that neither had worked.
        const QList<Station> stations = favorite(3);
        // Playing a favorite makes it the editor's first choice.
        runCoroutine(c().play(stations.at(2), stations));

        AlarmEditorDialog *editor = openEditor(page()->addButton());
        QVERIFY(editor);
        QCOMPARE(editor->stationSelector()->currentData().toString(), stations.at(2).id());
        // A new alarm starts at 07:30. The test later picks 06:45, so both hour and minute must
        // change.
        QCOMPARE(editor->values().hour, 7);
        QCOMPARE(editor->values().minute, 30);
        QTest::mouseClick(editor->typeButton(type), Qt::LeftButton);
        // Moves away from the preselected station, so the saved id has to come from the selector
        // and not from what is playing.
        editor->stationSelector()->setCurrentIndex(1);

        QTest::mouseClick(editor->timeButton(), Qt::LeftButton);
        TimePickerDialog *picker = nullptr;
        // The picker is looked for under the editor, not under the page, because it is opened as
        // the editor's child.
        QTRY_VERIFY((picker = visibleChild<TimePickerDialog>(*editor)) != nullptr);
        picker->editor()->setTime(QTime(6, 45));
        QTest::keyClick(picker->editor(), Qt::Key_Return);
        // The editor takes over the time after the picker has been accepted, so the test waits for
        // it before going on.
        QTRY_COMPARE(editor->values().hour, 6);

        // Collects just the keys whose values depend on the type; the shared ones are checked
        // directly further down.
        Json expected = Json::object();
        if (type == QLatin1String("weekly")) {
            // Clicks toggle a day. A new alarm starts with Monday to Friday, so turning 1 off and
            // 6 on makes {1,2,3,4,5} into {2,3,4,5,6}.
            QTest::mouseClick(editor->weekdayChip(1), Qt::LeftButton);
            QTest::mouseClick(editor->weekdayChip(6), Qt::LeftButton);
            expected["weekdays"] = {2, 3, 4, 5, 6};
        } else if (type == QLatin1String("cycle")) {
            // Entries in these three selectors count from 1 while indexes count from 0: index 14
            // is the 15th, index 2 means 3 work days, and index 1 means 2 rest days.
            editor->findChild<QComboBox *>(QStringLiteral("special-start-day"))
                ->setCurrentIndex(14);
            editor->findChild<QComboBox *>(QStringLiteral("special-work-days"))->setCurrentIndex(2);
            editor->findChild<QComboBox *>(QStringLiteral("special-rest-days"))->setCurrentIndex(1);
            // The selector offers a day of the month, and the stored start is a full date in the
            // current month. The 15th exists in every month, so the date is valid whenever the
            // test runs.
            const QDate today = QDate::currentDate();
            expected["weekdays"] = Json::array();
            expected["cycleStart"] =
                QDate(today.year(), today.month(), 15).toString(Qt::ISODate).toStdString();
            expected["workDays"] = 3;
            expected["restDays"] = 2;
        } else {
            // For a workday alarm the weekdays are stored as an empty array; the key is not left
            // out.
            expected["weekdays"] = Json::array();
        }
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(alarmsInDocument().size(), std::size_t(1), kWait);

        const Json alarm = alarmsInDocument()[0];
        QVERIFY(alarm["id"].is_string());
        // The id is generated, so just its form can be checked: a string of 16 or more characters.
        QVERIFY(alarm["id"].get<std::string>().size() >= 16);
        QCOMPARE(alarm["stationId"], Json(stations.at(1).id().toStdString()));
        QCOMPARE(alarm["type"], Json(type.toStdString()));
        QCOMPARE(alarm["time"], Json("06:45"));
        QCOMPARE(alarm["enabled"], Json(true));
        for (const auto &[key, value] : expected.items()) {
            QCOMPARE(alarm[key], value);
        }
        // "cycleStart" must be present for a cycle alarm and absent for the other two types.
        QCOMPARE(alarm.contains("cycleStart"), type == QLatin1String("cycle"));

        const QString id = QString::fromStdString(alarm["id"].get<std::string>());
        QTRY_VERIFY_WITH_TIMEOUT(!scheduled(id).is_null(), kWait);
        const Json sent = scheduled(id);
        QCOMPARE(sent["type"], Json(type.toStdString()));
        QCOMPARE(sent["stationId"], Json(stations.at(1).id().toStdString()));
        // The schedule also carries the station's name, next to the id that the document stores.
        QCOMPARE(sent["name"], Json(stations.at(1).name().toStdString()));
        QVERIFY(sent["occurrences"].is_array() && !sent["occurrences"].empty());
        // Each ring time is at 06:45 local time.
        const QDateTime first =
            QDateTime::fromMSecsSinceEpoch(sent["occurrences"][0].get<qint64>());
        // The milliseconds are turned into local time. Comparing with QTime(6, 45) also demands
        // zero seconds and milliseconds.
        QCOMPARE(first.time(), QTime(6, 45));

        QTRY_COMPARE(page()->rows().size(), 1);
        QCOMPARE(page()->rows().at(0)->title(), QStringLiteral("06:45  ") + stations.at(1).name());
    }

    // "Record instead of ringing" keeps a recording schedule on this device and no alarm.
    void recordInsteadOfRinging() {
        signIn();
        const QList<Station> stations = favorite(2);
        AlarmEditorDialog *editor = openEditor(page()->addButton());
        QVERIFY(editor);
        RecordingScheduleSection *section = editor->recordingSection();
        QVERIFY(section);
        QTest::mouseClick(editor->weekdayChip(7), Qt::LeftButton);
        section->recordBox()->setChecked(true);
        // The length is picked by the item's data, the number of minutes, so the test does not
        // depend on the item's wording or position.
        section->lengthBox()->setCurrentIndex(section->lengthBox()->findData(90));
        section->silentBox()->setChecked(true);
        editor->stationSelector()->setCurrentIndex(1);
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);

        // Recording schedules are kept apart from the account document, which is why the result is
        // awaited here and the document's alarms are checked to be empty at the end.
        QTRY_COMPARE_WITH_TIMEOUT(c().recordingSchedules().schedules().size(), 1, kWait);
        const RecordingSchedule &schedule = c().recordingSchedules().schedules().first();
        QCOMPARE(schedule.station.id(), stations.at(1).id());
        QCOMPARE(schedule.minutes, 90);
        QVERIFY(schedule.silent);
        // The rule uses the same keys as an alarm. The time is the editor's untouched default,
        // 07:30.
        QCOMPARE(schedule.rule["type"], Json("weekly"));
        QCOMPARE(schedule.rule["time"], Json("07:30"));
        QVERIFY(alarmsInDocument().empty());
    }

    // Editing an alarm keeps it an alarm: the editor offers no recording then.
    void editingOffersNoRecording() {
        signIn();
        favorite(1);
        AlarmEditorDialog *editor = openEditor(page()->addButton());
        QVERIFY(editor);
        // Accepting the editor unchanged already makes a valid alarm; the test just needs some
        // alarm to edit.
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page()->rows().size(), 1, kWait);
        editor = openEditor(page()->rows().at(0));
        QVERIFY(editor);
        // A null section, not a hidden one, is how the editor shows that it offers no recording.
        QCOMPARE(editor->recordingSection(), nullptr);
        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    }

    void workdayCalendarUnavailable_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("snack");
        // The server's own message must reach the user word for word. In the row below, the empty
        // string means that any message will do.
        QTest::newRow("service error") << "status"
                                       << "Calendar unavailable";
        QTest::newRow("connection dropped") << "drop"
                                            << "";
    }

    // The calendar is loaded before a workday alarm is saved; without it nothing is saved.
    void workdayCalendarUnavailable() {
        QFETCH(QString, fault);
        QFETCH(QString, snack);
        signIn();
        favorite(1);
        // The path limits the fault to the calendar request, so the other requests keep working
        // while it is active.
        Json rule{{"kind", fault.toStdString()}, {"path", "/api/v1/calendar/china-workdays"}};
        if (fault == QLatin1String("status")) {
            rule["status"] = 503;
            rule["message"] = "Calendar unavailable";
            rule["code"] = "calendar_down";
        }
        standin_.injectFault(rule);
        AlarmEditorDialog *editor = openEditor(page()->addButton());
        QVERIFY(editor);
        QTest::mouseClick(editor->typeButton(QStringLiteral("chinaWorkday")), Qt::LeftButton);
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);
        // Waiting for the message first gives the checks below their meaning: before the failed
        // save has ended, the document would be empty anyway.
        if (snack.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!snackText().isEmpty(), kWait);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(snackText(), snack, kWait);
        }
        QCOMPARE(alarmsInDocument().size(), std::size_t(0));
        QCOMPARE(page()->rows().size(), 0);

        // Once the calendar is back, the same save goes through.
        standin_.clearFaults();
        // The first attempt is not reused: the add button is clicked again and the type is chosen
        // anew.
        editor = openEditor(page()->addButton());
        QVERIFY(editor);
        QTest::mouseClick(editor->typeButton(QStringLiteral("chinaWorkday")), Qt::LeftButton);
        // Saves by keyboard this time: Return on the type button accepts the editor, as a click on
        // the accept button did above.
        QTest::keyClick(editor->typeButton(QStringLiteral("chinaWorkday")), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(alarmsInDocument().size(), std::size_t(1), kWait);
        QCOMPARE(alarmsInDocument()[0]["type"], Json("chinaWorkday"));
    }

    void editKeepsUnknownKeysAndMovesAGoneStation() {
        signIn();
        const QList<Station> stations = favorite(2);
        // The entry has a key the editor does not know, "label", and a station that does not
        // exist. It is also switched off, so a save that turned it on would show.
        runCoroutine(setAlarms(c(), Json::array({Json{{"id", "x"},
                                                      {"label", "早安"},
                                                      {"stationId", "no-such-station"},
                                                      {"type", "weekly"},
                                                      {"weekdays", {3}},
                                                      {"time", "05:10"},
                                                      {"enabled", false}}})));
        QTRY_COMPARE(page()->rows().size(), 1);
        AlarmEditorDialog *editor = openEditor(page()->rows().at(0));
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit alarm"));
        // The missing station gets no entry of its own. The selector holds the two favorites and
        // falls back to the first.
        QCOMPARE(editor->stationSelector()->count(), 2);
        QCOMPARE(editor->stationSelector()->currentData().toString(), stations.at(0).id());
        QCOMPARE(editor->values().weekdays, (std::set<int>{3}));
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);
        // The station is the one value this save changes, so it tells when the write has arrived.
        // The checks below then show that the rest was kept.
        QTRY_COMPARE_WITH_TIMEOUT(alarmsInDocument()[0]["stationId"],
                                  Json(stations.at(0).id().toStdString()), kWait);
        const Json alarm = alarmsInDocument()[0];
        QCOMPARE(alarm["label"], Json("早安"));
        QCOMPARE(alarm["enabled"], Json(false));
        QCOMPARE(alarm["id"], Json("x"));
        QCOMPARE(alarm["time"], Json("05:10"));
    }

    void stationNoLongerAFavoriteStaysSelectable() {
        signIn();
        const QList<Station> stations = favorite(3);
        runCoroutine(
            setAlarms(c(), Json::array({Json{{"id", "x"},
                                             {"stationId", stations.at(1).id().toStdString()},
                                             {"weekdays", {1}},
                                             {"time", "05:10"},
                                             {"enabled", true}}})));
        // A second toggle takes the station out of the favorites again. The alarm still refers to
        // it.
        runCoroutine(c().toggleFavorite(stations.at(1)));
        QTRY_COMPARE(page()->rows().size(), 1);
        AlarmEditorDialog *editor = openEditor(page()->rows().at(0));
        QVERIFY(editor);
        ElidingComboBox *selector = editor->stationSelector();
        // Two favorites are left, and the alarm's own station is added after them, which makes
        // three entries with index 2 selected. Opening the editor thus does not change the station
        // unnoticed.
        QCOMPARE(selector->count(), 3);
        QCOMPARE(selector->itemData(2).toString(), stations.at(1).id());
        QCOMPARE(selector->currentIndex(), 2);
        editor->reject();
    }

    void editedAlarmDeletedMeanwhile() {
        signIn();
        const QList<Station> stations = favorite(1);
        runCoroutine(
            setAlarms(c(), Json::array({Json{{"id", "x"},
                                             {"stationId", stations.at(0).id().toStdString()},
                                             {"weekdays", {1}},
                                             {"time", "05:10"},
                                             {"enabled", true}}})));
        QTRY_COMPARE(page()->rows().size(), 1);
        // Enter on the focused row opens its editor.
        page()->rows().at(0)->setFocus();
        QTest::keyClick(page()->rows().at(0), Qt::Key_Return);
        AlarmEditorDialog *editor = nullptr;
        QTRY_VERIFY((editor = visibleChild<AlarmEditorDialog>(*page())) != nullptr);
        // Empties the list while the editor is open, as a deletion elsewhere would.
        runCoroutine(setAlarms(c(), Json::array()));
        QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);
        // Saving an edit must find the alarm still in the document. If it is gone, the user gets
        // this message and the alarm is not added again.
        QTRY_COMPARE_WITH_TIMEOUT(
            snackText(), QStringLiteral("The alarm was deleted. Refresh the list."), kWait);
        QCOMPARE(alarmsInDocument().size(), std::size_t(0));
    }

    void cancelWritesNothing() {
        signIn();
        favorite(1);
        AlarmEditorDialog *editor = openEditor(page()->addButton());
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!editor->isVisible());
        // Lets work queued by the closing dialog run first, so that an unwanted write or message
        // would show up in the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(alarmsInDocument().size(), std::size_t(0));
        QVERIFY(snackText().isEmpty());
    }
};

// Supplies main() with a QApplication. The moc file is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestAlarmsPage)
#include "tst_alarms_page.moc"
