// The Favorites tab against the stand-in service: favorites made on the Stations tab, the group
// dialogs, sorting and the two views, moving between groups, and reordering by mouse and by
// keyboard that lasts through a sync, a second device and a restart.

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "tools/standin/server/standin_server.h"
#include "ui/favorites/confirm_dialog.h"
#include "ui/favorites/favorite_grid_view.h"
#include "ui/favorites/favorite_list_view.h"
#include "ui/favorites/favorites_page.h"
#include "ui/favorites/group_name_dialog.h"
#include "ui/favorites/move_to_group_menu.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_list_view.h"
#include "ui/stations/station_row_delegate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Upper limit in milliseconds for waits on results that go through the server. Each wait ends as
// soon as its condition holds.
constexpr int kWait = 15000;

// Keeps the order of the stations, so comparing two results checks both which stations are there
// and how they are arranged.
QStringList idsOf(const QList<Station> &stations) {
    QStringList ids;
    for (const Station &station : stations) {
        ids.append(station.id());
    }
    return ids;
}

// Finds the first visible T at any depth below `root`, or null. Skipping hidden objects matters
// here because several tests open the same kind of dialog or menu more than once.
template <typename T> T *visibleChild(const QWidget &root) {
    for (T *child : root.findChildren<T *>()) {
        if (child->isVisible()) {
            return child;
        }
    }
    return nullptr;
}

} // namespace

// Each test function starts with a fresh harness and app window against one shared server. A test
// changes favorites through the page or the controller, then compares the displayed list with the
// account's data. For lasting changes it also looks at what a second signed-in harness reads and
// at what the app shows after a restart.
class TestFavoritesPage : public QObject {
    Q_OBJECT

private:
    StandinServer standin_{cheapHashingStandin()};
    std::unique_ptr<UiTestHarness> harness_;
    int accounts_ = 0;
    // Kept so that a second harness can sign in to the same account and act as another device.
    QString account_;

    // Reads harness_ anew at each call. No reference is stored, so the helpers still work after a
    // test has restarted the harness.
    RadioController &c() const { return harness_->controller(); }
    RadioHomeState &home() const { return harness_->home(); }
    // Null when the tab holds another kind of page; startApp() checks this before a test goes on.
    FavoritesPage *page() const {
        return qobject_cast<FavoritesPage *>(home().page(RadioHomeState::FavoritesTab));
    }
    FavoriteListView *list() const { return page()->list(); }
    // Found by object name, so the name is part of what this test relies on. Renaming the widget
    // makes this null.
    QComboBox *groupSelector() const {
        return page()->findChild<QComboBox *>(QStringLiteral("favorites-group-selector"));
    }
    QComboBox *sortSelector() const {
        return page()->findChild<QComboBox *>(QStringLiteral("favorites-sort"));
    }
    QToolButton *button(const char *name) const {
        return page()->findChild<QToolButton *>(QLatin1String(name));
    }
    QStringList shownIds() const { return idsOf(page()->shownStations()); }
    // Read from the list view's model, so it tells what the list displays and not merely what the
    // account stores.
    QStringList listIds() const { return idsOf(list()->stationModel()->stations()); }

