// The alarm editor on its own: its first values, the record it writes, and the dialog's controls
// and keys.

#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/model/station.h"
#include "tests/support/json_to_string.h"
#include "ui/alarms/alarm_edit.h"
#include "ui/alarms/alarm_editor_dialog.h"
#include "ui/alarms/recording_schedule_section.h"
#include "ui/alarms/time_field.h"
#include "ui/alarms/time_picker_dialog.h"
#include "ui/widgets/eliding_combo_box.h"
#include "ui/widgets/radio_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>
#include <QtCore/qfloat16.h>

#include <optional>

using Json = nlohmann::ordered_json;
using OptionalJson = std::optional<Json>;
using Weekdays = std::set<int>;
// Runs alarm editing at two levels: plain functions that turn a JSON alarm record into editor
// values and back, and a real dialog driven by simulated clicks and keys. Tests with many cases
// come as a pair, where the slot ending in _data fills a table and the slot of the same name runs
// once per row; the metatypes declared here let JSON, weekday sets and editor values travel
// through that table. The dialog tests share one parent window and an English default locale, both
// prepared in initTestCase. Dialogs are created by open() and delete themselves when closed, so
// tests hold them in a QPointer. A test that changes the default locale puts English back through
// a scope guard.
Q_DECLARE_METATYPE(OptionalJson)
Q_DECLARE_METATYPE(Weekdays)
Q_DECLARE_METATYPE(Json)

Q_DECLARE_METATYPE(AlarmEditorValues)

