// The recording schedule section and the loudness strip: what they hand on, and pictures of
// them for review, written to $QUILLON_BINARY_DIR/screenshots/.

#include "base/l10n/l10n.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tools/standin/server/standin_server.h"
#include "ui/alarms/recording_schedule_section.h"
#include "ui/player/loudness_controls.h"
#include "ui/player/player_details.h"
#include "ui/player/player_sheet.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

// Checks two groups of controls in two ways. sectionBuildsTheSchedule() needs no app: it sets the
// section's widgets, reads the RecordingSchedule they make and loads it into a second section to
// see the same choices come back. controls() runs once per language on a whole app, works the
// loudness strip and follows the result into the controller and the fake player's audio filter,
// then lays the schedule section on a card for its picture. It relies on the server and folder_
// that initTestCase() prepares.
class TestScheduleControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        folder_ = screenshotFolder();
        QVERIFY(QDir().mkpath(folder_));
        standin_.start();
    }

    void sectionBuildsTheSchedule() {
        // A fixed day given to the section keeps the dates below the same whenever the test runs.
        const QDate today(2026, 3, 2);
        RecordingScheduleSection section(today);
        QVERIFY(!section.recording());
        QVERIFY(!section.lengthBox()->isEnabled());
        section.recordBox()->setChecked(true);
        QVERIFY(section.lengthBox()->isEnabled());
        QVERIFY(!section.findChild<QDateEdit *>(QStringLiteral("recording-schedule-date"))
                     ->isEnabled());
        // Looked up by the minutes stored with the entry, not by its position or text.
        section.lengthBox()->setCurrentIndex(section.lengthBox()->findData(90));
        section.silentBox()->setChecked(true);
        // Json::array() spells out the empty lists; empty braces would make a null.
        Station station = Station::fromJson(Json{{"id", "s1"},
                                                 {"name", "Station"},
                                                 {"country_code", "DE"},
                                                 {"stream_url", "http://127.0.0.1:1/s.mp3"},
                                                 {"language", Json::array()},
                                                 {"tags", Json::array()}});
        const Json weekly{{"type", "weekly"}, {"time", "07:00"}, {"weekdays", {1, 2}}};
        RecordingSchedule schedule = section.schedule(QStringLiteral("a1"), station, weekly);
        // Without the single date, the rule handed in comes back unchanged; the section adds the
        // length and the silence to it.
        QVERIFY(schedule.rule == weekly);
        QCOMPARE(schedule.minutes, 90);
        QVERIFY(schedule.silent);
        QVERIFY(RecordingSchedule::fromJson(schedule.toJson()));

        // Once: the editor's time on the chosen date.
        section.onceBox()->setChecked(true);
        section.findChild<QDateEdit *>(QStringLiteral("recording-schedule-date"))
            ->setDate(today.addDays(3));
        schedule = section.schedule(QStringLiteral("a1"), station, weekly);
        // The weekly rule lends only its time: 07:00 stays, the weekdays go, and 2 March plus 3
        // days gives 2026-03-05. ordered_json compares keys in their order, so type, time, date is
        // part of what is checked.
        QVERIFY2(schedule.rule ==
                     (Json{{"type", "once"}, {"time", "07:00"}, {"date", "2026-03-05"}}),
                 schedule.rule.dump().c_str());
        QVERIFY(RecordingSchedule::fromJson(schedule.toJson()));

        RecordingScheduleSection shown(today);
        shown.setSchedule(schedule);
        QVERIFY(shown.recording() && shown.onceBox()->isChecked() &&
                shown.silentBox()->isChecked());
        QCOMPARE(shown.lengthBox()->currentData().toInt(), 90);
    }

    void controls_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("zh") << QStringLiteral("zh");
    }

    void controls() {
        QFETCH(QString, language);
        // Local to the function, so each language starts with a new app, which is torn down at the
        // return, also after a failed check.
        UiTestHarness harness(standin_.url());
        harness.fetchLogosFrom(standin_.url());
        RadioApp &app = harness.createApp();
        app.resize(420, 760);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness.waitUntilReady());
        harness.setLanguage(language);
        RadioController &c = harness.controller();
        runCoroutine(c.catalogue().local());
        QVERIFY(!c.catalogue().stations().isEmpty());
        harness.player().setLoadsCompleteAtOnce(true);
        const Station station = c.catalogue().stations().first();
        runCoroutine(c.play(station, c.catalogue().stations()));
        RadioHomeState &home = harness.home();
        home.showPlayer();
        QVERIFY(home.playerSheet());
        QTRY_COMPARE(home.playerSheet()->progress(), 1.0);

        // The strip acts on what plays at once.
        auto *strip = home.findChild<LoudnessControls *>(QStringLiteral("loudness-controls"));
        QVERIFY(strip && strip->isVisible());
        strip->levellingBox()->click();
        QVERIFY(c.loudness().levelling());
        const int plusThree = strip->offsetBox()->findData(3);
        QCOMPARE(strip->offsetBox()->itemText(plusThree), QStringLiteral("+3 dB"));
        // Choosing in code does not emit activated(), which Qt reserves for the user, so the
        // signal is sent by hand. The offset is then kept under the station's id.
        strip->offsetBox()->setCurrentIndex(plusThree);
        emit strip->offsetBox()->activated(plusThree);
        QCOMPARE(c.loudness().offsetDb(station.id()), 3);
        // The test for an empty list has to come first, as last() may not be called on one. The
        // newest filter string ends in the chosen offset, 3 giving volume=3dB.
        QTRY_VERIFY(!harness.player().audioFilters().isEmpty() &&
                    harness.player().audioFilters().last().endsWith(QStringLiteral("volume=3dB")));
        QTRY_COMPARE_WITH_TIMEOUT(harness.artwork().inFlightCount(), 0, 15000);
        QApplication::processEvents();
        QVERIFY2(UiTestHarness::clippedTexts(strip).isEmpty(),
                 qPrintable(UiTestHarness::clippedTexts(strip).join(QLatin1Char('|'))));
        save(app, QStringLiteral("loudness-player-%1").arg(language));
        save(*strip, QStringLiteral("loudness-strip-%1").arg(language));

        // The section as the alarm editor shows it, on the app's own theme.
        auto *card = new QFrame(&home);
        card->setObjectName(QStringLiteral("schedule-card"));
        // The selector names the card, so the white does not spread to the frames inside it;
        // QLabel is a QFrame too.
        card->setStyleSheet(QStringLiteral("QFrame#schedule-card { background: white; }"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(24, 16, 24, 16);
        auto *section = new RecordingScheduleSection(QDate(2026, 3, 2), card);
        column->addWidget(section);
        section->recordBox()->setChecked(true);
        section->onceBox()->setChecked(true);
        card->setFixedWidth(400);
        // With the width fixed at 400, adjustSize() is left to find the height the contents need.
        card->adjustSize();
        // A child added to a window that is already shown stays hidden until show(), and raise()
        // puts it above the player sheet opened earlier.
        card->show();
        card->raise();
        section->lengthBox()->setFocus();
        QApplication::processEvents();
        QVERIFY2(UiTestHarness::clippedTexts(card).isEmpty(),
                 qPrintable(UiTestHarness::clippedTexts(card).join(QLatin1Char('|'))));
        save(*card, QStringLiteral("recording-schedule-section-%1").arg(language));
        // Takes the layout and the section with it; after a failed check above, home would delete
        // the card as its parent.
        delete card;
    }

private:
    void save(QWidget &widget, const QString &name) { saveScreenshots(widget, folder_, name); }

    QString folder_;
    StandinServer standin_;
};

QTEST_MAIN(TestScheduleControls)
#include "tst_schedule_controls.moc"
