#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tools/standin/server/standin_server.h"
#include "ui/account/login_dialog.h"
#include "ui/me/elided_text.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// The two messages are compared word for word in English, which is why initTestCase pins the
// system language to en-US.
const QString kEmailMessage = QStringLiteral("Enter a valid email address");
const QString kPasswordMessage = QStringLiteral("Password must be 8–256 characters");

// Repeats a whole code point, which the QString(count, QChar) constructor cannot do beyond U+FFFF.
// Seven emoji from here make a QString of size 14, as each takes two UTF-16 units.
QString repeated(char32_t codePoint, int count) {
    return QString::fromUcs4(std::u32string(static_cast<std::size_t>(count), codePoint).data(),
                             count);
}

// Searches all descendants by type and object name and gives null when nothing matches. Apart from
// openDialog(), the callers use the result unchecked, so a renamed widget must be renamed here
// too.
template <typename T> T *child(const QWidget *root, const char *name) {
    return root->findChild<T *>(QLatin1String(name));
}

} // namespace

class TestSignInDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        // Built here rather than as a plain member because it takes the settings from
        // cheapHashingStandin().
        standin_ = std::make_unique<StandinServer>(cheapHashingStandin());
        standin_->start();
    }

    void init() {
        harness_ = std::make_unique<UiTestHarness>(standin_->url());
        RadioApp &app = harness_->createApp();
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness_->waitUntilReady());
        // openDialog() needs the sign-in button to be visible, and that button is on the Me tab.
        harness_->home().setSelectedTab(RadioHomeState::MeTab);
    }

    // Runs after failed tests as well, so no window or session is carried into the next one.
    void cleanup() { harness_.reset(); }

    void opensFromTheMeTabInSignInMode() {
        LoginDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isModal());
        QCOMPARE(child<QLabel>(dialog, "login-title")->text(), QStringLiteral("Sign in"));
        QVERIFY(!child<QLineEdit>(dialog, "login-nickname")->isVisible());
        QCOMPARE(child<QPushButton>(dialog, "login-switch-mode")->text(),
                 QStringLiteral("Register"));
        QCOMPARE(child<QPushButton>(dialog, "login-cancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(child<QPushButton>(dialog, "login-submit")->text(), QStringLiteral("Sign in"));
        QVERIFY(!child<QLabel>(dialog, "login-error")->isVisible());
        QCOMPARE(child<QLineEdit>(dialog, "login-password")->echoMode(), QLineEdit::Password);
        // The field column is 350 wide; the three buttons share the row equally.
        QCOMPARE(child<QLineEdit>(dialog, "login-email")->width(), 350);
        // The widths may differ by one pixel, since a row seldom divides evenly by three. The sum
        // allows for two gaps of 8 and 2 pixels of rounding: for a row of 350, three buttons of
        // 111 make 333 and pass the limit of 332, while three of 110 would not.
        auto *row = child<QWidget>(dialog, "login-actions-row");
        const int share = child<QPushButton>(dialog, "login-submit")->width();
        QVERIFY(qAbs(child<QPushButton>(dialog, "login-cancel")->width() - share) <= 1);
        QVERIFY(qAbs(child<QPushButton>(dialog, "login-switch-mode")->width() - share) <= 1);
        QVERIFY(share * 3 >= row->width() - 2 * 8 - 2);
        QTest::mouseClick(child<QPushButton>(dialog, "login-cancel"), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        // Cancelling must leave the session without an account.
        QVERIFY(!harness_->controller().session().account());
    }

    // Each row holds an e-mail, a password and the expected refusal. An empty message means that
    // the dialog accepts the input and hands it to the server.
    void validationRefusesBeforeAnyCall_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        const QString good = QStringLiteral("correct horse");
        const QString mail = QStringLiteral("nobody@example.org");
        // 88 letters plus the 12 characters of @example.org make exactly 100, the longest address
        // accepted; the row with one more letter in front is refused. The comparison below guards
        // this sum against edits.
        const QString hundred = QString(88, QLatin1Char('a')) + QStringLiteral("@example.org");
        QCOMPARE(hundred.size(), 100);
        QTest::newRow("blank email") << QString() << good << kEmailMessage;
        QTest::newRow("no dot after the at")
            << QStringLiteral("ada@localhost") << good << kEmailMessage;
        QTest::newRow("non-ASCII letter")
            << QStringLiteral("adä@example.org") << good << kEmailMessage;
        QTest::newRow("101 characters") << QLatin1Char('b') + hundred << good << kEmailMessage;
        // The password is too short as well, so the row fixes the order of the checks: only the
        // e-mail message may appear.
        QTest::newRow("both wrong, e-mail first")
            << QStringLiteral("ada") << QStringLiteral("x") << kEmailMessage;
        QTest::newRow("7 code points") << mail << QStringLiteral("1234567") << kPasswordMessage;
        QTest::newRow("257 code points")
            << mail << QString(257, QLatin1Char('p')) << kPasswordMessage;
        // Seven emoji are 14 UTF-16 units, so a check on QString::size() would let them pass. The
        // refusal shows that code points are counted.
        QTest::newRow("7 emoji") << mail << repeated(U'\U0001F600', 7) << kPasswordMessage;
        QTest::newRow("blanks count") << mail << QStringLiteral("       ") << kPasswordMessage;
        // These pass and reach the service, which does not know the address.
        QTest::newRow("100 characters") << hundred << good << QString();
        // Blanks around the address do not make it invalid, unlike blanks in a password, which
        // count as characters.
        QTest::newRow("blanks around the e-mail")
            << QStringLiteral("  ") + mail + QStringLiteral(" ") << good << QString();
        QTest::newRow("8 code points") << mail << QStringLiteral("12345678") << QString();
        QTest::newRow("256 code points") << mail << QString(256, QLatin1Char('p')) << QString();
        QTest::newRow("8 emoji") << mail << repeated(U'\U0001F600', 8) << QString();
        // One blank and seven digits reach the minimum of eight only if the password is not
        // trimmed before it is measured.
        QTest::newRow("a leading blank counts") << mail << QStringLiteral(" 1234567") << QString();
    }

    // Takes one of two paths by the expected message: a refusal has to be there right after the
    // click, while accepted input starts a call that ends in the server's error.
    void validationRefusesBeforeAnyCall() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        LoginDialog *dialog = openDialog();
        QVERIFY(dialog);
        child<QLineEdit>(dialog, "login-email")->setText(email);
        child<QLineEdit>(dialog, "login-password")->setText(password);
        QTest::mouseClick(child<QPushButton>(dialog, "login-submit"), Qt::LeftButton);
        if (message.isEmpty()) {
            // Handed on at once: the call is running.
            QVERIFY(dialog->busy());
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 20000);
            // This text differs from both validation messages, so it shows that the input got past
            // the dialog's own checks.
            QCOMPARE(dialog->error(), QStringLiteral("Incorrect email or password"));
        } else {
            // Checked without waiting: a refusal must not have started a call.
            QVERIFY(!dialog->busy());
            QCOMPARE(dialog->error(), message);
            QCOMPARE(child<QLabel>(dialog, "login-error")->text(), message);
            QVERIFY(child<QLabel>(dialog, "login-error")->isVisible());
        }
        // The dialog stays open after either kind of error, so the input can be corrected.
        QVERIFY(dialog->isVisible());
    }

    void createsAnAccountAndCloses() {
        LoginDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "login-switch-mode"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(dialog, "login-title")->text(), QStringLiteral("Create account"));
        QVERIFY(child<QLineEdit>(dialog, "login-nickname")->isVisible());
        QCOMPARE(child<QPushButton>(dialog, "login-submit")->text(), QStringLiteral("Register"));
        QCOMPARE(child<QPushButton>(dialog, "login-switch-mode")->text(),
                 QStringLiteral("Already have an account"));
        const QString email = nextEmail();
        // The blanks around the e-mail and the nickname must be gone from the account compared
        // below.
        child<QLineEdit>(dialog, "login-email")->setText(QStringLiteral(" ") + email);
        child<QLineEdit>(dialog, "login-password")->setText(QStringLiteral("correct horse"));
        child<QLineEdit>(dialog, "login-nickname")->setText(QStringLiteral("  Ada  "));
        // The dialog may be destroyed once it closes. The guard then turns null, so the wait can
        // accept both a hidden and a deleted dialog without touching a dangling pointer.
        QPointer<LoginDialog> guard(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "login-submit"), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 20000);
        const auto &profile = harness_->controller().session().account();
        QVERIFY(profile);
        QCOMPARE(QString::fromStdString((*profile)["nickname"].get<std::string>()),
                 QStringLiteral("Ada"));
        QCOMPARE(QString::fromStdString((*profile)["account"].get<std::string>()), email);
        // Each test has its own harness, so the single keychain entry comes from this
        // registration.
        QCOMPARE(harness_->keychain().values.size(), 1);
        // The Me tab shows who is signed in.
        QCOMPARE(child<ElidedText>(&harness_->home(), "me-account-title")->text(),
                 QStringLiteral("Ada"));
        QVERIFY(child<QPushButton>(&harness_->home(), "profile-sign-out")->isVisible());
    }

    // The password goes out as typed: blanks around it are part of it.
    void signsInWithThePasswordAsTyped() {
        const QString email = nextEmail();
        const QString password = QStringLiteral(" pass word ");
        // The account is set up through the controller, not the dialog, so its password surely
        // contains the outer blanks. Logging out brings back the sign-in button that openDialog()
        // clicks.
        runCoroutine(harness_->controller().login(email, password, QStringLiteral("Bo"), true));
        runCoroutine(harness_->controller().session().logout());
        QVERIFY(!harness_->controller().session().account());

        LoginDialog *dialog = openDialog();
        QVERIFY(dialog);
        child<QLineEdit>(dialog, "login-email")->setText(email);
        // Without its blanks the password still has nine characters and passes the length check,
        // so the refusal must come from the server.
        child<QLineEdit>(dialog, "login-password")->setText(password.trimmed());
        QTest::mouseClick(child<QPushButton>(dialog, "login-submit"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 20000);
        QCOMPARE(dialog->error(), QStringLiteral("Incorrect email or password"));

        // A dialog that trimmed its input would fail here, as it would send the same password as
        // in the first attempt.
        child<QLineEdit>(dialog, "login-password")->setText(password);
        QPointer<LoginDialog> guard(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "login-submit"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!guard || !guard->isVisible(), 20000);
        QVERIFY(harness_->controller().session().account());
    }

    // Follows one failing call from start to end: while it runs, the buttons are disabled and the
    // dialog cannot be dismissed; afterwards the buttons, their text and the typed input are back
    // for another try.
    void aRunningCallDisablesEverythingUntilItFails() {
        LoginDialog *dialog = openDialog();
        QVERIFY(dialog);
        child<QLineEdit>(dialog, "login-email")->setText(QStringLiteral("nobody@example.org"));
        child<QLineEdit>(dialog, "login-password")->setText(QStringLiteral("correct horse"));
        auto *submit = child<QPushButton>(dialog, "login-submit");
        QTest::mouseClick(submit, Qt::LeftButton);

        // These checks come straight after the click, because the state they look at ends as soon
        // as the server answers.
        QVERIFY(dialog->busy());
        QCOMPARE(submit->text(), QStringLiteral("Please wait…"));
        for (const char *name : {"login-switch-mode", "login-cancel", "login-submit"}) {
            QVERIFY2(!child<QPushButton>(dialog, name)->isEnabled(), name);
        }
        // Neither Esc nor closing the window ends a running sign-in.
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        // Still visible after both attempts to dismiss it; the call then goes on to its normal
        // end.
        QVERIFY(dialog->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 20000);
        QCOMPARE(child<QLabel>(dialog, "login-error")->text(),
                 QStringLiteral("Incorrect email or password"));
        QCOMPARE(submit->text(), QStringLiteral("Sign in"));
        for (const char *name : {"login-switch-mode", "login-cancel", "login-submit"}) {
            QVERIFY2(child<QPushButton>(dialog, name)->isEnabled(), name);
        }
        QVERIFY(dialog->isVisible());
        // The fields keep what was typed.
        QCOMPARE(child<QLineEdit>(dialog, "login-email")->text(),
                 QStringLiteral("nobody@example.org"));
    }

    // Unlike the e-mail and the password, the nickname is not checked by the dialog. It is busy
    // right after the click, and the error arrives with the server's answer.
    void anEmptyNicknameIsSentAndTheServiceRefusesIt() {
        LoginDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "login-switch-mode"), Qt::LeftButton);
        child<QLineEdit>(dialog, "login-email")->setText(nextEmail());
        child<QLineEdit>(dialog, "login-password")->setText(QStringLiteral("correct horse"));
        QTest::mouseClick(child<QPushButton>(dialog, "login-submit"), Qt::LeftButton);
        QVERIFY(dialog->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->busy(), 20000);
        QCOMPARE(dialog->error(), QStringLiteral("Name must be 1-60 characters"));
        // A refused registration leaves the dialog in its create-account mode.
        QCOMPARE(child<QPushButton>(dialog, "login-submit")->text(), QStringLiteral("Register"));
    }

    // Goes to create-account mode and back, and expects the typed texts and the last error to
    // survive the first switch and the error also the second.
    void switchingModeKeepsTextsAndTheError() {
        LoginDialog *dialog = openDialog();
        QVERIFY(dialog);
        child<QLineEdit>(dialog, "login-email")->setText(QStringLiteral("ada"));
        child<QLineEdit>(dialog, "login-nickname")->setText(QStringLiteral("Ada"));
        // The password is empty too, but the e-mail is checked first, so its message is the one to
        // follow through the switches.
        QTest::mouseClick(child<QPushButton>(dialog, "login-submit"), Qt::LeftButton);
        QCOMPARE(dialog->error(), kEmailMessage);
        QTest::mouseClick(child<QPushButton>(dialog, "login-switch-mode"), Qt::LeftButton);
        QVERIFY(dialog->createAccount());
        QCOMPARE(child<QLabel>(dialog, "login-error")->text(), kEmailMessage);
        QVERIFY(child<QLabel>(dialog, "login-error")->isVisible());
        QCOMPARE(child<QLineEdit>(dialog, "login-email")->text(), QStringLiteral("ada"));
        QCOMPARE(child<QLineEdit>(dialog, "login-nickname")->text(), QStringLiteral("Ada"));
        // Typing does not clear the message either; the next submit does.
        QTest::keyClicks(child<QLineEdit>(dialog, "login-email"), QStringLiteral("@example.org"));
        QCOMPARE(dialog->error(), kEmailMessage);
        QTest::mouseClick(child<QPushButton>(dialog, "login-switch-mode"), Qt::LeftButton);
        QVERIFY(!dialog->createAccount());
        QCOMPARE(dialog->error(), kEmailMessage);
    }

    // The first name in each list is where the focus starts, and it is repeated at the end to
    // check that Tab wraps round. Create-account mode adds the nickname between the password and
    // the buttons.
    void keyboardReachesEveryControlInReadingOrder_data() {
        QTest::addColumn<bool>("createAccount");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("sign in") << false << QStringList{"login-email",       "login-password",
                                                         "login-switch-mode", "login-cancel",
                                                         "login-submit",      "login-email"};
        QTest::newRow("create account")
            << true
            << QStringList{"login-email",  "login-password", "login-nickname", "login-switch-mode",
                           "login-cancel", "login-submit",   "login-email"};
    }

    void keyboardReachesEveryControlInReadingOrder() {
        QFETCH(bool, createAccount);
        QFETCH(QStringList, order);
        LoginDialog *dialog = openDialog();
        QVERIFY(dialog);
        if (createAccount) {
            QTest::mouseClick(child<QPushButton>(dialog, "login-switch-mode"), Qt::LeftButton);
            // Clicking the switch button can take the focus, so it is put back on the e-mail
            // field, where the expected order begins.
            child<QLineEdit>(dialog, "login-email")->setFocus();
        }
        // QApplication::focusWidget() is null while no window of the app is active, so the loop
        // must not start before the dialog is active.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), order.first());
        for (qsizetype step = 1; step < order.size(); ++step) {
            // The key goes to whichever widget has the focus now, so each step goes on from the
            // one before. With seven names in the create-account list, Tab is pressed six times.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), order.at(step));
        }
    }

    // Return in the e-mail field submits: the incomplete address brings up the validation message.
    // As that refusal starts no call, Esc can then close the dialog, with the result of a cancel.
    void enterSubmitsAndEscCancels() {
        LoginDialog *dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *email = child<QLineEdit>(dialog, "login-email");
        QTRY_VERIFY(email->hasFocus());
        QTest::keyClicks(email, QStringLiteral("ada"));
        QTest::keyClick(email, Qt::Key_Return);
        QCOMPARE(dialog->error(), kEmailMessage);

        QTest::keyClick(email, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

private:
    // Clicks the sign-in button of the Me tab and returns the visible dialog. Gives null when the
    // button is missing or hidden, as after a sign-in, or when no dialog shows up before the wait
    // ends, so callers check the result first.
    LoginDialog *openDialog() {
        RadioHomeState &home = harness_->home();
        auto *signIn = child<QPushButton>(&home, "profile-sign-in");
        if (!signIn || !signIn->isVisible()) {
            return nullptr;
        }
        QTest::mouseClick(signIn, Qt::LeftButton);
        LoginDialog *dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            // Looks through all dialogs below the home widget and takes only a visible one, since
            // a dialog closed earlier may still exist as a hidden child.
            for (LoginDialog *candidate : home.findChildren<LoginDialog *>()) {
                if (candidate->isVisible()) {
                    dialog = candidate;
                }
            }
            return dialog != nullptr;
        });
        return dialog;
    }

    QString nextEmail() { return QStringLiteral("listener%1@example.org").arg(++accounts_); }

    // Declared before the harness, so on destruction the harness goes first and the server it
    // talks to outlives it.
    std::unique_ptr<StandinServer> standin_;
    std::unique_ptr<UiTestHarness> harness_;
    int accounts_ = 0;
};

QTEST_MAIN(TestSignInDialog)
#include "tst_sign_in_dialog.moc"
