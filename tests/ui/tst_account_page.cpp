#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "embedding/method_channel.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tools/standin/server/standin_server.h"
#include "ui/account/account_edit_page.h"
#include "ui/account/delete_account_dialog.h"
#include "ui/account/delete_apple_account_dialog.h"
#include "ui/account/login_dialog.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/widgets/page_stack.h"

#include <httplib.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <mutex>

using Json = nlohmann::ordered_json;

namespace {

const QString kPassword = QStringLiteral("correct horse");

// Looks through all descendants, not just direct children. The result is null when no widget has
// both the name and the type, so the object names here must match those the pages set.
template <typename T> T *child(const QWidget *root, const char *name) {
    return root->findChild<T *>(QLatin1String(name));
}

// Polls the top-level widgets while events keep running, so a dialog that opens a little after the
// click is found as well. The result of the wait is dropped because `found` already tells: it
// stays null on a timeout, which callers check. Asking for visibility passes over a dialog that is
// closed but not yet deleted.
template <typename T> T *shownDialog() {
    T *found = nullptr;
    (void)QTest::qWaitFor([&] {
        // The loop runs to its end, so of two visible dialogs of this type the last one listed is
        // returned.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible()) {
                found = dialog;
            }
        }
        return found != nullptr;
    });
    return found;
}

// Repeats U+1D400, which takes a surrogate pair in UTF-16: astral(60) holds 60 code points, but
// its size() is 120. The count handed to fromUcs4 is in code points.
QString astral(int count) {
    return QString::fromUcs4(std::u32string(static_cast<std::size_t>(count), U'\U0001D400').data(),
                             count);
}

} // namespace