namespace {

// A fixed day in place of the clock, so the fallback cycle start is predictable: with 2026-02-10
// it is 2026-02-01.
const QDate kToday(2026, 2, 10);

// Goes through Station::fromJson with the keys of a stored station. Just the id and name vary, and
// the stream address ends in the id, so two stations never share one.
Station station(const QString &id, const QString &name) {
    return Station::fromJson({{"id", id.toStdString()},
                              {"name", name.toStdString()},
                              {"country_code", "DE"},
                              {"favicon", ""},
                              {"stream_url", "https://radio.example/" + id.toStdString()},
                              {"language", Json::array()},
                              {"tags", Json::array()}});
}

// The type is not set here, so the default of AlarmEditorValues applies, and the "new weekly" row
// depends on that default being "weekly". The work and rest days keep their defaults too.
AlarmEditorValues weekly(std::set<int> days, int hour = 7, int minute = 30) {
    AlarmEditorValues values;
    values.stationId = QStringLiteral("s1");
    values.hour = hour;
    values.minute = minute;
    values.weekdays = std::move(days);
    // A cycle start is filled in even for a weekly alarm. cycleControls relies on it: after the
    // switch to the cycle type it expects day 5 and month 2026-03.
    values.cycleYear = 2026;
    values.cycleMonth = 3;
    values.cycleDay = 5;
    return values;
}

// Works on its own copy and changes nothing but the type. Weekdays therefore stay in the values,
// which lets the "new workday" row show that {1, 2} is written as an empty list.
AlarmEditorValues withType(AlarmEditorValues values, const QString &type) {
    values.type = type;
    return values;
}

// Takes the array by value and moves it in, so a caller passing a named array keeps its own copy.
// The favorites list stays empty because the alarm functions tested on this document get the
// station id from the editor values or the record.
Json documentWith(Json alarms) {
    Json document = Json::object();
    document["favorites"] = Json::array();
    document["alarms"] = std::move(alarms);
    return document;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before them and
// cleanupTestCase after. The slots share window_ and choices_, so a test that changes either would
// affect the ones after it.
class TestAlarmEditor : public QObject {
    Q_OBJECT

private:
    // The ids match the favorites passed to initialAlarmValues, so a chosen id can be found in the
    // dialog's list. The dialog tests count three entries and look for the second name, which also
    // checks that non-Latin text arrives unchanged.
    QList<Station> choices_{station(QStringLiteral("s1"), QStringLiteral("Morgenfunk")),
                            station(QStringLiteral("s2"), QStringLiteral("晨曲电台")),
                            station(QStringLiteral("s3"), QStringLiteral("Nachtwelle"))};

    // An editor opened the way the Alarms tab opens it, shown and running.
    AlarmEditorDialog *open(AlarmEditorValues values, bool editing = false) {
        // The parent owns the dialog, so one left open by a failed check is still destroyed
        // together with window_.
        auto *dialog = new AlarmEditorDialog(editing, choices_, std::move(values), &window_);
        // Accepting or rejecting a dialog with this attribute also deletes it. A plain pointer
        // would dangle after that, while a QPointer turns null.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, unlike exec(), so the test can go on sending events to the
        // dialog.
        dialog->open();
        // The QVERIFY macros return without a value and cannot be used in a function that returns
        // a pointer. A timeout is passed on as null, and the caller's QVERIFY(dialog) reports it.
        if (!QTest::qWaitForWindowExposed(dialog)) {
            return nullptr;
        }
        return dialog;
    }

    // A widget needs a running QApplication. QTEST_MAIN creates the application before the test
    // object, so a widget member is possible here.
    QWidget window_;

private slots:
    // A failed check in this slot makes Qt Test skip the test slots, so they never run without the
    // window and the language they expect.
    void initTestCase() {
        // Fixes the language the texts are chosen from, so titles such as "New station alarm" do
        // not depend on the machine's settings.
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        radioTheme().applyTo(*qApp);
        // Dialogs are windows and take the default locale, which the app shell sets.
        QLocale::setDefault(QLocale(QStringLiteral("en")));
        // The window was built with the test object, before the default locale changed, and a
        // widget does not follow later changes of the default. It needs the locale set directly.
        window_.setLocale(QLocale(QStringLiteral("en")));
        window_.resize(420, 760);
        window_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
    }

    // The language override lives outside this object, so it is taken back with an empty optional.
    void cleanupTestCase() { l10n::setSystemPreferredLanguages(std::nullopt); }

    // An empty OptionalJson means a new alarm, and an empty "playing" text means that nothing
    // plays. Each row must stream its values in the order and with the types of the columns,
    // because Qt Test checks them as they are added.
    void initialValues_data() {
        QTest::addColumn<OptionalJson>("existing");
        QTest::addColumn<QString>("playing");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("time");
        QTest::addColumn<Weekdays>("weekdays");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("workDays");
        QTest::addColumn<int>("restDays");
        QTest::addColumn<QDate>("cycleStart");

        const QDate firstOfMonth(2026, 2, 1);
        // The playing station is among the favorites, so it is chosen over the first one. A new
        // alarm starts on Monday to Friday, numbered 1 to 5.
        QTest::newRow("new, playing a favorite")
            << OptionalJson() << "s2"
            << "s2"
            << "07:30" << Weekdays{1, 2, 3, 4, 5} << "weekly" << 1 << 1 << firstOfMonth;
        // s9 is not a favorite, so the choice falls to the first favorite, s1.
        QTest::newRow("new, playing another station")
            << OptionalJson() << "s9"
            << "s1"
            << "07:30" << Weekdays{1, 2, 3, 4, 5} << "weekly" << 1 << 1 << firstOfMonth;
        QTest::newRow("new, nothing playing")
            << OptionalJson() << ""
            << "s1"
            << "07:30" << Weekdays{1, 2, 3, 4, 5} << "weekly" << 1 << 1 << firstOfMonth;
        // The alarm's own station wins over the playing one. The unpadded "9:5" is read as 09:05,
        // and a record without a type opens as weekly.
        QTest::newRow("edited weekly")
            << OptionalJson(Json{{"id", "1"},
                                 {"stationId", "s3"},
                                 {"weekdays", {6, 7}},
                                 {"time", "9:5"},
                                 {"enabled", false}})
            << "s2"
            << "s3"
            << "09:05" << Weekdays{6, 7} << "weekly" << 1 << 1 << firstOfMonth;
        // The stored station is no longer a favorite, so the same choice as for a new alarm
        // applies. Missing weekdays stay empty: the Monday to Friday preset belongs to new alarms.
        QTest::newRow("edited, station gone: the playing favorite")
            << OptionalJson(Json{{"id", "1"}, {"stationId", "gone"}, {"time", "06:00"}}) << "s2"
            << "s2"
            << "06:00" << Weekdays{} << "weekly" << 1 << 1 << firstOfMonth;
        // Hour 25 does not exist, so the whole time is dropped for the default and not cut down to
        // 23:00.
        QTest::newRow("unreadable time opens at 07:30")
            << OptionalJson(Json{{"id", "1"}, {"stationId", "s1"}, {"time", "25:00"}}) << ""
            << "s1"
            << "07:30" << Weekdays{} << "weekly" << 1 << 1 << firstOfMonth;
        // The unknown type does not cost the record its weekdays: day 2 is kept. The missing
        // station and time take their defaults, s1 and 07:30.
        QTest::newRow("unknown type opens weekly")
            << OptionalJson(Json{{"id", "1"}, {"type", "lunar"}, {"weekdays", {2}}}) << ""
            << "s1"
            << "07:30" << Weekdays{2} << "weekly" << 1 << 1 << firstOfMonth;
        QTest::newRow("workday") << OptionalJson(Json{{"id", "1"},
                                                      {"type", "chinaWorkday"},
                                                      {"weekdays", Json::array()}})
                                 << ""
                                 << "s1"
                                 << "07:30" << Weekdays{} << "chinaWorkday" << 1 << 1
                                 << firstOfMonth;
        QTest::newRow("cycle") << OptionalJson(Json{{"id", "1"},
                                                    {"type", "cycle"},
                                                    {"cycleStart", "2025-11-20"},
                                                    {"workDays", 3},
                                                    {"restDays", 2}})
                               << ""
                               << "s1"
                               << "07:30" << Weekdays{} << "cycle" << 3 << 2 << QDate(2025, 11, 20);
        // Both day counts are held between 1 and 10: 0 work days become 1 and 15 rest days become
        // 10. The dialog's list of work days has ten entries to match.
        QTest::newRow("cycle days clamped into range")
            << OptionalJson(Json{{"id", "1"},
                                 {"type", "cycle"},
                                 {"cycleStart", "2026-03-05"},
                                 {"workDays", 0},
                                 {"restDays", 15}})
            << ""
            << "s1"
            << "07:30" << Weekdays{} << "cycle" << 1 << 10 << QDate(2026, 3, 5);
        // With no readable date the start comes from the day passed in, here 2026-02-01. The
        // missing day counts become 1 and 1.
        QTest::newRow("cycle start unreadable: the 1st of this month")
            << OptionalJson(Json{{"id", "1"}, {"type", "cycle"}, {"cycleStart", "someday"}}) << ""
            << "s1"
            << "07:30" << Weekdays{} << "cycle" << 1 << 1 << firstOfMonth;
        // The date is taken as written, not converted to local time. On a machine two hours ahead
        // of UTC this moment is already 1 May, yet 30 April is expected.
        QTest::newRow("cycle start as a date-time in UTC")
            << OptionalJson(
                   Json{{"id", "1"}, {"type", "cycle"}, {"cycleStart", "2026-04-30T23:30:00Z"}})
            << ""
            << "s1"
            << "07:30" << Weekdays{} << "cycle" << 1 << 1 << QDate(2026, 4, 30);
    }

    void initialValues() {
        QFETCH(OptionalJson, existing);
        QFETCH(QString, playing);
        QFETCH(QString, station);
        QFETCH(QString, time);
        QFETCH(Weekdays, weekdays);
        QFETCH(QString, type);
        QFETCH(int, workDays);
        QFETCH(int, restDays);
        QFETCH(QDate, cycleStart);
        // The table's empty text becomes an empty optional here. The order of the favorites
        // matters, since the first one is the last resort.
        const AlarmEditorValues values = initialAlarmValues(
            existing, {"s1", "s2", "s3"},
            playing.isEmpty() ? std::nullopt : std::optional<QString>(playing), kToday);
        QCOMPARE(values.stationId, station);
        QCOMPARE(QTime(values.hour, values.minute).toString(QStringLiteral("HH:mm")), time);
        QCOMPARE(values.weekdays, weekdays);
        QCOMPARE(values.type, type);
        QCOMPARE(values.workDays, workDays);
        QCOMPARE(values.restDays, restDays);
        // The three parts are joined into a QDate, so a combination that is no real day, such as
        // 31 February, would also fail against the valid expected date.
        QCOMPARE(QDate(values.cycleYear, values.cycleMonth, values.cycleDay), cycleStart);
    }

    // "written" is the complete record, key order included, because the JSON type keeps insertion
    // order and the test compares the dumped text.
    void writtenRecord_data() {
        QTest::addColumn<OptionalJson>("existing");
        QTest::addColumn<AlarmEditorValues>("values");
        QTest::addColumn<Json>("written");

        // The days are given as 5, 1, 3 but written as 1, 3, 5, since a std::set is sorted. Hour 6
        // and minute 5 are padded to "06:05", and a new alarm starts enabled.
        QTest::newRow("new weekly")
            << OptionalJson() << weekly({5, 1, 3}, 6, 5)
            << Json{{"id", "1700000000000000"}, {"stationId", "s1"}, {"type", "weekly"},
                    {"weekdays", {1, 3, 5}},    {"time", "06:05"},   {"enabled", true}};
        // The values still hold weekdays 1 and 2, but a workday alarm writes an empty list. The
        // key itself stays.
        QTest::newRow("new workday")
            << OptionalJson() << withType(weekly({1, 2}), QStringLiteral("chinaWorkday"))
            << Json{{"id", "1700000000000000"},  {"stationId", "s1"}, {"type", "chinaWorkday"},
                    {"weekdays", Json::array()}, {"time", "07:30"},   {"enabled", true}};
        AlarmEditorValues cycle = withType(weekly({}), QStringLiteral("cycle"));
        cycle.workDays = 3;
        cycle.restDays = 2;
        // The three cycle keys are expected at the end, after "enabled". The start date is the one
        // weekly() filled in.
        QTest::newRow("new cycle")
            << OptionalJson() << cycle
            << Json{{"id", "1700000000000000"},   {"stationId", "s1"}, {"type", "cycle"},
                    {"weekdays", Json::array()},  {"time", "07:30"},   {"enabled", true},
                    {"cycleStart", "2026-03-05"}, {"workDays", 3},     {"restDays", 2}};
        // Unknown keys and a disabled state survive; the cycle keys go when it becomes weekly.
        QTest::newRow("cycle saved as weekly")
            << OptionalJson(Json{{"id", "42"},
                                 {"label", "早安"},
                                 {"stationId", "s2"},
                                 {"type", "cycle"},
                                 {"weekdays", Json::array()},
                                 {"time", "7:5"},
                                 {"enabled", false},
                                 {"cycleStart", "2026-01-01"},
                                 {"workDays", 2},
                                 {"restDays", 1}})
            << weekly({7})
            << Json{{"id", "42"},      {"label", "早安"}, {"stationId", "s1"}, {"type", "weekly"},
                    {"weekdays", {7}}, {"time", "07:30"}, {"enabled", false}};
        // The id stays the number 7 and does not become the text "7". Keys already present keep
        // their places and the missing ones follow, with "enabled" added as true.
        QTest::newRow("numeric id kept")
            << OptionalJson(Json{{"id", 7}, {"stationId", "s1"}, {"time", "08:00"}}) << weekly({1})
            << Json{{"id", 7},          {"stationId", "s1"}, {"time", "07:30"},
                    {"type", "weekly"}, {"weekdays", {1}},   {"enabled", true}};
    }

    // When editing, the list is other, existing, other, and the record must be replaced in place
    // at index 1. For a new alarm it is other, other, and the record must be added at index 2.
    // Either way three records remain.
    void writtenRecord() {
        QFETCH(OptionalJson, existing);
        QFETCH(AlarmEditorValues, values);
        QFETCH(Json, written);
        const Json other{{"id", "other"}, {"stationId", "s3"}, {"time", "05:00"}};
        Json alarms = Json::array({other});
        if (existing) {
            alarms.push_back(*existing);
        }
        // A record after the edited one shows the difference between replacing in place and
        // removing then adding at the end. Without it both would give the same list.
        alarms.push_back(other);
        AccountState document = documentWith(alarms);
        // The long number is the id for a new alarm; an edited one keeps its own, as the "42" row
        // shows. The last argument is the text of the error raised when the edited alarm is
        // missing.
        applyAlarmEdit(document, values, existing, QStringLiteral("1700000000000000"),
                       QStringLiteral("gone"));
        const Json &result = document["alarms"];
        if (existing) {
            QCOMPARE(result.size(), std::size_t(3));
            // Comparing the text makes key order count, as well as whether an id is a number or a
            // string.
            QCOMPARE(result[1].dump(), written.dump());
        } else {
            QCOMPARE(result.size(), std::size_t(3));
            QCOMPARE(result[2].dump(), written.dump());
        }
        QCOMPARE(result[0].dump(), other.dump());
    }

    // The document holds alarm 2 while the editor was opened on alarm 1. Saving must fail with the
    // caller's text, not bring the alarm back.
    void editedAlarmDeletedMeanwhile() {
        AccountState document = documentWith(Json::array({Json{{"id", "2"}}}));
        const AccountState before = document;
        const Json existing{{"id", "1"}, {"stationId", "s1"}, {"time", "07:00"}};
        // Records that the exception came. Without it, a call that throws nothing would skip the
        // catch block and its check unnoticed.
        bool refused = false;
        try {
            applyAlarmEdit(document, weekly({1}), existing, QStringLiteral("9"),
                           QStringLiteral("The alarm was deleted. Refresh the list."));
        } catch (const StateError &error) {
            refused = true;
            QCOMPARE(error.text(), QStringLiteral("The alarm was deleted. Refresh the list."));
        }
        QVERIFY(refused);
        // Shows that nothing was written before the error, and that the edit was not added as a
        // new alarm under id "9".
        QCOMPARE(document, before);
    }

    void switchAndDelete() {
        // Two alarms share id "1" on purpose, to pin down how duplicates are handled: switching
        // and removing treat them differently.
        AccountState document = documentWith(
            Json::array({Json{{"id", "1"}, {"enabled", true}}, Json{{"id", "2"}, {"enabled", true}},
                         Json{{"id", "1"}, {"enabled", true}}}));
        // Switching stops at the first match, so index 0 turns off while its duplicate at index 2
        // stays on.
        setAlarmEnabled(document, "1", false, QStringLiteral("gone"));
        QCOMPARE(document["alarms"][0]["enabled"], Json(false));
        QCOMPARE(document["alarms"][2]["enabled"], Json(true));
        // An unknown id is an error when switching, whereas removing an unknown id is accepted.
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 setAlarmEnabled(document, "3", true, QStringLiteral("gone")));
        // Removing takes out both alarms with id "1", the first and the duplicate, and leaves
        // alarm 2 alone.
        removeAlarm(document, "1");
        QCOMPARE(document["alarms"].dump(),
                 Json::array({Json{{"id", "2"}, {"enabled", true}}}).dump());
        // Already gone: nothing to do, and no failure.
        removeAlarm(document, "1");
        QCOMPARE(document["alarms"].size(), std::size_t(1));
    }

    // Labels run from Monday to Sunday, the order of day numbers 1 to 7. They are not unique
    // within a language (English has T and S twice), so a day must be identified by number and not
    // by label.
    void weekdayLabels_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("labels");
        QTest::newRow("zh") << "zh"
                            << "一 二 三 四 五 六 日";
        QTest::newRow("en") << "en"
                            << "M T W T F S S";
        QTest::newRow("de") << "de"
                            << "Mo Di Mi Do Fr Sa So";
        QTest::newRow("fr") << "fr"
                            << "Lu Ma Me Je Ve Sa Di";
        QTest::newRow("es") << "es"
                            << "Lu Ma Mi Ju Vi Sá Do";
        QTest::newRow("pt") << "pt"
                            << "Se Te Qa Qi Sx Sá Do";
        QTest::newRow("nl") << "nl"
                            << "Ma Di Wo Do Vr Za Zo";
        QTest::newRow("sv") << "sv"
                            << "Må Ti On To Fr Lö Sö";
        QTest::newRow("nb") << "nb"
                            << "Ma Ti On To Fr Lø Sø";
        QTest::newRow("no reads as nb") << "no"
                                        << "Ma Ti On To Fr Lø Sø";
        QTest::newRow("da") << "da"
                            << "Ma Ti On To Fr Lø Sø";
        // Japanese has no labels of its own here and gets the English ones.
        QTest::newRow("other: English") << "ja"
                                        << "M T W T F S S";
    }

