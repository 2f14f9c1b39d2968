// Pictures of the Favorites and Alarms tabs and their dialogs for review, written to
// $QUILLON_BINARY_DIR/screenshots/ in English and Chinese at 1x and 2x; in all ten languages every
// text of them must fit.

#include "base/l10n/l10n.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/unnamed_controls.h"
#include "tools/standin/server/standin_server.h"
#include "ui/alarms/alarm_editor_dialog.h"
#include "ui/alarms/alarm_row.h"
#include "ui/alarms/alarm_switch.h"
#include "ui/alarms/alarms_page.h"
#include "ui/alarms/time_picker_dialog.h"
#include "ui/favorites/confirm_dialog.h"
#include "ui/favorites/favorite_grid_view.h"
#include "ui/favorites/favorite_list_view.h"
#include "ui/favorites/favorites_page.h"
#include "ui/favorites/group_name_dialog.h"
#include "ui/favorites/move_to_group_menu.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_row_delegate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

constexpr int kWait = 15000;

template <typename T> T *visibleChild(const QWidget &root) {
    for (T *child : root.findChildren<T *>()) {
        if (child->isVisible()) {
            return child;
        }
    }
    return nullptr;
}

// The alarms of the screenshots: one of each type, one off, one of a station the app does not
// know.
Json libraryAlarms(const QList<Station> &stations) {
    const QDate today = QDate::currentDate();
    const QString cycleStart = QDate(today.year(), today.month(), 3).toString(Qt::ISODate);
    return Json::array({
        Json{{"id", "1"},
             {"stationId", stations.at(0).id().toStdString()},
             {"type", "weekly"},
             {"weekdays", {1, 2, 3, 4, 5}},
             {"time", "06:30"},
             {"enabled", true}},
        Json{{"id", "2"},
             {"stationId", stations.at(1).id().toStdString()},
             {"type", "chinaWorkday"},
             {"weekdays", Json::array()},
             {"time", "07:15"},
             {"enabled", true}},
        Json{{"id", "3"},
             {"stationId", stations.at(2).id().toStdString()},
             {"type", "cycle"},
             {"weekdays", Json::array()},
             {"time", "22:00"},
             {"enabled", false},
             {"cycleStart", cycleStart.toStdString()},
             {"workDays", 4},
             {"restDays", 2}},
        Json{{"id", "4"},
             {"stationId", "retired-station"},
             {"type", "weekly"},
             {"weekdays", {6, 7}},
             {"time", "09:00"},
             {"enabled", true}},
    });
}

QCoro::Task<> prepareLibrary(RadioController &c, QList<Station> stations, QString groupName) {
    for (const Station &station : stations) {
        co_await c.toggleFavorite(station);
    }
    const QString group = co_await c.documents().createFavoriteGroup(groupName);
    co_await c.documents().moveFavoriteToGroup(stations.last().id(), group);
    // Named objects: GCC 12 destroys temporaries that live across a co_await twice.
    RadioController::StateChange change =
        [alarms = libraryAlarms(stations)](AccountState &document) { document["alarms"] = alarms; };
    QCoro::Task<> store = c.documents().mutate(std::move(change));
    co_await std::move(store);
}

} // namespace

class TestLibraryScreenshots : public QObject {
    Q_OBJECT

private:
    StandinServer standin_{cheapHashingStandin()};
    QString folder_;
    QString language_;
    bool save_ = false;
    int accounts_ = 0;
    std::unique_ptr<UiTestHarness> harness_;

    RadioHomeState &home() const { return harness_->home(); }
    FavoritesPage *favorites() const {
        return qobject_cast<FavoritesPage *>(home().page(RadioHomeState::FavoritesTab));
    }
    AlarmsPage *alarms() const {
        return qobject_cast<AlarmsPage *>(home().page(RadioHomeState::AlarmsTab));
    }

    void settle() {
        QApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(harness_->artwork().inFlightCount(), 0, kWait);
        QApplication::processEvents();
    }

    // Checks that every text of `checked` fits, then saves `shown` at 1x and 2x.
    void shoot(QWidget *shown, QWidget *checked, const QString &scene) {
        settle();
        const QStringList clipped = UiTestHarness::clippedTexts(checked);
        QVERIFY2(clipped.isEmpty(), qPrintable(scene + u' ' + language_ + QStringLiteral(": ") +
                                               clipped.join(QStringLiteral("; "))));
        const QStringList unnamed = unnamedControls(shown);
        QVERIFY2(unnamed.isEmpty(), qPrintable(scene + u' ' + language_ + QStringLiteral(": ") +
                                               unnamed.join(QStringLiteral("; "))));
        if (!save_) {
            return;
        }
        writeScreenshots(*shown, folder_, QStringLiteral("library-%1-%2").arg(scene, language_));
    }