// Qt Test runs the private slots as tests, feeds each one the rows of the slot with the same name
// plus `_data`, and calls cleanup() after every test and every row.
class TestAccountPage : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first app exists. Test mode keeps the standard paths apart from the
    // user's own files, and the preferred language is pinned because the tests compare English
    // texts.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        standin_ = std::make_unique<StandinServer>(cheapHashingStandin());
        standin_->start();
    }

    // Runs after failed tests too, since a failed check merely returns from its test. Faults have
    // to be cleared here because several tests inject one that they expect no request to meet, and
    // it could otherwise hit the next test's requests.
    void cleanup() {
        harness_.reset();
        standin_->clearFaults();
    }

    // The expected values come from open(), which signs up with `email_` and the name Ada. The
    // password fields must start empty, since text in them would count as input on the next save.
    void fieldsAreFilledFromTheProfile() {
        AccountEditPage *page = open();
        QVERIFY(page);
        QCOMPARE(child<QLabel>(page, "account-title")->text(), QStringLiteral("Edit account"));
        QCOMPARE(field(page, "profile-email")->text(), email_);
        QCOMPARE(field(page, "profile-name")->text(), QStringLiteral("Ada"));
        QVERIFY(!field(page, "profile-email")->isReadOnly());
        // The field's name goes along as the message, so a failure in the loop says which of the
        // three fields it was.
        for (const char *name :
             {"profile-current-password", "profile-new-password", "profile-confirm-password"}) {
            QVERIFY2(field(page, name)->isVisible(), name);
            QVERIFY2(field(page, name)->text().isEmpty(), name);
            QCOMPARE(field(page, name)->echoMode(), QLineEdit::Password);
        }
        QCOMPARE(child<QPushButton>(page, "profile-save")->text(), QStringLiteral("Save changes"));
        QCOMPARE(child<QLabel>(page, "delete-account-title")->text(),
                 QStringLiteral("Delete account"));
        QCOMPARE(child<QPushButton>(page, "delete-account")->text(),
                 QStringLiteral("Delete account"));
        QVERIFY(!child<QLabel>(page, "profile-error")->isVisible());
        QVERIFY(field(page, "profile-email")->hasFocus());
    }

    // Each row gives the text for the five fields and the message expected from the save. A row
    // that breaks two rules at once also fixes which check comes first.
    void checksRefuseBeforeAnyRequest_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        // Marks a field to be left as the profile filled it. An empty string could not serve, as
        // it stands for a field that is really empty.
        const QString same = QStringLiteral("<same>");
        const QString emailMessage = QStringLiteral("Enter a valid email address");
        const QString nameMessage = QStringLiteral("Name must be 1–60 characters");
        const QString passwordMessage = QStringLiteral("Password must be 8–256 characters");
        const QString currentMessage = QStringLiteral("Enter your current password");
        // 89 letters and the 12 characters of "@example.org" make 101. The row expects the same
        // message as for a malformed address.
        const QString long101 = QString(89, QLatin1Char('a')) + QStringLiteral("@example.org");
        QTest::newRow("e-mail form")
            << QStringLiteral("ada") << same << kPassword << QString() << QString() << emailMessage;
        QTest::newRow("e-mail of 101")
            << long101 << same << kPassword << QString() << QString() << emailMessage;
        // Three blanks count as no name, which fits the trimming in aNewNameNeedsNoPassword(). No
        // current password is given, so the name is checked without one.
        QTest::newRow("blank name")
            << same << QStringLiteral("   ") << QString() << QString() << QString() << nameMessage;
        QTest::newRow("61 code points") << same << QString(61, QLatin1Char('n')) << QString()
                                        << QString() << QString() << nameMessage;
        // The new password has 7 characters and the confirmation differs from it as well.
        // Expecting the length message shows that the length is checked before the match.
        QTest::newRow("7-point password, length first")
            << same << same << kPassword << QStringLiteral("1234567") << QStringLiteral("other")
            << passwordMessage;
        QTest::newRow("passwords differ")
            << same << same << kPassword << QStringLiteral("new password")
            << QStringLiteral("new passwort") << QStringLiteral("New passwords do not match");
        // The new password is long enough and confirmed, so the missing current password is the
        // sole reason to refuse.
        QTest::newRow("new password without current")
            << same << same << QString() << QStringLiteral("new password")
            << QStringLiteral("new password") << currentMessage;
        // A changed e-mail asks for the current password just as a new password does, even with
        // both new password fields empty.
        QTest::newRow("new e-mail without current")
            << QStringLiteral("other@example.org") << same << QString() << QString() << QString()
            << currentMessage;
    }

    // Types one row into the page and saves. The fault is injected after open(), because signing
    // in and loading the profile must still succeed; it names no method, so it is not limited to
    // the PATCH of a save.
    void checksRefuseBeforeAnyRequest() {
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        AccountEditPage *page = open();
        QVERIFY(page);
        // Any request would fail loudly instead.
        standin_->injectFault({{"kind", "status"}, {"path", "/api/v1/me"}, {"status", 500}});
        if (email != QLatin1String("<same>")) {
            field(page, "profile-email")->setText(email);
        }
        if (name != QLatin1String("<same>")) {
            field(page, "profile-name")->setText(name);
        }
        field(page, "profile-current-password")->setText(current);
        field(page, "profile-new-password")->setText(fresh);
        field(page, "profile-confirm-password")->setText(confirm);
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        // Checked with no wait after the click: a request on its way would show as busy here, so a
        // refusal has to happen within the click itself.
        QVERIFY(!page->busy());
        QCOMPARE(page->error(), message);
        QCOMPARE(child<QLabel>(page, "profile-error")->text(), message);
        QVERIFY(child<QLabel>(page, "profile-error")->isVisible());
        // A refused save must leave the page open, so that the input can be corrected.
        QCOMPARE(harness_->app().pages()->top(), page);
    }

    // The `email` column is a mere flag: any text makes the test type the account's address in
    // capitals, since the address is not known until open() has made it.
    void nothingChangedClosesWithoutARequest_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("as filled") << QString() << QString();
        QTest::newRow("e-mail in capitals") << QStringLiteral("upper") << QString();
        // With the new password empty there is nothing to confirm, so the lone confirmation is
        // neither a change nor a mismatch.
        QTest::newRow("confirmation alone") << QString() << QStringLiteral("new password");
    }

    // A save with nothing to send closes the page within the click, which is why depth() is
    // compared without waiting. A request would meet the injected 500 and keep the page open. The
    // current password is typed in every row to show that it does not count as a change.
    void nothingChangedClosesWithoutARequest() {
        QFETCH(QString, email);
        QFETCH(QString, confirm);
        AccountEditPage *page = open();
        QVERIFY(page);
        standin_->injectFault({{"kind", "status"}, {"path", "/api/v1/me"}, {"status", 500}});
        if (!email.isEmpty()) {
            field(page, "profile-email")->setText(email_.toUpper());
        }
        field(page, "profile-current-password")->setText(QStringLiteral("typed anyway"));
        field(page, "profile-confirm-password")->setText(confirm);
        // The page leaves the stack at once but is deleted later, so `page` must not be used after
        // the click. The QPointer turns null when the deletion happens.
        QPointer<AccountEditPage> guard(page);
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QCOMPARE(harness_->app().pages()->depth(), 0);
        QTRY_VERIFY(!guard);
    }

    // A name can be saved with all password fields empty. The blanks around "  Ada Lovelace " are
    // trimmed, and the result is compared twice, in the app's session and on the service, so a
    // change made just locally would not pass.
    void aNewNameNeedsNoPassword() {
        AccountEditPage *page = open();
        QVERIFY(page);
        field(page, "profile-name")->setText(QStringLiteral("  Ada Lovelace "));
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        // These three checks must directly follow the click, before events run and the answer can
        // end the busy state. Both buttons are off meanwhile, so no second request can start from
        // them.
        QVERIFY(page->busy());
        QVERIFY(!child<QPushButton>(page, "profile-save")->isEnabled());
        QVERIFY(!child<QPushButton>(page, "delete-account")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(harness_->app().pages()->depth(), 0, 20000);
        QCOMPARE(profile("nickname"), QStringLiteral("Ada Lovelace"));
        QCOMPARE(cloudProfile()["nickname"].get<std::string>(), std::string("Ada Lovelace"));
    }

    // Sixty characters outside the basic plane are 120 UTF-16 units and pass.
    void sixtyAstralCharactersPass() {
        AccountEditPage *page = open();
        QVERIFY(page);
        field(page, "profile-name")->setText(astral(60));
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(harness_->app().pages()->depth(), 0, 20000);
        // Comparing the whole string, not just its length, would also reveal a surrogate pair cut
        // in half.
        QCOMPARE(profile("nickname"), astral(60));
    }

    // No current password is typed. If the capitals counted as a new e-mail, the save would be
    // refused as in the row "new e-mail without current"; instead the name is saved and the
    // address stays in lower case.
    void theEmailInCapitalsGoesWithANameChange() {
        AccountEditPage *page = open();
        QVERIFY(page);
        field(page, "profile-email")->setText(email_.toUpper());
        field(page, "profile-name")->setText(QStringLiteral("Grace"));
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(harness_->app().pages()->depth(), 0, 20000);
        QCOMPARE(profile("nickname"), QStringLiteral("Grace"));
        QCOMPARE(profile("account"), email_);
    }

    // Two saves on one page: the first is refused by the service for its password, the second goes
    // through. Raising the counter gives an address that no other test has taken.
    void aNewEmailNeedsTheRightPassword() {
        AccountEditPage *page = open();
        QVERIFY(page);
        const QString fresh = QStringLiteral("moved%1@example.org").arg(++accounts_);
        field(page, "profile-email")->setText(fresh);
        field(page, "profile-current-password")->setText(QStringLiteral("wrong password"));
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QVERIFY(page->busy());
        // Unlike the page's own checks, this refusal needs an answer from the service, so the page
        // first turns busy and then has to become usable again.
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 20000);
        QCOMPARE(page->error(), QStringLiteral("The current password is incorrect"));
        QVERIFY(child<QPushButton>(page, "profile-save")->isEnabled());
        QCOMPARE(harness_->app().pages()->top(), page);
        QCOMPARE(profile("account"), email_);

        // Just the password is replaced. The new e-mail is still in its field from the first try,
        // which the second save relies on.
        field(page, "profile-current-password")->setText(kPassword);
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(harness_->app().pages()->depth(), 0, 20000);
        QCOMPARE(profile("account"), fresh);
    }

    // The new password starts and ends with a blank, and signing in with exactly that text shows
    // that passwords, unlike names, are not trimmed.
    void aNewPasswordSignsInAfterwards() {
        AccountEditPage *page = open();
        QVERIFY(page);
        field(page, "profile-current-password")->setText(kPassword);
        field(page, "profile-new-password")->setText(QStringLiteral(" brand new "));
        field(page, "profile-confirm-password")->setText(QStringLiteral(" brand new "));
        // Enter in a field saves as the button does.
        QTest::keyClick(field(page, "profile-confirm-password"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(harness_->app().pages()->depth(), 0, 20000);
        // Signing out first matters: otherwise the account found at the end could be left over
        // from the old session. The address is unchanged, so `email_` still fits.
        runCoroutine(harness_->controller().session().logout());
        runCoroutine(harness_->controller().login(email_, QStringLiteral(" brand new ")));
        QVERIFY(harness_->controller().session().account());
    }

    // The error line shows the message that the service sent. The typed name stays in the field
    // for another try, while the session keeps the old one.
    void serviceFailuresShowInTheErrorLine() {
        AccountEditPage *page = open();
        QVERIFY(page);
        // The fault is limited to PATCH, the method of the save, so that reading the same path is
        // not disturbed.
        standin_->injectFault({{"kind", "status"},
                               {"path", "/api/v1/me"},
                               {"method", "PATCH"},
                               {"status", 503},
                               {"message", "Maintenance"},
                               {"code", "maintenance"}});
        field(page, "profile-name")->setText(QStringLiteral("Bo"));
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 20000);
        QCOMPARE(page->error(), QStringLiteral("Maintenance"));
        QCOMPARE(field(page, "profile-name")->text(), QStringLiteral("Bo"));
        QCOMPARE(profile("nickname"), QStringLiteral("Ada"));
    }

    // A 401 is treated differently from the 503 above: the text is the app's own, and the session
    // loses its account. The page stays open, which allows the second click below.
    void anExpiredSessionSignsOutAndSays() {
        AccountEditPage *page = open();
        QVERIFY(page);
        standin_->injectFault(
            {{"kind", "status"}, {"path", "/api/v1/me"}, {"method", "PATCH"}, {"status", 401}});
        field(page, "profile-name")->setText(QStringLiteral("Bo"));
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 20000);
        QCOMPARE(page->error(), QStringLiteral("Login expired. Please sign in again."));
        QVERIFY(!harness_->controller().session().account());
        // Signed out now: the first check refuses.
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QCOMPARE(page->error(), QStringLiteral("Sign in first"));
    }

    // Goes through the dialog three ways: nothing typed, which the dialog refuses itself; blanks,
    // which the service refuses; and the right password, which deletes the account and signs out.
    void deletionAsksForThePassword() {
        AccountEditPage *page = open();
        QVERIFY(page);
        QTest::mouseClick(child<QPushButton>(page, "delete-account"), Qt::LeftButton);
        DeleteAccountDialog *dialog = shownDialog<DeleteAccountDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Permanently delete account"));
        // Keyboard focus depends on the window being active, so this wait has to come before the
        // focus check and the keys.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *password = child<QLineEdit>(dialog, "delete-account-password");
        QTRY_VERIFY(password->hasFocus());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->fieldError(), QStringLiteral("Enter your current password"));

        // Blanks are passed on as typed, and the service refuses them.
        QTest::keyClicks(password, QStringLiteral("   "));
        QTest::mouseClick(child<QPushButton>(dialog, "confirm-delete-account"), Qt::LeftButton);
        // The service's refusal appears on the page and not in the dialog, so another try starts
        // from the page's button again.
        QTRY_COMPARE_WITH_TIMEOUT(page->error(),
                                  QStringLiteral("The current password is incorrect"), 20000);
        QVERIFY(!page->busy());
        QVERIFY(harness_->controller().session().account());

        QTest::mouseClick(child<QPushButton>(page, "delete-account"), Qt::LeftButton);
        // The first dialog may not be deleted yet, but shownDialog() skips it as it is no longer
        // visible.
        dialog = shownDialog<DeleteAccountDialog>();
        QVERIFY(dialog);
        QTest::keyClicks(child<QLineEdit>(dialog, "delete-account-password"), kPassword);
        QTest::keyClick(child<QLineEdit>(dialog, "delete-account-password"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(harness_->app().pages()->depth(), 0, 20000);
        QVERIFY(!harness_->controller().session().account());
        // Deleting the account also has to empty the app's keychain, so that no stored sign-in is
        // left behind.
        QVERIFY(harness_->keychain().values.isEmpty());
        // The account is gone on the service.
        httplib::Client cloud("127.0.0.1", standin_->port());
        // Asks the service directly, past the app. The password is the right one, so a 401 means
        // that the account itself no longer exists.
        const auto login = cloud.Post(
            "/api/v1/auth/login",
            Json{{"account", email_.toStdString()}, {"password", kPassword.toStdString()}}.dump(),
            "application/json");
        // The result is empty when no answer came at all, so this check must precede reading the
        // status.
        QVERIFY(login);
        QCOMPARE(login->status, 401);
    }

    // Neither key deletes: Enter with nothing typed asks for the password, Esc cancels.
    void enterAndEscNeverDeleteTheAccount() {
        AccountEditPage *page = open();
        QVERIFY(page);
        QTest::mouseClick(child<QPushButton>(page, "delete-account"), Qt::LeftButton);
        DeleteAccountDialog *dialog = shownDialog<DeleteAccountDialog>();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // The keys below go to whichever widget has the focus, as they would for a user, so the
        // focus is settled first. The cast gives both sides the same type, which the comparison
        // needs.
        QTRY_COMPARE(QApplication::focusWidget(),
                     static_cast<QWidget *>(child<QLineEdit>(dialog, "delete-account-password")));
        // Counts how often the dialog ends: zero after Enter shows that it stayed open, and one
        // with Rejected after Esc shows that it was cancelled.
        QSignalSpy finished(dialog, &QDialog::finished);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(dialog->fieldError(), QStringLiteral("Enter your current password"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        // Lets work queued by the closing dialog run, so that a deletion started late would show
        // in the checks below.
        QCoreApplication::processEvents();
        QVERIFY(!page->busy());
        QVERIFY(page->error().isEmpty());
        QVERIFY(harness_->controller().session().account());
        QCOMPARE(harness_->app().pages()->top(), page);
    }

    // The right password is typed before cancelling, so that the choice of button alone keeps the
    // account.
    void cancellingTheDeletionChangesNothing() {
        AccountEditPage *page = open();
        QVERIFY(page);
        QTest::mouseClick(child<QPushButton>(page, "delete-account"), Qt::LeftButton);
        DeleteAccountDialog *dialog = shownDialog<DeleteAccountDialog>();
        QVERIFY(dialog);
        QTest::keyClicks(child<QLineEdit>(dialog, "delete-account-password"), kPassword);
        QPointer<DeleteAccountDialog> gone(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "cancel-delete-account"), Qt::LeftButton);
        QTRY_VERIFY(!gone);
        QVERIFY(!page->busy());
        QVERIFY(harness_->controller().session().account());
        QCOMPARE(harness_->app().pages()->top(), page);
    }

    // The answer is held back for 300 ms, so the back button is pressed while the save is still
    // under way. Leaving does not cancel the request, and its late answer must neither touch the
    // page that is gone nor pop another one.
    void theBackButtonLeavesAndLateAnswersAreDropped() {
        AccountEditPage *page = open();
        QVERIFY(page);
        standin_->injectFault({{"kind", "delay"}, {"path", "/api/v1/me"}, {"ms", 300}});
        field(page, "profile-name")->setText(QStringLiteral("Late"));
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QVERIFY(page->busy());
        QPointer<AccountEditPage> guard(page);
        QTest::mouseClick(child<QToolButton>(page, "account-back"), Qt::LeftButton);
        QCOMPARE(harness_->app().pages()->depth(), 0);
        // Waits on the controller instead of page->busy(), as the page may already be deleted by
        // now.
        QTRY_VERIFY_WITH_TIMEOUT(!harness_->controller().activity().syncing(), 20000);
        QTRY_VERIFY(!guard);
        // The change itself went through; nothing else was popped.
        QCOMPARE(profile("nickname"), QStringLiteral("Late"));
        QCOMPARE(harness_->app().pages()->depth(), 0);
        QVERIFY(harness_->home().isVisible());
    }

    // Runs against a small server of its own, whose profile says `hasPassword` is false. The page
    // then offers the name for editing, keeps the e-mail read-only, hides the password fields and
    // uses a deletion dialog without a password field.
    void anAccountWithoutPasswordGetsTheReducedPage() {
        LocalHttpServer server;
        // The handlers run on the server's threads, so both of those that use `stored` take this
        // lock.
        std::mutex mutex;
        Json stored{{"id", 7},
                    {"account", "apple@example.org"},
                    {"nickname", "Apple User"},
                    {"hasPassword", false}};
        server.server().Get("/api/v1/me", [&](const httplib::Request &, httplib::Response &res) {
            const std::scoped_lock lock(mutex);
            res.set_content(stored.dump(), "application/json");
        });
        // Stores just the nickname and answers with the whole profile, so the renamed value
        // reaches the app through the reply to its save.
        server.server().Patch("/api/v1/me",
                              [&](const httplib::Request &req, httplib::Response &res) {
                                  const Json body = Json::parse(req.body);
                                  const std::scoped_lock lock(mutex);
                                  stored["nickname"] = body["nickname"];
                                  res.set_content(stored.dump(), "application/json");
                              });
        server.server().Get("/api/v1/me/state",
                            [](const httplib::Request &, httplib::Response &res) {
                                res.set_content(R"({"revision":0,"state":{}})", "application/json");
                            });
        server.start();
        // The app goes before its server, which would otherwise wait for its idle connections.
        const auto appFirst = qScopeGuard([this] { harness_.reset(); });
        harness_ = std::make_unique<UiTestHarness>(server.url());
        // Answers every call on this channel with the same token, whatever the method. It is set
        // before showApp(), because the app has to find the token while starting: this test never
        // signs in.
        MethodChannel(&harness_->hostMessenger(), QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(std::string("apple-token"));
            });
        showApp();
        QVERIFY(harness_->controller().session().account());
        AccountEditPage *page = openFromAvatar();
        QVERIFY(page);

        auto *email = field(page, "profile-email");
        QVERIFY(email->isReadOnly());
        bool noteShown = false;
        // The note is looked up by its text. A hidden label with that text does not count, because
        // the user could not read it.
        for (QLabel *label : page->findChildren<QLabel *>()) {
            noteShown =
                noteShown ||
                (label->isVisible() &&
                 label->text() == QStringLiteral("Email is provided by your Apple account"));
        }
        QVERIFY(noteShown);
        for (const char *name :
             {"profile-current-password", "profile-new-password", "profile-confirm-password"}) {
            QVERIFY2(!field(page, name)->isVisible(), name);
        }

        // Enter and Esc both cancel: the focus starts on Cancel.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QTest::mouseClick(child<QPushButton>(page, "delete-account"), Qt::LeftButton);
            auto *dialog = shownDialog<DeleteAppleAccountDialog>();
            QVERIFY(dialog);
            QVERIFY(!dialog->findChild<QLineEdit *>());
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            // Enter presses the focused button, so the loop must wait until the focus is on Cancel
            // before it sends the key.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(child<QPushButton>(
                                                          dialog, "cancel-delete-apple-account")));
            QSignalSpy finished(dialog, &QDialog::finished);
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(finished.count(), 1);
            QVERIFY(finished.first().first().toInt() != int(QDialog::Accepted));
        }
        QCoreApplication::processEvents();
        QVERIFY(!page->busy());
        QVERIFY(page->error().isEmpty());

        QTest::mouseClick(child<QPushButton>(page, "delete-account"), Qt::LeftButton);
        auto *dialog = shownDialog<DeleteAppleAccountDialog>();
        QVERIFY(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "confirm-delete-apple-account"),
                          Qt::LeftButton);
        // Confirming goes no further than this message here, and the account must still be signed
        // in afterwards.
        QTRY_COMPARE(page->error(), QStringLiteral("Sign in with Apple requires iOS"));
        QVERIFY(!page->busy());
        QVERIFY(harness_->controller().session().account());

        // The e-mail cannot change here, even typed in by other means.
        email->setText(QStringLiteral("other@example.org"));
        // Being read-only stops a user's typing but not setText(), so here the save itself has to
        // notice the changed address and refuse it.
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QCOMPARE(page->error(),
                 QStringLiteral("Apple sign-in accounts cannot directly change email or password"));
        // Puts the old address back, as the rename below would otherwise be refused for the same
        // reason.
        email->setText(QStringLiteral("apple@example.org"));

        field(page, "profile-name")->setText(QStringLiteral("Renamed"));
        QTest::mouseClick(child<QPushButton>(page, "profile-save"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(harness_->app().pages()->depth(), 0, 20000);
        QCOMPARE(profile("nickname"), QStringLiteral("Renamed"));
    }

    // A new user's first visit, typed key by key: register in the sign-in dialog, a save the
    // service refuses, more typing, a second save, then a refused and a real deletion. The
    // refused save used to leave the heap corrupted for the typing that followed.
    void aNewUserTypesThroughSignInAndTheAccountPage() {
        harness_ = std::make_unique<UiTestHarness>(standin_->url());
        showApp();
        RadioHomeState &home = harness_->home();
        home.setSelectedTab(RadioHomeState::MeTab);
        QTest::mouseClick(child<QPushButton>(&home, "profile-sign-in"), Qt::LeftButton);
        LoginDialog *login = shownDialog<LoginDialog>();
        QVERIFY(login);
        QVERIFY(QTest::qWaitForWindowActive(login));
        // The dialog opens for signing in; this button turns it to registration, which the
        // nickname typed below belongs to.
        QTest::mouseClick(child<QPushButton>(login, "login-switch-mode"), Qt::LeftButton);
        email_ = QStringLiteral("typist%1@example.org").arg(++accounts_);
        // The two leading blanks are typed on purpose. `email_` is kept without them, and the
        // later comparison with the session's address shows that they were trimmed.
        type(child<QLineEdit>(login, "login-email"), QStringLiteral("  ") + email_);
        type(child<QLineEdit>(login, "login-password"), kPassword);
        type(child<QLineEdit>(login, "login-nickname"), QStringLiteral(" Ada Typist "));
        QPointer<LoginDialog> loginGone(login);
        QTest::mouseClick(child<QPushButton>(login, "login-submit"), Qt::LeftButton);
        // The closed dialog may be merely hidden or already deleted. Testing the QPointer first
        // covers both and avoids calling into a deleted object.
        QTRY_VERIFY_WITH_TIMEOUT(!loginGone || !loginGone->isVisible(), 30000);
        QVERIFY(harness_->controller().session().account());
        QCOMPARE(profile("nickname"), QStringLiteral("Ada Typist"));

        AccountEditPage *page = openFromAvatar();
        QVERIFY(page);
        // The counter was raised for this account above, so the same number with another prefix is
        // still a free address.
        const QString moved = QStringLiteral("moved%1@example.org").arg(accounts_);
        retype(field(page, "profile-email"), moved);
        type(field(page, "profile-current-password"), QStringLiteral("wrong password"));
        QTest::keyClick(field(page, "profile-current-password"), Qt::Key_Return);
        QVERIFY(page->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 20000);
        QCOMPARE(page->error(), QStringLiteral("The current password is incorrect"));
        QCOMPARE(profile("account"), email_);

        // More typing on the same page, in every field, then the right password.
        retype(field(page, "profile-name"), QStringLiteral("Ada Lovelace"));
        // Four backspaces turn "Ada Lovelace" into "Ada Love", and typing "Byron" at the end gives
        // "Ada LoveByron", as compared below.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(field(page, "profile-name"), Qt::Key_Backspace);
        }
        type(field(page, "profile-name"), QStringLiteral("Byron"));
        type(field(page, "profile-new-password"), QStringLiteral("brand new words"));
        type(field(page, "profile-confirm-password"), QStringLiteral("brand new words"));
        // The refused password is still in the field, so it has to be overtyped and not added to.
        // The new e-mail is also still there: this one save changes address, name and password
        // together.
        retype(field(page, "profile-current-password"), kPassword);
        QCOMPARE(field(page, "profile-name")->text(), QStringLiteral("Ada LoveByron"));
        QTest::keyClick(field(page, "profile-confirm-password"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(harness_->app().pages()->depth(), 0, 20000);
        QCOMPARE(profile("account"), moved);
        QCOMPARE(profile("nickname"), QStringLiteral("Ada LoveByron"));

        page = openFromAvatar();
        QVERIFY(page);
        // The save above set "brand new words", so the first password, ending in z, is refused and
        // the second deletes the account.
        for (const QString &password :
             {QStringLiteral("brand new wordz"), QStringLiteral("brand new words")}) {
            QTest::mouseClick(child<QPushButton>(page, "delete-account"), Qt::LeftButton);
            auto *dialog = shownDialog<DeleteAccountDialog>();
            QVERIFY(dialog);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            type(child<QLineEdit>(dialog, "delete-account-password"), password);
            QTest::keyClick(child<QLineEdit>(dialog, "delete-account-password"), Qt::Key_Return);
            if (password.endsWith(QLatin1Char('z'))) {
                QTRY_COMPARE_WITH_TIMEOUT(
                    page->error(), QStringLiteral("The current password is incorrect"), 20000);
                // The error text may appear shortly before the busy state ends, and the next
                // round's click needs the button enabled again.
                QTRY_VERIFY(!page->busy());
                type(field(page, "profile-name"), QStringLiteral(" still typing"));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(harness_->app().pages()->depth(), 0, 20000);
        QVERIFY(!harness_->controller().session().account());
    }

private:
    // Clicks into `field` and types `text` at its end, key by key.
    static void type(QLineEdit *field, const QString &text) {
        QTest::mouseClick(field, Qt::LeftButton);
        // The click may place the cursor inside the text, so End makes sure that the new text is
        // added behind it.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, text);
    }

    // Clicks into `field`, selects what it holds and types `text` over it.
    static void retype(QLineEdit *field, const QString &text) {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
    }

    // Starts an app on the shared service, signs up a new account named Ada and opens its page. It
    // sets `harness_` and `email_`, which the tests go on using. Null means that the sign-up or
    // the opening failed, so callers check the result before anything else.
    AccountEditPage *open() {
        harness_ = std::make_unique<UiTestHarness>(standin_->url());
        showApp();
        email_ = QStringLiteral("page%1@example.org").arg(++accounts_);
        runCoroutine(harness_->controller().login(email_, kPassword, QStringLiteral("Ada"), true),
                     std::chrono::seconds(30));
        if (!harness_->controller().session().account()) {
            return nullptr;
        }
        return openFromAvatar();
    }

    // Needs a running app with an account signed in. The avatar button is reached through the Me
    // tab, so that tab is selected first. Null comes back when the button is missing or hidden, or
    // when the click did not put an account page on top of the stack.
    AccountEditPage *openFromAvatar() {
        RadioHomeState &home = harness_->home();
        home.setSelectedTab(RadioHomeState::MeTab);
        auto *avatar = child<QToolButton>(&home, "profile-avatar-edit");
        if (!avatar || !avatar->isVisible()) {
            return nullptr;
        }
        QTest::mouseClick(avatar, Qt::LeftButton);
        return qobject_cast<AccountEditPage *>(harness_->app().pages()->top());
    }

    // Expects `harness_` to be set already. The window is exposed, then activated, and then the
    // app is awaited, because the tests depend on focus and on key events reaching the window.
    void showApp() {
        RadioApp &app = harness_->createApp();
        app.resize(480, 760);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QVERIFY(harness_->waitUntilReady());
    }

    static QLineEdit *field(const QWidget *page, const char *name) {
        return child<QLineEdit>(page, name);
    }

    // Reads the session's copy of the account, not the service. With no account, a missing key or
    // a value that is not a string it gives an empty string, so a comparison fails cleanly without
    // an exception.
    QString profile(const char *key) const {
        const auto &account = harness_->controller().session().account();
        if (!account || !account->contains(key) || !(*account)[key].is_string()) {
            return {};
        }
        return QString::fromStdString((*account)[key].get<std::string>());
    }

    // Reads the profile from the service with the app's own token, so it has to be called while
    // the app is signed in. Without any answer the result is a null value.
    Json cloudProfile() const {
        httplib::Client cloud("127.0.0.1", standin_->port());
        const httplib::Headers auth{
            {"Authorization",
             "Bearer " + harness_->controller().api().token().value_or(QString()).toStdString()}};
        const auto answer = cloud.Get("/api/v1/me", auth);
        return answer ? Json::parse(answer->body) : Json();
    }

    // Members are destroyed in reverse order, so an app that is still there goes before the
    // service it talks to.
    std::unique_ptr<StandinServer> standin_;
    std::unique_ptr<UiTestHarness> harness_;
    // The address the current test signed up with, kept for comparing with what the page, the
    // session and the service report.
    QString email_;
    // Not reset by cleanup(), because the service keeps running with the accounts made so far.
    // open() raises it first, so its addresses count up from 1.
    int accounts_ = 0;
};

QTEST_MAIN(TestAccountPage)
#include "tst_account_page.moc"