    void weekdayLabels() {
        QFETCH(QString, code);
        QFETCH(QString, labels);
        // Joining the labels lets one comparison cover their number, order and spelling.
        QCOMPARE(AlarmEditorDialog::weekdayLabels(code).join(u' '), labels);
    }

    void newAlarmOpensWeeklyOnTheTypeButton() {
        QPointer<AlarmEditorDialog> dialog = open(initialAlarmValues(
            std::nullopt, {"s1", "s2", "s3"}, std::optional<QString>("s2"), kToday));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("New station alarm"));
        QCOMPARE(dialog->width(), AlarmEditorDialog::kWidth);
        QVERIFY(dialog->typeButton(QStringLiteral("weekly"))->isChecked());
        // Focus can arrive some time after the window is exposed, so the check is repeated until
        // it holds. The cast gives both sides the same type, which QCOMPARE needs.
        QTRY_COMPARE(QApplication::focusWidget(),
                     static_cast<QWidget *>(dialog->typeButton(QStringLiteral("weekly"))));
        QCOMPARE(dialog->stationSelector()->currentText(), QStringLiteral("晨曲电台"));
        QCOMPARE(dialog->stationSelector()->count(), 3);
        // QLocale builds the expected text as well, so the check does not depend on the exact
        // spacing or AM/PM wording of the locale data.
        QCOMPARE(dialog->timeButton()->text(),
                 QLocale(QStringLiteral("en")).toString(QTime(7, 30), QLocale::ShortFormat));
        for (int day = 1; day <= 7; ++day) {
            QCOMPARE(dialog->weekdayChip(day)->isChecked(), day <= 5);
            QVERIFY(dialog->weekdayChip(day)->isVisible());
        }
        // The cycle controls exist from the start and are merely hidden for the other types, so
        // findChild returns one here.
        QVERIFY(!dialog->findChild<QComboBox *>(QStringLiteral("special-start-day"))->isVisible());
        QVERIFY(dialog->acceptButton()->isEnabled());

