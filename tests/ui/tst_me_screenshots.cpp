// Pictures of the Me tab, its dialogs and the account page for review, written to
// $QUILLON_BINARY_DIR/screenshots/ in English and Chinese at 1x and 2x. Every one of the ten
// languages is laid out too, and no text may be cut off in any of them.

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "embedding/method_channel.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/unnamed_controls.h"
#include "tools/standin/server/standin_server.h"
#include "ui/account/account_edit_page.h"
#include "ui/account/delete_account_dialog.h"
#include "ui/account/delete_apple_account_dialog.h"
#include "ui/account/login_dialog.h"
#include "ui/me/alarm_fade_dialog.h"
#include "ui/me/conflict_dialog.h"
#include "ui/me/me_page.h"
#include "ui/me/proxy_dialog.h"
#include "ui/me/settings_row.h"
#include "ui/me/update_dialog.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/widgets/page_stack.h"

#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// Served as the signed-in profile in appleAccount(). With hasPassword false, the delete button
// there is expected to open DeleteAppleAccountDialog, where screens() gets DeleteAccountDialog.
const char *const kAppleProfile =
    R"({"id":7,"account":"apple.listener@example.org","nickname":"Apple Listener","hasPassword":false})";
const char *const kEmptyState = R"({"revision":0,"state":{}})";

// Searches the whole subtree by object name and gives null if nothing of type T has that name.
// Most callers use the result unchecked, so renaming a control in the UI means renaming it here
// too.
template <typename T> T *child(const QWidget *root, const char *name) {
    return root->findChild<T *>(QLatin1String(name));
}

// Polls the top-level windows until a visible T turns up, because a dialog may appear only some
// time after the click that asks for it. Gives null when qWaitFor's default timeout runs out, so
// callers test the result before using it.
template <typename T> T *shownDialog() {
    T *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible()) {
                found = dialog;
            }
        }
        return found != nullptr;
    });
    if (found) {
        found->activateWindow();
        (void)QTest::qWaitForWindowActive(found);
    }
    return found;
}

// Leaves by the Escape key and waits until the dialog is hidden, so that the next step starts with
// the main window free. A null dialog is ignored.
void close(QDialog *dialog) {
    if (dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        (void)QTest::qWaitFor([dialog] { return !dialog->isVisible(); });
    }
}

} // namespace

class TestMeScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Test mode moves Qt's standard paths to separate test folders, so the run does not touch
        // the user's own data. It has to be set before the first app is built.
        QStandardPaths::setTestModeEnabled(true);
        // Fixes the system language, so that the app's starting language does not depend on the
        // machine. desktopWindow() relies on this, as it sets no language in the app.
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        folder_ = screenshotFolder();
        QVERIFY(QDir().mkpath(folder_));
        standin_ = std::make_unique<StandinServer>(cheapHashingStandin());
        standin_->start();
    }

    // Qt Test calls this after each row, a failed one included, so no app is carried over into the
    // next row.
    void cleanup() { harness_.reset(); }

    void screens_data() { languages(); }

    void screens() {
        QFETCH(QString, language);
        language_ = language;
        // The same test object serves all the rows, so clipped texts found in the previous
        // language would otherwise be reported again here.
        clipped_.clear();
        harness_ = std::make_unique<UiTestHarness>(standin_->url());
        showApp();
        RadioHomeState &home = harness_->home();
        MePage &me = *qobject_cast<MePage *>(home.page(RadioHomeState::MeTab));

        capture(&harness_->app(), QStringLiteral("me-signed-out"));

        QTest::mouseClick(child<QPushButton>(&me, "profile-sign-in"), Qt::LeftButton);
        if (auto *dialog = shownDialog<LoginDialog>()) {
            capture(dialog, QStringLiteral("sign-in"));
            // Input meant to be refused: "listener" is no full email address. It is submitted in
            // the dialog's other mode, which has the nickname field, to get the error into the
            // picture.
            child<QLineEdit>(dialog, "login-email")->setText(QStringLiteral("listener"));
            child<QLineEdit>(dialog, "login-password")->setText(QStringLiteral("secret"));
            QTest::mouseClick(child<QPushButton>(dialog, "login-switch-mode"), Qt::LeftButton);
            child<QLineEdit>(dialog, "login-nickname")->setText(QStringLiteral("Ada"));
            QTest::mouseClick(child<QPushButton>(dialog, "login-submit"), Qt::LeftButton);
            capture(dialog, QStringLiteral("sign-in-create-error"));
            // The narrowest labels: the buttons while a call runs.
            child<QLineEdit>(dialog, "login-email")->setText(QStringLiteral("nobody@example.org"));
            child<QLineEdit>(dialog, "login-password")->setText(QStringLiteral("correct horse"));
            // Switches back to the first mode, so that the next submit is a plain sign-in with a
            // well-formed address.
            QTest::mouseClick(child<QPushButton>(dialog, "login-switch-mode"), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(dialog, "login-submit"), Qt::LeftButton);
            capture(dialog, QStringLiteral("sign-in-busy"));
            // The picture before this needs the call still running, but the dialog is closed only
            // once the call has ended.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 20000);
            close(dialog);
        } else {
            QFAIL("no sign-in dialog");
        }

        QTest::mouseClick(child<SettingsRow>(&me, "me-proxy-settings"), Qt::LeftButton);
        if (auto *dialog = shownDialog<ProxyDialog>()) {
            child<QLineEdit>(dialog, "proxy-url")->setText(QStringLiteral("https://proxy.example"));
            QTest::mouseClick(child<QPushButton>(dialog, "proxy-save"), Qt::LeftButton);
            capture(dialog, QStringLiteral("proxy-error"));
            close(dialog);
        }

        QTest::mouseClick(child<SettingsRow>(&me, "me-check-update"), Qt::LeftButton);
        if (auto *dialog = shownDialog<UpdateDialog>()) {
            capture(dialog, QStringLiteral("update"));
            close(dialog);
        } else {
            QFAIL("no update dialog");
        }

        // Signed in, with everything switched on.
        RadioController &controller = harness_->controller();
        runCoroutine(controller.login(QStringLiteral("listener.%1@example.org").arg(language),
                                      QStringLiteral("correct horse"),
                                      QStringLiteral("Ada Lovelace"), true),
                     std::chrono::seconds(30));
        QVERIFY(controller.session().account());
        runCoroutine(controller.updateDeviceSettings(
            {.proxy = QStringLiteral("socks5://127.0.0.1:7890"), .useProxy = true}));
        // The alarm settings belong to the account document, unlike the proxy, which is a device
        // setting. The start of 20 is the value both sides move away from in makeConflict().
        runCoroutine(controller.documents().mutate([](AccountState &document) {
            document["settings"]["alarmFadeEnabled"] = true;
            document["settings"]["alarmFadeStart"] = 20;
        }));
        child<SettingsRow>(&me, "me-proxy")->setFocus(Qt::TabFocusReason);
        capture(&harness_->app(), QStringLiteral("me-signed-in"));
        // The end of the list: contact, version, update check.
        auto *scroll = child<QScrollArea>(&me, "me-scroll");
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        capture(&harness_->app(), QStringLiteral("me-signed-in-end"));
        // Back to the top, so that the later pictures of this tab do not show the end of the list.
        scroll->verticalScrollBar()->setValue(0);

        QTest::mouseClick(child<SettingsRow>(&me, "me-alarm-fade-settings"), Qt::LeftButton);
        if (auto *dialog = shownDialog<AlarmFadeDialog>()) {
            capture(dialog, QStringLiteral("ramp"));
            close(dialog);
        } else {
            QFAIL("no ramp dialog");
        }

        // Needs the signed-in session from above, since it uses the session's token to write to
        // the cloud.
        makeConflict();
        capture(&harness_->app(), QStringLiteral("me-conflict"));
        QTest::mouseClick(child<SettingsRow>(&me, "me-sync"), Qt::LeftButton);
        if (auto *dialog = shownDialog<ConflictDialog>()) {
            capture(dialog, QStringLiteral("conflict"));
            close(dialog);
        } else {
            QFAIL("no conflict dialog");
        }

        QTest::mouseClick(child<QToolButton>(&me, "profile-avatar-edit"), Qt::LeftButton);
        // The account editor is a page on the app's stack and not a dialog, so it is looked up
        // there. The cast gives null if some other page is on top.
        auto *page = qobject_cast<AccountEditPage *>(harness_->app().pages()->top());
        QVERIFY(page);
        capture(&harness_->app(), QStringLiteral("account"));
        // The two entries differ, "new password" against "other", so that saving brings up the
        // error for the next picture.
        child<QLineEdit>(page, "profile-new-password")->setText(QStringLiteral("new password"));
        child<QLineEdit>(page, "profile-confirm-password")->setText(QStringLiteral("other"));
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        capture(&harness_->app(), QStringLiteral("account-error"));

        QTest::mouseClick(child<QPushButton>(page, "delete-account"), Qt::LeftButton);
        if (auto *dialog = shownDialog<DeleteAccountDialog>()) {
            // Return is pressed with no password typed, so the picture shows how the dialog
            // answers an empty confirmation.
            QTest::keyClick(child<QLineEdit>(dialog, "delete-account-password"), Qt::Key_Return);
            capture(dialog, QStringLiteral("delete-account"));
            close(dialog);
        } else {
            QFAIL("no delete dialog");
        }
        harness_->app().pages()->pop();

        // Checked once at the end, so that one run lists the clipped texts of all the screens in
        // this language and not just the first.
        QVERIFY2(clipped_.isEmpty(), qPrintable(clipped_.join(QLatin1Char('\n'))));
    }

    void appleAccount_data() { languages(); }

    void appleAccount() {
        QFETCH(QString, language);
        language_ = language;
        clipped_.clear();
        // Local to the test, so it is destroyed when the function returns, which is before
        // cleanup() runs. The guard below is declared later and so fires earlier, and cleanup()
        // then finds harness_ already empty.
        LocalHttpServer server;
        server.server().Get("/api/v1/me", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(kAppleProfile, "application/json");
        });
        server.server().Get("/api/v1/me/state",
                            [](const httplib::Request &, httplib::Response &res) {
                                res.set_content(kEmptyState, "application/json");
                            });
        server.start();
        // The app goes before its server, which would otherwise wait for its idle connections.
        const auto appFirst = qScopeGuard([this] { harness_.reset(); });
        harness_ = std::make_unique<UiTestHarness>(server.url());
        // Answers every call on this channel with the same token, whatever the method, so the app
        // finds a stored credential and starts signed in. It must be in place before showApp()
        // creates the app.
        MethodChannel(&harness_->hostMessenger(), QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(std::string("apple-token"));
            });
        showApp();
        // Clears any error left from starting up, and the explicit notification lets the widgets
        // follow, so that it does not appear in the pictures.
        harness_->controller().setError(std::nullopt);
        harness_->controller().notifyListeners();
        QVERIFY(harness_->controller().session().account());
        MePage &me = *qobject_cast<MePage *>(harness_->home().page(RadioHomeState::MeTab));
        QTest::mouseClick(child<QToolButton>(&me, "profile-avatar-edit"), Qt::LeftButton);
        auto *page = qobject_cast<AccountEditPage *>(harness_->app().pages()->top());
        QVERIFY(page);
        QTest::mouseClick(child<QPushButton>(page, "delete-account"), Qt::LeftButton);
        if (auto *dialog = shownDialog<DeleteAppleAccountDialog>()) {
            capture(dialog, QStringLiteral("delete-apple-account"));
            QTest::mouseClick(child<QPushButton>(dialog, "confirm-delete-apple-account"),
                              Qt::LeftButton);
        } else {
            QFAIL("no delete dialog");
        }
        // The test registers no route for deleting, only the two GET replies, and waits for the
        // page to report an error. That message is part of the next picture.
        QTRY_VERIFY(!page->error().isEmpty());
        capture(&harness_->app(), QStringLiteral("account-apple"));
        QVERIFY2(clipped_.isEmpty(), qPrintable(clipped_.join(QLatin1Char('\n'))));
    }

    // The Me tab in a desktop window's default size, with the focus on a row.
    void desktopWindow() {
        // There is no data row here, so the language is set by hand. capture() uses it for the
        // file name and to decide whether a picture is written.
        language_ = QStringLiteral("en");
        harness_ = std::make_unique<UiTestHarness>(standin_->url());
        // Built without showApp(), which would force the narrow 420 by 760 window.
        RadioApp &app = harness_->createApp();
        app.resize(app.sizeHint());
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QVERIFY(harness_->waitUntilReady());
        harness_->home().setSelectedTab(RadioHomeState::MeTab);
        MePage &me = *qobject_cast<MePage *>(harness_->home().page(RadioHomeState::MeTab));
        child<SettingsRow>(&me, "me-alarm-fade")->setFocus(Qt::TabFocusReason);
        capture(&app, QStringLiteral("me-desktop"));
    }