    // Apart from init() because the restart tests call it a second time, after
    // harness_->restart(), to build a new window and return to this tab.
    void startApp() {
        harness_->createApp().resize(420, 760);
        harness_->app().show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness_->app()));
        QVERIFY(harness_->waitUntilReady());
        home().setSelectedTab(RadioHomeState::FavoritesTab);
        QVERIFY(page() && page()->isVisible());
    }

    // A new account on the stand-in for each test, so no test sees another's favorites.
    void signIn() {
        account_ = QStringLiteral("listener%1@example.com").arg(++accounts_);
        // Waits until the login has finished; the check below then shows that the session really
        // holds an account.
        runCoroutine(
            c().login(account_, QStringLiteral("secret-pass-1"), QStringLiteral("Listener"), true));
        QVERIFY(c().session().account().has_value());
    }

    // `count` stations near the device made favorites, in this order.
    QList<Station> favorite(int count) {
        runCoroutine(c().catalogue().local());
        const QList<Station> stations = c().catalogue().stations().mid(0, count);
        for (const Station &station : stations) {
            // One toggle at a time, so the manual order equals the returned list. Toggling removes
            // a station that is already a favorite, hence the need for a new account.
            runCoroutine(c().toggleFavorite(station));
        }
        return stations;
    }

    // Empty when no bar is visible, which the tests take as "nothing was reported".
    QString snackText() const {
        const QList<SnackBar *> bars = visibleSnackBars(home());
        return bars.isEmpty() ? QString() : bars.first()->text();
    }

    // Runs the event loop until the dialog is visible. Null after kWait, so callers check the
    // result first.
    GroupNameDialog *openNewGroupDialog() {
        button("favorites-new-group")->click();
        GroupNameDialog *dialog = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (dialog = visibleChild<GroupNameDialog>(*page())) != nullptr; }, kWait);
        return dialog;
    }

    // Triggers the named entry directly, without opening the menu that holds it. An unknown name
    // fails the test and does not pass silently.
    void triggerManage(const char *action) {
        for (QAction *entry : page()->findChildren<QAction *>()) {
            if (entry->objectName() == QLatin1String(action)) {
                entry->trigger();
                return;
            }
        }
        QFAIL(action);
    }

    // In this list the drag handle takes the place the heart has on the Stations tab, so
    // favoriteRect() gives its position.
    QPoint handleOf(int row) const {
        return StationRowDelegate::favoriteRect(
                   list()->visualRect(list()->stationModel()->index(row)))
            .center();
    }

    // Presses on the handle of `row`, moves in six steps and drops `dy` pixels further; a negative
    // value drags upwards. The steps use whole numbers: 10 pixels gives offsets of 1, 3, 5, 6, 8
    // and 10, and the last is always the full distance.
    void dragHandle(int row, int dy) {
        QWidget *viewport = list()->viewport();
        const QPoint start = handleOf(row);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 6; ++step) {
            QTest::mouseMove(viewport, start + QPoint(0, dy * step / 6));
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, dy));
    }

    QStringList cloudOrder() {
        // A second device signed in to the same account reads the document from the cloud.
        UiTestHarness other(standin_.url());
        runCoroutine(other.controller().login(account_, QStringLiteral("secret-pass-1")));
        // What this returns was read over the network by another harness, so it shows the order
        // that was saved to the account. Local changes have to be synced before this is called.
        return idsOf(other.controller().favoritesInGroup(QStringLiteral("default")));
    }