        // Tab walks the controls in reading order.
        QList<QWidget *> expected{dialog->typeButton(QStringLiteral("chinaWorkday")),
                                  dialog->typeButton(QStringLiteral("cycle")),
                                  dialog->stationSelector(), dialog->timeButton()};
        for (int day = 1; day <= 7; ++day) {
            expected.append(dialog->weekdayChip(day));
        }
        // A new alarm can record instead; its choices show once that is ticked.
        RecordingScheduleSection *recording = dialog->recordingSection();
        QVERIFY(recording);
        // Tab passes over hidden and disabled widgets. Which boxes count is therefore read from
        // their state just before the walk.
        for (QWidget *box :
             QList<QWidget *>{recording->recordBox(), recording->lengthBox(),
                              recording->silentBox(), recording->onceBox(), recording->dateBox()}) {
            if (box->isVisible() && box->isEnabled()) {
                expected << box;
            }
        }
        expected << dialog->cancelButton() << dialog->acceptButton();
        // The weekly button already has focus, so the first Tab should land on the workday button.
        // Each key goes to the widget focused at that moment, so one wrong step fails right there.
        for (QWidget *next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The deletion after Esc is deferred to the event loop. QTRY_VERIFY runs the loop until
        // the QPointer is null.
        QTRY_VERIFY(!dialog);
    }