private:
    // Shared by both data functions. Each row is named after its language code, so a single
    // language can be run alone, as in screens:zh.
    void languages() {
        QTest::addColumn<QString>("language");
        for (const QString &code : l10n::supportedLanguageCodes()) {
            QTest::newRow(qPrintable(code)) << code;
        }
    }

    // Language and tab are set only once the app is ready. harness_ must already exist, and
    // language_ must hold the row's code.
    void showApp() {
        RadioApp &app = harness_->createApp();
        app.resize(420, 760);
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QVERIFY(harness_->waitUntilReady());
        harness_->setLanguage(language_);
        harness_->home().setSelectedTab(RadioHomeState::MeTab);
    }

    // Checks the widget in every language, then writes its picture only for some. Clipped texts
    // are collected for the caller to judge at the end, while an unnamed control fails at once,
    // before any picture is written.
    void capture(QWidget *widget, const QString &name) {
        // The window in front, so that the focus shows.
        widget->activateWindow();
        (void)QTest::qWaitForWindowActive(widget);
        // Layout requests travel up one level per pass.
        for (int pass = 0; pass < 4; ++pass) {
            QApplication::processEvents();
        }
        const QStringList clipped = UiTestHarness::clippedTexts(widget);
        if (!clipped.isEmpty()) {
            clipped_.append(name + QStringLiteral(" (") + language_ + QStringLiteral("): ") +
                            clipped.join(QStringLiteral("; ")));
        }
        const QStringList unnamed = unnamedControls(widget);
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(name + QStringLiteral(" (") + language_ + QStringLiteral("): ") +
                            unnamed.join(QStringLiteral("; "))));
        // Only English and Chinese get pictures by default. Setting SHOT_ALL to a non-empty value
        // writes them for the other languages as well.
        if (language_ != QLatin1String("en") && language_ != QLatin1String("zh") &&
            qEnvironmentVariableIsEmpty("SHOT_ALL")) {
            return;
        }
        // The language ends the name, as in me-signed-in-zh, so the rows do not overwrite each
        // other's pictures.
        writeScreenshots(*widget, folder_, name + QLatin1Char('-') + language_);
    }

    // This device changes the ramp's start while the cloud has moved on.
    void makeConflict() {
        RadioController &controller = harness_->controller();
        // Starting from 20, this device goes to 30 and the cloud to 40, so neither side can simply
        // take over the other's value. The local change is made first, so that it exists when the
        // refresh brings in the cloud's.
        runCoroutine(controller.documents().mutate(
            [](AccountState &document) { document["settings"]["alarmFadeStart"] = 30; }));
        // A separate client plays another device on the same account. Its calls block this thread,
        // so the app's event loop does not turn between the read and the write.
        httplib::Client cloud("127.0.0.1", standin_->port());
        const httplib::Headers auth{
            {"Authorization",
             "Bearer " + controller.api().token().value_or(QString()).toStdString()}};
        const auto current = cloud.Get("/api/v1/me/state", auth);
        QVERIFY(current && current->status == 200);
        Json body = Json::parse(current->body);
        body["state"]["settings"]["alarmFadeStart"] = 40;
        const auto put =
            cloud.Put("/api/v1/me/state", auth,
                      Json{{"revision", body["revision"]}, {"state", body["state"]}}.dump(),
                      "application/json");
        QVERIFY(put && put->status == 200);
        // The controller is a parameter and not a capture, because a coroutine's frame keeps its
        // parameters but not the captures of the lambda that started it.
        runCoroutine([](RadioController &c) -> QCoro::Task<> {
            try {
                co_await c.documents().refreshState();
            } catch (...) {
                // The conflict is what this wants.
            }
        }(controller));
        // The swallowed exception proves nothing by itself, so the conflict is confirmed here
        // before the caller takes its pictures.
        QTRY_VERIFY(controller.documents().hasConflict());
    }

    QString folder_;
    QString language_;
    // One entry for each capture with cut-off text: picture name, language in brackets, then the
    // texts.
    QStringList clipped_;
    std::unique_ptr<StandinServer> standin_;
    // Declared after standin_, so it is destroyed first and the app never outlives the server it
    // talks to.
    std::unique_ptr<UiTestHarness> harness_;
};

// Supplies a main() with a QApplication, which the widgets need, and runs the private slots in the
// order they are declared.
QTEST_MAIN(TestMeScreenshots)
#include "tst_me_screenshots.moc"