private slots:
    void initTestCase() {
        // Sends Qt's standard storage paths to test locations, so the run leaves the user's own
        // data alone.
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        standin_.start();
    }

    void init() {
        harness_ = std::make_unique<UiTestHarness>(standin_.url());
        harness_->player().setLoadsCompleteAtOnce(true);
        startApp();
    }

    void cleanup() { harness_.reset(); }

    void cleanupTestCase() {
        // Removes the language override, which would otherwise stay in force after the class has
        // finished.
        l10n::setSystemPreferredLanguages(std::nullopt);
        standin_.stop();
    }

    void signedOutShowsTheDefaultGroupAlone() {
        QCOMPARE(groupSelector()->count(), 1);
        QCOMPARE(groupSelector()->currentText(), QStringLiteral("Default"));
        // The default group can be neither renamed nor deleted here: its manage button is hidden.
        // Creating a group is offered even when signed out; the refusal comes on saving.
        QVERIFY(!button("favorites-manage-group")->isVisible());
        QVERIFY(button("favorites-new-group")->isEnabled());
        QCOMPARE(list()->emptyText(),
                 QStringLiteral("Tap the heart beside a station to add a favorite"));
        QCOMPARE(list()->stationModel()->rowCount(), 0);
        QCOMPARE(sortSelector()->currentText(), QStringLiteral("Manual order"));
        QVERIFY(page()->findChild<QLabel *>(QStringLiteral("favorites-hint"))->isVisible());
    }

    // Play time is kept on this device and needs no account; the synced choices are refused,
    // and choosing one drops a local Play time all the same.
    void signedOutSortAndView() {
        QComboBox *sort = sortSelector();
        // setCurrentIndex() does not emit activated(), which a combo box sends for a choice made
        // by the user. The test therefore emits it by hand after setting the index. Index 3 is
        // "Play time".
        sort->setCurrentIndex(3);
        emit sort->activated(3);
        QTRY_COMPARE(c().documents().favoriteSort(), QStringLiteral("duration"));
        QCOMPARE(sort->currentText(), QStringLiteral("Play time"));
        QVERIFY(snackText().isEmpty());

        sort->setCurrentIndex(1);
        emit sort->activated(1);
        QTRY_COMPARE(snackText(), QStringLiteral("Please sign in first"));
        // Not back to "Play time": the refused choice had already dropped that local setting, so
        // what remains is the default, manual order.
        QTRY_COMPARE(sort->currentText(), QStringLiteral("Manual order"));
        QCOMPARE(c().documents().favoriteSort(), QStringLiteral("manual"));

        // The choice between list and logos belongs to the account as well, so it is refused in
        // the same way and the list stays.
        button("favorites-view")->click();
        QTRY_COMPARE(snackText(), QStringLiteral("Please sign in first"));
        QVERIFY(!page()->gridShown());
    }

    void signedOutGroupCreationIsRefused() {
        GroupNameDialog *dialog = openNewGroupDialog();
        QVERIFY(dialog);
        // The dialog accepts the name as usual. The refusal comes after Return, and the selected
        // group does not change.
        QTest::keyClicks(dialog->field(), QStringLiteral("Jazz"));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_COMPARE(snackText(), QStringLiteral("Please sign in first"));
        QCOMPARE(page()->selectedGroupId(), QStringLiteral("default"));
    }

    void heartOnStationsTabShowsInFavorites() {
        signIn();
        runCoroutine(c().catalogue().local());
        home().setSelectedTab(RadioHomeState::StationsTab);
        auto *browse = home().findChild<StationListView *>(QStringLiteral("browse-list"));
        QVERIFY(browse && browse->stationModel()->rowCount() >= 3);
        QStringList hearted;
        // Row 2 is hearted before row 0, so the favorites must appear in the order they were added
        // and not in the order of the Stations tab.
        for (const int row : {2, 0}) {
            const QModelIndex index = browse->stationModel()->index(row);
            const QString id = browse->stationModel()->stationAt(row).id();
            QTest::mouseClick(browse->viewport(), Qt::LeftButton, {},
                              StationRowDelegate::favoriteRect(browse->visualRect(index)).center());
            // Waits for the first heart to be stored before clicking the second. Without this the
            // order of the two would not be certain.
            QTRY_VERIFY_WITH_TIMEOUT(c().documents().favorite(id), kWait);
            hearted.append(id);
        }

        home().setSelectedTab(RadioHomeState::FavoritesTab);
        QCOMPARE(listIds(), hearted);
        QVERIFY(!list()->emptyText().isEmpty());
        // The two tabs share the row delegate class. Here it must show the handle in place of the
        // heart.
        QVERIFY(list()->rowDelegate()->showDragHandle());
        QVERIFY(!list()->rowDelegate()->showFavorite());

        // A tap plays the station with the displayed list as the queue.
        const QRect second = list()->visualRect(list()->stationModel()->index(1));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, second.center() - QPoint(40, 0));
        QTRY_VERIFY_WITH_TIMEOUT(
            c().playback().station() && c().playback().station()->id() == hearted.at(1), kWait);
        // The queue is the whole displayed list in its own order, although playback starts at its
        // second entry.
        QCOMPARE(idsOf(c().playback().queue()), hearted);
    }

    // An empty "message" marks a name that must be accepted, and "stored" is then the name the
    // group gets. Otherwise the message must appear and no group may be added.
    void newGroupDialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString() << QStringLiteral("Group names must be 1–40 characters")
                               << QString();
        QTest::newRow("spaces only")
            << QStringLiteral("   ") << QStringLiteral("Group names must be 1–40 characters")
            << QString();
        // The test makes the group "Jazz" first, so this row shows that names are compared without
        // regard to case.
        QTest::newRow("taken in another case")
            << QStringLiteral("jAZZ") << QStringLiteral("A group with this name already exists")
            << QString();
        // Outer spaces are cut before storing. That is also why three spaces alone count as an
        // empty name.
        QTest::newRow("trimmed") << QStringLiteral("  Rock  ") << QString()
                                 << QStringLiteral("Rock");
        QTest::newRow("forty characters") << QString(40, u'x') << QString() << QString(40, u'x');
        // The field takes no more than 40; the 41st character is not typed in.
        QTest::newRow("forty-one typed") << QString(41, u'y') << QString() << QString(40, u'y');
    }

    void newGroupDialog() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        signIn();
        // The controller is handed over as a parameter, which belongs to the running coroutine. A
        // capture would belong to the lambda object instead.
        runCoroutine([](RadioController &controller) -> QCoro::Task<> {
            co_await controller.documents().createFavoriteGroup(QStringLiteral("Jazz"));
        }(c()));
        // Read after "Jazz" has been made, so a later change of the selection comes from the
        // dialog.
        const QString before = page()->selectedGroupId();

        GroupNameDialog *dialog = openNewGroupDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("New favorite group"));
        QVERIFY(dialog->isModal());
        // The field has the focus from the start, so the user can type at once. Waiting for it
        // keeps the keys from being sent too early.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->field()));
        QTest::keyClicks(dialog->field(), typed);
        QVERIFY(dialog->field()->text().size() <= 40);
        // The counter follows the raw text of the field, before trimming: "  Rock  " counts as
        // 8/40 although "Rock" is stored.
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("group-name-counter"))->text(),
                 QStringLiteral("%1/40").arg(dialog->field()->text().size()));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());

        if (message.isEmpty()) {
            // Saving also selects the new group, so the changed selection is the sign that it
            // exists.
            QTRY_VERIFY_WITH_TIMEOUT(page()->selectedGroupId() != before, kWait);
            QCOMPARE(page()->favoriteGroupName(page()->selectedGroupId()), stored);
            QCOMPARE(groupSelector()->currentText(), stored);
            QVERIFY(button("favorites-manage-group")->isVisible());
            QVERIFY(snackText().isEmpty());
        } else {
            QTRY_COMPARE(snackText(), message);
            QCOMPARE(page()->selectedGroupId(), before);
            // Just "Jazz" is counted. The default group is not part of favoriteGroups(), which is
            // empty for a new account.
            QCOMPARE(c().documents().favoriteGroups().size(), std::size_t(1));
        }
    }

    void newGroupDialogDismissed() {
        signIn();
        GroupNameDialog *dialog = openNewGroupDialog();
        QVERIFY(dialog);
        QTest::keyClicks(dialog->field(), QStringLiteral("Talk"));
        QTest::keyClick(dialog->field(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
        // Gives work queued by the closing dialog a chance to run, so that a group created by
        // mistake would be seen below.
        QCoreApplication::processEvents();
        QCOMPARE(c().documents().favoriteGroups().size(), std::size_t(0));
        QVERIFY(snackText().isEmpty());

        // Tab reaches every control in reading order: the field, Cancel, Save.
        dialog = openNewGroupDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->field()));
        QTest::keyClick(dialog->field(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->cancelButton()));
        QTest::keyClick(dialog->cancelButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->acceptButton()));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(c().documents().favoriteGroups().size(), std::size_t(0));
    }

    // "name" is what the group must be called afterwards. For the two refused names that is still
    // "Jazz".
    void renameGroup_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name");
        QTest::newRow("taken") << QStringLiteral("news")
                               << QStringLiteral("A group with this name already exists")
                               << QStringLiteral("Jazz");
        QTest::newRow("empty") << QString() << QStringLiteral("Group names must be 1–40 characters")
                               << QStringLiteral("Jazz");
        // A group must not count as its own duplicate, or changing nothing but the case of a name
        // would be impossible.
        QTest::newRow("own name in other case")
            << QStringLiteral("JAZZ") << QString() << QStringLiteral("JAZZ");
        QTest::newRow("new name") << QStringLiteral("Smooth Jazz") << QString()
                                  << QStringLiteral("Smooth Jazz");
    }

    void renameGroup() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, name);
        signIn();
        QString jazz;
        // The id goes out through a reference to the local `jazz`, which stays valid because
        // runCoroutine() waits for the end. The second group exists so that "news" has a name to
        // collide with.
        runCoroutine([](RadioController &controller, QString &id) -> QCoro::Task<> {
            id = co_await controller.documents().createFavoriteGroup(QStringLiteral("Jazz"));
            co_await controller.documents().createFavoriteGroup(QStringLiteral("News"));
        }(c(), jazz));
        page()->setSelectedGroupId(jazz);
        QVERIFY(button("favorites-manage-group")->isVisible());

        triggerManage("favorites-rename-group");
        GroupNameDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = visibleChild<GroupNameDialog>(*page())) != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Rename group"));
        QCOMPARE(dialog->field()->text(), QStringLiteral("Jazz"));
        dialog->field()->selectAll();
        // The dialog opens with the old name, so it is cleared before typing. In the "empty" row
        // nothing is typed and the field stays empty.
        QTest::keyClick(dialog->field(), Qt::Key_Delete);
        QTest::keyClicks(dialog->field(), typed);
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        if (message.isEmpty()) {
            QTRY_COMPARE(groupSelector()->currentText(), name);
        } else {
            QTRY_COMPARE(snackText(), message);
        }
        // Looked up by id: a rename changes the name, while the id and the selection stay the
        // same.
        QCOMPARE(page()->favoriteGroupName(jazz), name);
        QCOMPARE(page()->selectedGroupId(), jazz);
    }

    void deleteGroupMovesItsFavoritesToDefault() {
        signIn();
        const QList<Station> stations = favorite(3);
        QString jazz;
        // Moves the middle one of three favorites, so its place can be checked when it comes back.
        runCoroutine(
            [](RadioController &controller, QString &id, QString station) -> QCoro::Task<> {
                id = co_await controller.documents().createFavoriteGroup(QStringLiteral("Jazz"));
                co_await controller.documents().moveFavoriteToGroup(station, id);
            }(c(), jazz, stations.at(1).id()));
        page()->setSelectedGroupId(jazz);
        QCOMPARE(listIds(), QStringList{stations.at(1).id()});

        // Enter and Esc both keep the group: the focus starts on Cancel.
        ConfirmDialog *dialog = nullptr;
        // Return presses the focused Cancel button and Escape rejects the dialog. Both must end in
        // the same result, with the group still there.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            triggerManage("favorites-delete-group");
            QTRY_VERIFY((dialog = visibleChild<ConfirmDialog>(*page())) != nullptr);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Delete group?"));
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialog-message"))->text(),
                     QStringLiteral("Favorites in this group will move to Default and will not be "
                                    "removed."));
            // Keyboard focus is given to the active window, so the check on the focused widget
            // waits for the dialog to become active.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QTRY_COMPARE(QApplication::focusWidget(),
                         static_cast<QWidget *>(dialog->cancelButton()));
            // Created before the key is sent, so the signal cannot be missed. Its argument is the
            // dialog's result code, which tells rejecting from accepting.
            QSignalSpy finished(dialog, &QDialog::finished);
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
            QCoreApplication::processEvents();
            QVERIFY(c().documents().favoriteGroupExists(jazz));
            QCOMPARE(page()->selectedGroupId(), jazz);
        }

        // Enter on Delete, once the user has moved there, confirms.
        triggerManage("favorites-delete-group");
        QTRY_VERIFY((dialog = visibleChild<ConfirmDialog>(*page())) != nullptr);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->cancelButton()));
        // A step by Tab is needed before Return can delete: confirming takes a deliberate move
        // away from Cancel.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->acceptButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!c().documents().favoriteGroupExists(jazz), kWait);
        QTRY_COMPARE(page()->selectedGroupId(), QStringLiteral("default"));
        QCOMPARE(groupSelector()->currentText(), QStringLiteral("Default"));
        // The favorite returns to its old place: the list reads 0, 1, 2 again, not 0, 2, 1.
        QCOMPARE(listIds(), idsOf(stations));
    }

    void groupRemovedBySyncFallsBackWithoutMessage() {
        signIn();
        QString jazz;
        runCoroutine([](RadioController &controller, QString &id) -> QCoro::Task<> {
            id = co_await controller.documents().createFavoriteGroup(QStringLiteral("Jazz"));
        }(c(), jazz));
        page()->setSelectedGroupId(jazz);
        // Syncs the new group to the account first, so that the second device finds something to
        // delete.
        runCoroutine(c().documents().refreshState());
        // Another device deletes the group; this one syncs.
        {
            // The block ends the second device before this one syncs. Its own refresh at the end
            // sends the deletion to the account.
            UiTestHarness other(standin_.url());
            runCoroutine(other.controller().login(account_, QStringLiteral("secret-pass-1")));
            runCoroutine(other.controller().documents().deleteFavoriteGroup(jazz));
            runCoroutine(other.controller().documents().refreshState());
        }
        // This sync brings the deletion in. The page was showing that very group, so it has to
        // leave it for the default one, and without a message, since the user here did nothing.
        runCoroutine(c().documents().refreshState());
        QCOMPARE(page()->selectedGroupId(), QStringLiteral("default"));
        QCOMPARE(groupSelector()->currentText(), QStringLiteral("Default"));
        QVERIFY(snackText().isEmpty());
    }

    void sortOrders() {
        signIn();
        const QList<Station> stations = favorite(4);
        QCOMPARE(listIds(), idsOf(stations));

        // Index 1 is sorting by name and index 0 is manual order. As above, activated() is sent by
        // hand because setting the index from code does not emit it.
        sortSelector()->setCurrentIndex(1);
        emit sortSelector()->activated(1);
        QTRY_COMPARE(c().documents().favoriteSort(), QStringLiteral("name"));
        QList<Station> byName = stations;
        // Builds the expected order separately from the page, comparing names in lower case.
        std::sort(byName.begin(), byName.end(), [](const Station &a, const Station &b) {
            return a.name().toLower() < b.name().toLower();
        });
        QTRY_COMPARE(listIds(), idsOf(byName));
        // Only manual order can be dragged.
        QVERIFY(!list()->reorderable());
        // The hint goes with manual order, the one order in which rows can be dragged, and is
        // hidden with the others.
        QVERIFY(!page()->findChild<QLabel *>(QStringLiteral("favorites-hint"))->isVisible());

        sortSelector()->setCurrentIndex(0);
        emit sortSelector()->activated(0);
        QTRY_COMPARE(c().documents().favoriteSort(), QStringLiteral("manual"));
        QVERIFY(list()->reorderable());
        // Sorting by name changed the display alone. The manual order is still stored and comes
        // back as it was.
        QCOMPARE(listIds(), idsOf(stations));
    }

    void gridViewAndBack() {
        signIn();
        const QList<Station> stations = favorite(4);
        button("favorites-view")->click();
        // The view is kept in the account, so the switch shows after a delay and is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(page()->gridShown(), kWait);
        FavoriteGridView *grid = page()->grid();
        QVERIFY(grid->isVisible());
        // The tooltip names the view that a click leads to, not the one being shown.
        QCOMPARE(button("favorites-view")->toolTip(), QStringLiteral("List view"));
        QVERIFY(!page()->findChild<QLabel *>(QStringLiteral("favorites-hint"))->isVisible());
        QCOMPARE(grid->model()->rowCount(), 4);
        // Three square cells across, 12 pixels apart, in the manual order.
        const QRect first = grid->visualRect(grid->model()->index(0, 0));
        const QRect second = grid->visualRect(grid->model()->index(1, 0));
        const QRect fourth = grid->visualRect(grid->model()->index(3, 0));
        QCOMPARE(first.width(), first.height());
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A cell from 0
        // to 99 and the next at 112 give 112 - 99 - 1 = 12, the gap.
        QCOMPARE(second.left() - first.right() - 1, FavoriteGridView::kGap);
        // Three cells fit in a line, so the fourth starts the second line, right under the first.
        QCOMPARE(fourth.left(), first.left());
        QCOMPARE(fourth.top() - first.bottom() - 1, FavoriteGridView::kGap);

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
        QTRY_VERIFY_WITH_TIMEOUT(c().playback().station() &&
                                     c().playback().station()->id() == stations.at(1).id(),
                                 kWait);

        button("favorites-view")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page()->gridShown(), kWait);
        QCOMPARE(button("favorites-view")->toolTip(), QStringLiteral("Logo view"));
    }

    void moveToAnotherGroup() {
        signIn();
        const QList<Station> stations = favorite(3);
        QString jazz;
        runCoroutine([](RadioController &controller, QString &id) -> QCoro::Task<> {
            id = co_await controller.documents().createFavoriteGroup(QStringLiteral("Jazz"));
        }(c(), jazz));
        page()->setSelectedGroupId(QStringLiteral("default"));
        // A copy of the whole document. Comparing against it later shows that nothing was written
        // at all, not merely that the list looks the same.
        const AccountState before = c().documents().state();

        // The current group: nothing happens.
        list()->setFocus();
        list()->setCurrentIndex(list()->stationModel()->index(0));
        // The menu key opens the menu for the current row, which is why focus and current index
        // are set first.
        QTest::keyClick(list(), Qt::Key_Menu);
        MoveToGroupMenu *menu = nullptr;
        QTRY_VERIFY((menu = visibleChild<MoveToGroupMenu>(*page())) != nullptr);
        // Entry 0 is a disabled heading and the groups follow: 1 is "Default", 2 is "Jazz". The
        // indexes used below rest on this order.
        QCOMPARE(menu->actions().size(), 3);
        QVERIFY(!menu->actions().at(0)->isEnabled());
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Move to group"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Default"));
        QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("Jazz"));
        // The favorite is already in this group, so choosing it must leave the document untouched.
        menu->actions().at(1)->trigger();
        QTRY_VERIFY(!menu->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(listIds().size(), 3);
        QVERIFY(c().documents().state() == before);

        // Dismissed: nothing either.
        const QRect row = list()->visualRect(list()->stationModel()->index(1));
        QContextMenuEvent dismissed(QContextMenuEvent::Mouse, row.center(),
                                    list()->viewport()->mapToGlobal(row.center()));
        // The event is sent straight to the viewport in place of a right-click, with the position
        // both in the viewport and on the screen.
        QApplication::sendEvent(list()->viewport(), &dismissed);
        QTRY_VERIFY((menu = visibleChild<MoveToGroupMenu>(*page())) != nullptr);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(listIds().size(), 3);
        QVERIFY(c().documents().state() == before);

        // Another group: the favorite moves there.
        QContextMenuEvent chosen(QContextMenuEvent::Mouse, row.center(),
                                 list()->viewport()->mapToGlobal(row.center()));
        QApplication::sendEvent(list()->viewport(), &chosen);
        QTRY_VERIFY((menu = visibleChild<MoveToGroupMenu>(*page())) != nullptr);
        menu->actions().at(2)->trigger();
        // The favorite leaves the displayed group, and the two others keep their order.
        QTRY_COMPARE_WITH_TIMEOUT(listIds(),
                                  (QStringList{stations.at(0).id(), stations.at(2).id()}), kWait);
        QCOMPARE(idsOf(c().favoritesInGroup(jazz)), QStringList{stations.at(1).id()});
    }

    // A drag by the handle, then a sync, a second device and a restart keep the new order.
    void reorderByDragLasts() {
        signIn();
        const QList<Station> stations = favorite(4);
        QCOMPARE(listIds(), idsOf(stations));
        QVERIFY(list()->reorderable());

        // A press on the handle and a drop at the row's own place changes nothing.
        const qint64 revision = c().documents().revision();
        // Ten pixels are too few to reach another row, so this drop must neither write an order
        // nor show a message.
        dragHandle(0, 10);
        QCoreApplication::processEvents();
        QCOMPARE(listIds(), idsOf(stations));
        QVERIFY(snackText().isEmpty());

        // Dragged down past two rows: from 0 to 2.
        dragHandle(0, 2 * StationRowDelegate::kRowHeight);
        // Taking row 0 out and putting it back at position 2 turns 0, 1, 2, 3 into 1, 2, 0, 3.
        const QStringList expected{stations.at(1).id(), stations.at(2).id(), stations.at(0).id(),
                                   stations.at(3).id()};
        QTRY_COMPARE_WITH_TIMEOUT(listIds(), expected, kWait);
        // The account data must agree with the display, so the new order is more than a change in
        // the view.
        QCOMPARE(idsOf(c().favoritesInGroup(QStringLiteral("default"))), expected);
        // A press on the handle neither played nor opened anything.
        QVERIFY(!c().playback().station());

        // Dragged up from the last row to the top.
        dragHandle(3, -3 * StationRowDelegate::kRowHeight - 20);
        // Starts from 1, 2, 0, 3; moving the last row to the front gives 3, 1, 2, 0. The drag goes
        // 20 pixels further than three rows, so it ends clearly at the top.
        const QStringList moved{stations.at(3).id(), stations.at(1).id(), stations.at(2).id(),
                                stations.at(0).id()};
        QTRY_COMPARE_WITH_TIMEOUT(listIds(), moved, kWait);

        runCoroutine(c().documents().refreshState());
        // A higher revision shows that the document really changed since before the first drag.
        QVERIFY(c().documents().revision() > revision);
        QCOMPARE(listIds(), moved);
        // Comes after the sync above, so the second device can already read the new order.
        QCOMPARE(cloudOrder(), moved);

        // restart() is followed by startApp(), since the new window has to be built and the tab
        // chosen again. The user must still be signed in.
        harness_->restart();
        startApp();
        QVERIFY(c().session().account().has_value());
        QCOMPARE(listIds(), moved);
    }

    void reorderByKeyboardLasts() {
        signIn();
        const QList<Station> stations = favorite(3);
        list()->setFocus();
        list()->setCurrentIndex(list()->stationModel()->index(2));

        // Alt with an arrow key moves the current row by one place: 0, 1, 2 becomes 0, 2, 1.
        QTest::keyClick(list(), Qt::Key_Up, Qt::AltModifier);
        QStringList expected{stations.at(0).id(), stations.at(2).id(), stations.at(1).id()};
        QTRY_COMPARE_WITH_TIMEOUT(listIds(), expected, kWait);
        // The moved row stays the current one, so the next key moves it again.
        QTRY_COMPARE(list()->currentIndex().row(), 1);
        QTest::keyClick(list(), Qt::Key_Up, Qt::AltModifier);
        // The second press moves the same station once more, to the top: 2, 0, 1.
        expected = QStringList{stations.at(2).id(), stations.at(0).id(), stations.at(1).id()};
        QTRY_COMPARE_WITH_TIMEOUT(listIds(), expected, kWait);
        QTRY_COMPARE(list()->currentIndex().row(), 0);
        // At the top there is nowhere to go.
        QTest::keyClick(list(), Qt::Key_Up, Qt::AltModifier);
        // Nothing is expected to change, so there is no condition to wait for. Pending events are
        // run instead, then the order is compared.
        QCoreApplication::processEvents();
        QCOMPARE(listIds(), expected);
        QTest::keyClick(list(), Qt::Key_Down, Qt::AltModifier);
        // One step down from the top, which brings back 0, 2, 1, the order after the first press.
        expected = QStringList{stations.at(0).id(), stations.at(2).id(), stations.at(1).id()};
        QTRY_COMPARE_WITH_TIMEOUT(listIds(), expected, kWait);

        // The last move has to reach the account before cloudOrder() reads it through another
        // harness.
        runCoroutine(c().documents().refreshState());
        QCOMPARE(cloudOrder(), expected);
        harness_->restart();
        startApp();
        // After the restart, the list must show the order made by keyboard without any further
        // action.
        QCOMPARE(listIds(), expected);
    }
};

// Supplies main() with a QApplication. The moc file follows because the Q_OBJECT class is defined
// in this source file.
QTEST_MAIN(TestFavoritesPage)
#include "tst_favorites_page.moc"