    void saveNeedsAWeekdayOnlyWhenWeekly() {
        QPointer<AlarmEditorDialog> dialog = open(weekly({2}));
        QVERIFY(dialog);
        // Day 2 is the one day set, so this click leaves a weekly alarm that would never ring.
        QTest::mouseClick(dialog->weekdayChip(2), Qt::LeftButton);
        QVERIFY(dialog->values().weekdays.empty());
        QVERIFY(!dialog->acceptButton()->isEnabled());
        // Enter does not save while Save is off.
        QTest::keyClick(dialog->stationSelector(), Qt::Key_Return);
        QVERIFY(dialog->isVisible());

        // The weekdays are still empty, but this type does not use them, so Save comes back on.
        QTest::mouseClick(dialog->typeButton(QStringLiteral("chinaWorkday")), Qt::LeftButton);
        QVERIFY(dialog->acceptButton()->isEnabled());
        QVERIFY(!dialog->weekdayChip(1)->isVisible());
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("alarm-workday-note"))->isVisible());
        QTest::mouseClick(dialog->typeButton(QStringLiteral("cycle")), Qt::LeftButton);
        QVERIFY(dialog->acceptButton()->isEnabled());
        QTest::mouseClick(dialog->typeButton(QStringLiteral("weekly")), Qt::LeftButton);
        // Save is judged again on each change of type: back on weekly, the empty weekdays count
        // once more.
        QVERIFY(!dialog->acceptButton()->isEnabled());
        QTest::mouseClick(dialog->weekdayChip(6), Qt::LeftButton);
        QVERIFY(dialog->acceptButton()->isEnabled());
        QCOMPARE(dialog->values().weekdays, Weekdays{6});

        bool accepted = false;
        connect(dialog, &QDialog::accepted, this, [&] { accepted = true; });
        QTest::keyClick(dialog->stationSelector(), Qt::Key_Return);
        // The accepted signal is sent while the key press is handled, so no waiting is needed.
        // Accepting also closes the dialog, which is why no reject() follows.
        QVERIFY(accepted);
    }

    // The other types' values stay while the editor is open.
    void cycleControls() {
        QPointer<AlarmEditorDialog> dialog = open(weekly({1}));
        QVERIFY(dialog);
        QTest::mouseClick(dialog->typeButton(QStringLiteral("cycle")), Qt::LeftButton);
        // The controls are found by object name, so renaming one in the dialog breaks this lookup.
        auto *start = dialog->findChild<QComboBox *>(QStringLiteral("special-start-day"));
        auto *on = dialog->findChild<QComboBox *>(QStringLiteral("special-work-days"));
        auto *off = dialog->findChild<QComboBox *>(QStringLiteral("special-rest-days"));
        // Checked before the first use, so a missing control gives a failed test and not a crash.
        QVERIFY(start && on && off);
        QVERIFY(start->isVisible() && on->isVisible() && off->isVisible());
        QCOMPARE(start->width(), AlarmEditorDialog::kStartDayWidth);
        // March, the month set by weekly(), has 31 days.
        QCOMPARE(start->count(), 31);
        QCOMPARE(start->currentText(), QStringLiteral("5"));
        QCOMPARE(on->count(), 10);
        QCOMPARE(on->width(), off->width());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("special-month"))->text(),
                 QStringLiteral("2026-03"));
        // The lists start at 1, so an index is one less than its value: index 19 is day 20, index
        // 3 is 4 work days and index 1 is 2 rest days.
        start->setCurrentIndex(19);
        on->setCurrentIndex(3);
        off->setCurrentIndex(1);
        QCOMPARE(dialog->values().cycleDay, 20);
        QCOMPARE(dialog->values().workDays, 4);
        QCOMPARE(dialog->values().restDays, 2);
        // Going back to weekly must lose neither side: the weekday from before the switch and the
        // cycle day just chosen are both still there.
        QTest::mouseClick(dialog->typeButton(QStringLiteral("weekly")), Qt::LeftButton);
        QCOMPARE(dialog->values().weekdays, Weekdays{1});
        QCOMPARE(dialog->values().cycleDay, 20);
        dialog->reject();
    }

    void timePicker() {
        QPointer<AlarmEditorDialog> dialog = open(weekly({1}));
        QVERIFY(dialog);
        QTest::mouseClick(dialog->timeButton(), Qt::LeftButton);
        TimePickerDialog *picker = nullptr;
        // The picker appears after the click, so the search is repeated on each try. The null test
        // comes first and keeps isVisible() from being called on a missing picker.
        QTRY_VERIFY((picker = dialog->findChild<TimePickerDialog *>()) != nullptr &&
                    picker->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->editor()));
        QCOMPARE(picker->time(), QTime(7, 30));
        // Esc changes nothing.
        picker->editor()->setTime(QTime(5, 0));
        QTest::keyClick(picker->editor(), Qt::Key_Escape);
        QTRY_VERIFY(!picker->isVisible());
        // Runs whatever is still queued after the picker closes, so a late write of 05:00 into the
        // dialog would show in the next check.
        QCoreApplication::processEvents();
        QCOMPARE(dialog->values().hour, 7);

        QTest::mouseClick(dialog->timeButton(), Qt::LeftButton);
        // Searched again, since the pointer from the first round need not be the picker shown now.
        QTRY_VERIFY((picker = dialog->findChild<TimePickerDialog *>()) != nullptr &&
                    picker->isVisible());
        picker->editor()->setTime(QTime(6, 45));
        QTest::keyClick(picker->editor(), Qt::Key_Return);
        QTRY_COMPARE(dialog->values().hour, 6);
        QCOMPARE(dialog->values().minute, 45);
        QCOMPARE(dialog->timeButton()->text(),
                 QLocale(QStringLiteral("en")).toString(QTime(6, 45), QLocale::ShortFormat));
        dialog->reject();
    }

    // What the picker reads as a time, on each clock.
    void parsedTimes_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected");
        // The text is decoded as UTF-8 because one row has Chinese characters; locale names are
        // plain ASCII.
        const auto row = [](const char *name, const char *locale, const char *text, QTime time) {
            QTest::newRow(name) << QString::fromLatin1(locale) << QString::fromUtf8(text) << time;
        };
        row("morning", "en_US", "6:05 AM", QTime(6, 5));
        row("lower case, no space", "en_US", "6:05pm", QTime(18, 5));
        row("dotted", "en_US", "11:45 p.m.", QTime(23, 45));
        // On a 12-hour clock 12 AM is hour 0 and 12 PM stays hour 12, so adding 12 for every PM
        // would be wrong.
        row("midnight", "en_US", "12:00 AM", QTime(0, 0));
        row("noon", "en_US", "12:10 PM", QTime(12, 10));
        row("24-hour in a 12-hour locale", "en_US", "18:05", QTime(18, 5));
        row("a lone hour", "en_US", "6 PM", QTime(18, 0));
        row("24-hour", "de_DE", "06:05", QTime(6, 5));
        row("points", "de_DE", "18.05", QTime(18, 5));
        row("run together", "de_DE", "0605", QTime(6, 5));
        // Without a separator the last two digits are the minutes, so "605" is 6 and 05.
        row("three digits", "de_DE", "605", QTime(6, 5));
        row("French hours", "fr_FR", "6 h 05", QTime(6, 5));
        row("Chinese", "zh_CN", "23:59", QTime(23, 59));
        // The marker comes before the digits here and means afternoon, so 6 becomes 18.
        row("Chinese afternoon", "zh_CN", "下午6:05", QTime(18, 5));
        row("hour past the day", "de_DE", "24:00", QTime());
        row("minute past the hour", "en_US", "6:60 AM", QTime());
        // With a marker the hour must be from 1 to 12, so 13 PM is refused although a bare "18:05"
        // is accepted in the same locale.
        row("thirteen PM", "en_US", "13:00 PM", QTime());
        row("zero AM", "en_US", "0:30 AM", QTime());
        row("words", "en_US", "six", QTime());
        row("empty", "en_US", "", QTime());
    }

    void parsedTimes() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        // parse() returns an optional. A refused text becomes an invalid QTime, which equals the
        // QTime() in the table.
        QCOMPARE(TimeField::parse(text, QLocale(locale)).value_or(QTime()), expected);
    }

    // "shown" is the picker's text for 07:30 before typing starts. The title follows the default
    // locale, which changes per row, while the preferred language from initTestCase stays English.
    void typedTime_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QTime>("expected");
        QTest::addColumn<QString>("title");
        QTest::newRow("en_US morning") << "en_US"
                                       << "7:30 AM"
                                       << "6:05 AM" << QTime(6, 5) << "Time";
        QTest::newRow("en_US evening") << "en_US"
                                       << "7:30 AM"
                                       << "11:45 PM" << QTime(23, 45) << "Time";
        QTest::newRow("de_DE") << "de_DE"
                               << "07:30"
                               << "06:05" << QTime(6, 5) << "Uhrzeit";
        QTest::newRow("de_DE evening") << "de_DE"
                                       << "07:30"
                                       << "18:45" << QTime(18, 45) << "Uhrzeit";
        QTest::newRow("zh_CN") << "zh_CN"
                               << "07:30"
                               << "06:05" << QTime(6, 5) << "时间";
        QTest::newRow("zh_CN evening") << "zh_CN"
                                       << "07:30"
                                       << "23:59" << QTime(23, 59) << "时间";
    }

    // A whole time typed over the picker's text after Ctrl+A used to keep the old hour
    // ("6:05 AM" gave 7:05): it takes effect in full. The picker shows the locale's clock and
    // is titled with what it picks; real keys, in each locale.
    void typedTime() {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QTime, expected);
        QFETCH(QString, title);
        const QLocale screen(locale);
        // Must come before open(), because widgets take the default locale when they are built.
        QLocale::setDefault(screen);
        // A failed QVERIFY or QCOMPARE returns from the test at once. The guard still restores
        // English then, so later tests are not run in this row's locale.
        const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QStringLiteral("en"))); });
        QPointer<AlarmEditorDialog> dialog = open(weekly({1}));
        QVERIFY(dialog);
        QTest::mouseClick(dialog->timeButton(), Qt::LeftButton);
        TimePickerDialog *picker = nullptr;
        QTRY_VERIFY((picker = dialog->findChild<TimePickerDialog *>()) != nullptr &&
                    picker->isVisible());
        // Keys sent to a window go on to its focused widget, so the picker must be active before
        // typing.
        QVERIFY(QTest::qWaitForWindowActive(picker));
        QCOMPARE(picker->windowTitle(), title);
        QCOMPARE(picker->editor()->accessibleName(), title);
        QCOMPARE(picker->editor()->text(), shown);

        // Sending keys to the native window and not to the field takes them through Qt's normal
        // handling of focus and shortcuts.
        QWindow *window = picker->windowHandle();
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar key : typed) {
            // toLatin1() loses nothing here, since the typed texts in the table are plain ASCII,
            // also in the Chinese rows.
            QTest::keyClick(window, key.toLatin1());
        }
        // Read before Return is pressed: the picker's time follows the text as it is typed.
        QCOMPARE(picker->time(), expected);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(QTime(dialog->values().hour, dialog->values().minute), expected);
        QCOMPARE(dialog->timeButton()->text(), screen.toString(expected, QLocale::ShortFormat));
        dialog->reject();
    }

    // Up and Down step the part under the cursor; a text that names no time cannot be taken.
    void pickerKeys() {
        // A 12-hour locale gives the field a third part, AM or PM, next to the hour and the
        // minute.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        const auto restore =
            qScopeGuard([] { QLocale::setDefault(QLocale(QStringLiteral("en"))); });
        TimePickerDialog picker(QTime(11, 30), QStringLiteral("Time"), &window_);
        picker.show();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        TimeField *field = picker.editor();
        QWindow *window = picker.windowHandle();
        // The field shows "11:30 AM" and position 1 is inside the hour. One step up reaches 12:30
        // PM, so stepping the hour past noon also changes the marker.
        field->setCursorPosition(1);
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(field->text(), QStringLiteral("12:30 PM"));
        // Position 4 in "12:30 PM" lies between the two minute digits, so two steps down give 28.
        field->setCursorPosition(4);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(field->text(), QStringLiteral("12:28 PM"));
        // At the end the cursor is in the AM/PM part. A step turns 12:28 PM into 12:28 AM, which
        // is 00:28.
        field->setCursorPosition(int(field->text().size()));
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(picker.time(), QTime(0, 28));

        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        // The first 9 replaces the selected text and the second makes "99", which names no time.
        QTest::keyClick(window, '9');
        QTest::keyClick(window, '9');
        QVERIFY(!picker.acceptButton()->isEnabled());
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(picker.isVisible());
        // Leaves a single "9", which reads as a lone hour, 9:00, so the time can be taken again.
        QTest::keyClick(window, Qt::Key_Backspace);
        QVERIFY(picker.acceptButton()->isEnabled());
        QCOMPARE(picker.time(), QTime(9, 0));
    }

    // The second argument of open() selects the editing title. The checked type button comes from
    // the values, here a cycle alarm.
    void editingTitle() {
        QPointer<AlarmEditorDialog> dialog =
            open(withType(weekly({}), QStringLiteral("cycle")), true);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit alarm"));
        QVERIFY(dialog->typeButton(QStringLiteral("cycle"))->isChecked());
        QVERIFY(!dialog->typeButton(QStringLiteral("weekly"))->isChecked());
        dialog->reject();
    }
};

// Creates the QApplication first and then the test object, as window_ requires. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestAlarmEditor)
#include "tst_alarm_editor.moc"