    void shootApp(const QString &scene, QWidget *checked) {
        shoot(&harness_->app(), checked, scene);
    }

    template <typename T> T *waitForDialog(QWidget &parent) {
        T *dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = visibleChild<T>(parent)) != nullptr; }, kWait);
        if (dialog) {
            (void)QTest::qWaitForWindowActive(dialog);
        }
        return dialog;
    }

    void triggerManage(const char *name) {
        for (QAction *action : favorites()->findChildren<QAction *>()) {
            if (action->objectName() == QLatin1String(name)) {
                action->trigger();
            }
        }
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        folder_ = screenshotFolder();
        QVERIFY(QDir().mkpath(folder_));
        standin_.start();
    }

    void cleanup() { harness_.reset(); }

    void cleanupTestCase() {
        l10n::setSystemPreferredLanguages(std::nullopt);
        standin_.stop();
    }

    void screens_data() {
        QTest::addColumn<QString>("language");
        for (const QString &code : l10n::supportedLanguageCodes()) {
            QTest::newRow(qPrintable(code)) << code;
        }
    }

    void screens() {
        QFETCH(QString, language);
        language_ = language;
        save_ = language == QLatin1String("en") || language == QLatin1String("zh");
        harness_ = std::make_unique<UiTestHarness>(standin_.url());
        harness_->fetchLogosFrom(standin_.url());
        harness_->player().setLoadsCompleteAtOnce(true);
        RadioApp &app = harness_->createApp();
        app.resize(420, 760);
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QVERIFY(harness_->waitUntilReady());
        harness_->setLanguage(language);
        RadioController &c = harness_->controller();

        // Signed out: the default group alone, no alarms.
        home().setSelectedTab(RadioHomeState::FavoritesTab);
        shootApp(QStringLiteral("favorites-signed-out"), favorites());
        home().setSelectedTab(RadioHomeState::AlarmsTab);
        shootApp(QStringLiteral("alarms-signed-out"), alarms());

        runCoroutine(c.login(QStringLiteral("shots%1@example.com").arg(++accounts_),
                             QStringLiteral("secret-pass-1"), QStringLiteral("Listener"), true));
        home().setSelectedTab(RadioHomeState::FavoritesTab);
        shootApp(QStringLiteral("favorites-empty"), favorites());
        home().setSelectedTab(RadioHomeState::AlarmsTab);
        shootApp(QStringLiteral("alarms-empty"), alarms());

        runCoroutine(c.catalogue().local(QStringLiteral("CN")));
        const QList<Station> stations = c.catalogue().stations().mid(0, 9);
        QCOMPARE(stations.size(), 9);
        const QString groupName = language == QLatin1String("zh") ? QStringLiteral("爵士与蓝调")
                                                                  : QStringLiteral("Jazz & Blues");
        runCoroutine(prepareLibrary(c, stations, groupName));
        runCoroutine(c.play(stations.at(1), stations));

        // Favorites: the list in manual order with the keyboard on a row, then by name, the grid,
        // a drag under way.
        home().setSelectedTab(RadioHomeState::FavoritesTab);
        FavoriteListView *list = favorites()->list();
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->stationModel()->index(1));
        shootApp(QStringLiteral("favorites-list"), favorites());

        QWidget *viewport = list->viewport();
        const QPoint handle =
            StationRowDelegate::favoriteRect(list->visualRect(list->stationModel()->index(0)))
                .center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, handle);
        QTest::mouseMove(viewport, handle + QPoint(0, 20));
        QTest::mouseMove(viewport, handle + QPoint(0, 130));
        shootApp(QStringLiteral("favorites-dragging"), favorites());
        QTest::keyClick(list, Qt::Key_Escape);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, handle + QPoint(0, 130));

        runCoroutine(c.documents().setFavoriteSort(QStringLiteral("name")));
        shootApp(QStringLiteral("favorites-by-name"), favorites());
        runCoroutine(c.documents().setFavoriteSort(QStringLiteral("manual")));
        runCoroutine(c.documents().setFavoriteView(QStringLiteral("grid")));
        QVERIFY(favorites()->gridShown());
        favorites()->grid()->setFocus(Qt::TabFocusReason);
        favorites()->grid()->setCurrentIndex(favorites()->grid()->model()->index(4, 0));
        shootApp(QStringLiteral("favorites-grid"), favorites());
        if (language == QLatin1String("en")) {
            app.resize(app.sizeHint());
            shootApp(QStringLiteral("favorites-grid-desktop"), favorites());
            runCoroutine(c.documents().setFavoriteView(QStringLiteral("list")));
            shootApp(QStringLiteral("favorites-list-desktop"), favorites());
            app.resize(420, 760);
        }
        runCoroutine(c.documents().setFavoriteView(QStringLiteral("list")));

        // A group of its own, with its menu.
        const QString group =
            QString::fromStdString(c.documents().favoriteGroups().at(0).value("id", std::string()));
        favorites()->setSelectedGroupId(group);
        shootApp(QStringLiteral("favorites-group"), favorites());

        // The dialogs and the move-to-group choice.
        favorites()->findChild<QToolButton *>(QStringLiteral("favorites-new-group"))->click();
        auto *nameDialog = waitForDialog<GroupNameDialog>(*favorites());
        QVERIFY(nameDialog);
        QTest::keyClicks(nameDialog->field(), QStringLiteral("Morning"));
        shoot(nameDialog, nameDialog, QStringLiteral("dialog-new-group"));
        nameDialog->reject();
        QTRY_VERIFY(!nameDialog->isVisible());

        triggerManage("favorites-rename-group");
        nameDialog = waitForDialog<GroupNameDialog>(*favorites());
        QVERIFY(nameDialog);
        shoot(nameDialog, nameDialog, QStringLiteral("dialog-rename-group"));
        nameDialog->reject();
        QTRY_VERIFY(!nameDialog->isVisible());

        triggerManage("favorites-delete-group");
        auto *confirm = waitForDialog<ConfirmDialog>(*favorites());
        QVERIFY(confirm);
        shoot(confirm, confirm, QStringLiteral("dialog-delete-group"));
        confirm->reject();
        QTRY_VERIFY(!confirm->isVisible());

        favorites()->setSelectedGroupId(QStringLiteral("default"));
        list->setFocus();
        list->setCurrentIndex(list->stationModel()->index(2));
        QTest::keyClick(list, Qt::Key_Menu);
        auto *menu = waitForDialog<MoveToGroupMenu>(*favorites());
        QVERIFY(menu);
        shoot(menu, menu, QStringLiteral("menu-move-to-group"));
        menu->close();
        QTRY_VERIFY(!menu->isVisible());

        // Alarms: the list with the keyboard on a switch, then the editor in its three types and
        // the time picker.
        home().setSelectedTab(RadioHomeState::AlarmsTab);
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QTRY_COMPARE(alarms()->rows().size(), 4);
        alarms()->rows().at(1)->enabledSwitch()->setFocus(Qt::TabFocusReason);
        shootApp(QStringLiteral("alarms-full"), alarms());
        if (language == QLatin1String("en")) {
            app.resize(app.sizeHint());
            shootApp(QStringLiteral("alarms-full-desktop"), alarms());
            app.resize(420, 760);
        }

        alarms()->addButton()->click();
        auto *editor = waitForDialog<AlarmEditorDialog>(*alarms());
        QVERIFY(editor);
        shoot(editor, editor, QStringLiteral("dialog-alarm-weekly"));
        QTest::mouseClick(editor->typeButton(QStringLiteral("chinaWorkday")), Qt::LeftButton);
        shoot(editor, editor, QStringLiteral("dialog-alarm-workday"));
        QTest::mouseClick(editor->typeButton(QStringLiteral("cycle")), Qt::LeftButton);
        editor->findChild<QComboBox *>(QStringLiteral("special-start-day"))->setFocus();
        shoot(editor, editor, QStringLiteral("dialog-alarm-cycle"));
        QTest::mouseClick(editor->typeButton(QStringLiteral("weekly")), Qt::LeftButton);
        for (int day = 1; day <= 5; ++day) {
            QTest::mouseClick(editor->weekdayChip(day), Qt::LeftButton);
        }
        shoot(editor, editor, QStringLiteral("dialog-alarm-no-weekday"));
        editor->timeButton()->click();
        auto *picker = waitForDialog<TimePickerDialog>(*editor);
        QVERIFY(picker);
        shoot(picker, picker, QStringLiteral("dialog-time-picker"));
        picker->reject();
        QTRY_VERIFY(!picker->isVisible());
        editor->reject();
        QTRY_VERIFY(!editor->isVisible());

        // An existing cycle alarm in the editor.
        alarms()->rows().at(2)->setFocus();
        QTest::keyClick(alarms()->rows().at(2), Qt::Key_Return);
        editor = waitForDialog<AlarmEditorDialog>(*alarms());
        QVERIFY(editor);
        shoot(editor, editor, QStringLiteral("dialog-alarm-edit"));
        editor->reject();
        QTRY_VERIFY(!editor->isVisible());
    }
};

QTEST_MAIN(TestLibraryScreenshots)
#include "tst_library_screenshots.moc"
