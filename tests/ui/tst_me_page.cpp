#include "base/l10n/l10n.h"
#include "core/account/sync_engine.h"
#include "core/radio_controller.h"
#include "core/settings/preference_keys.h"
#include "embedding/method_channel.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "tools/standin/server/release_endpoints.h"
#include "tools/standin/server/standin_server.h"
#include "ui/account/account_edit_page.h"
#include "ui/account/login_dialog.h"
#include "ui/me/alarm_fade_dialog.h"
#include "ui/me/conflict_dialog.h"
#include "ui/me/elided_text.h"
#include "ui/me/language_menu.h"
#include "ui/me/me_page.h"
#include "ui/me/proxy_dialog.h"
#include "ui/me/settings_row.h"
#include "ui/me/update_dialog.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/widgets/page_stack.h"
#include "ui/widgets/toggle_switch.h"

#include <httplib.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <mutex>

using Json = nlohmann::ordered_json;

namespace {

template <typename T> T *child(const QWidget *root, const char *name) {
    return root->findChild<T *>(QLatin1String(name));
}

// Answers of a release service, for the update check.
const char *const kAnswer0 = R"({"available":false})";
const char *const kAnswer1 =
    R"({"available":"true","release":{"version":"9","url":"https://a.example/"}})";
const char *const kAnswer2 = R"({"available":true,"release":[1]})";
const char *const kAnswer3 =
    R"({"available":true,"release":{"version":"2.0","notes":"  ","url":"https://dl.example/q.dmg"}})";
const char *const kAnswer4 = R"({"available":true,"release":{"url":"https://dl.example/q.dmg"}})";
const char *const kAnswer5 =
    R"({"available":true,"release":{"version":"2","url":"http://dl.example/q.dmg"}})";
const char *const kAnswer6 = R"({"available":true,"release":{"version":"2","url":42}})";
const char *const kAnswer7 =
    R"({"available":true,"release":{"version":"2","url":"https://dl example/%zz"}})";
const char *const kAnswer8 =
    R"({"available":true,"release":{"version":"2","url":"https://fail.example/"}})";
const char *const kAnswer9 = R"({"error":{"message":"Release service down","code":"x"}})";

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
    return found;
}

} // namespace

/// Stands in for the system's browser while it lives: collects the https addresses the app
/// asks it to open; `failing` reports failure instead, as a browser that cannot start would.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    explicit UrlCatcher(bool failing = false) {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this,
                                        failing ? "notAMethod" : "open");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class TestMePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        standin_ = std::make_unique<StandinServer>(cheapHashingStandin());
        standin_->start();
    }

    void cleanup() {
        harness_.reset();
        standin_->clearFaults();
    }

    void signedOutShowsTheInvitationAndDefaults() {
        start();
        MePage &page = me();
        QVERIFY(child<QToolButton>(&page, "profile-avatar")->isVisible());
        QVERIFY(!child<QToolButton>(&page, "profile-avatar-edit")->isVisible());
        QCOMPARE(child<ElidedText>(&page, "me-account-title")->text(),
                 QStringLiteral("Not signed in"));
        QCOMPARE(child<ElidedText>(&page, "me-account-subtitle")->text(),
                 QStringLiteral("Sign in to sync favorites, alarms, and settings"));
        QCOMPARE(child<QPushButton>(&page, "profile-sign-in")->text(),
                 QStringLiteral("Sign in / Register"));
        QVERIFY(!child<QPushButton>(&page, "profile-sign-out")->isVisible());
        QVERIFY(!child<QWidget>(&page, "credential-notice")->isVisible());

        QCOMPARE(row("me-language")->title(), QStringLiteral("Language"));
        QCOMPARE(child<LanguageMenu>(&page, "me-language-menu")->currentText(),
                 QStringLiteral("System default"));
        QCOMPARE(row("me-recordings")->subtitle(),
                 QStringLiteral("Browse or delete recordings and open them in the system player"));
        QCOMPARE(row("me-alarm-fade")->subtitle(), QStringLiteral("10% → 70% · every 30 sec +10%"));
        QVERIFY(!child<ToggleSwitch>(&page, "me-alarm-fade-switch")->isChecked());
        QCOMPARE(row("me-proxy")->subtitle(), QStringLiteral("Disabled"));
        QVERIFY(!child<ToggleSwitch>(&page, "me-proxy-switch")->isChecked());
        QCOMPARE(row("me-proxy-settings")->subtitle(),
                 QStringLiteral("HTTP / SOCKS4 / SOCKS5, e.g. socks5://127.0.0.1:7890"));
        QCOMPARE(row("me-sync")->title(), QStringLiteral("Sync personal settings"));
        QVERIFY(!child<QWidget>(&page, "me-sync-revision")->isVisible());
        QCOMPARE(child<QWidget>(&page, "me-sync-status")->toolTip(),
                 QStringLiteral("Revision 0 · Synced"));
        QVERIFY(child<QWidget>(&page, "me-sync-synced")->isVisible());
        QCOMPARE(row("me-contact")->title(), QStringLiteral("E-mail:"));
        QCOMPARE(row("me-version")->title(), QStringLiteral("App version"));
        QCOMPARE(child<QLabel>(&page, "me-version-value")->text(), QStringLiteral("1.6.25"));
        QCOMPARE(row("me-check-update")->title(), QStringLiteral("Check for updates"));
    }

    void signedInShowsTheProfileAndRevision() {
        start();
        signIn(QStringLiteral("Ada"));
        MePage &page = me();
        QCOMPARE(child<ElidedText>(&page, "me-account-title")->text(), QStringLiteral("Ada"));
        QCOMPARE(child<ElidedText>(&page, "me-account-subtitle")->text(), lastEmail());
        auto *avatar = child<QToolButton>(&page, "profile-avatar-edit");
        QVERIFY(avatar->isVisible());
        QCOMPARE(avatar->toolTip(), QStringLiteral("Edit account"));
        QVERIFY(!child<QPushButton>(&page, "profile-sign-in")->isVisible());
        QCOMPARE(child<QPushButton>(&page, "profile-sign-out")->text(), QStringLiteral("Sign out"));
        const QString revision = QString::number(harness_->controller().documents().revision());
        QVERIFY(child<QWidget>(&page, "me-sync-revision")->isVisible());
        QCOMPARE(child<QWidget>(&page, "me-sync-status")->toolTip(),
                 QStringLiteral("Revision ") + revision + QStringLiteral(" · Synced"));

        QTest::mouseClick(child<QPushButton>(&page, "profile-sign-out"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!harness_->controller().session().account(), 20000);
        QTRY_VERIFY(child<QPushButton>(&page, "profile-sign-in")->isVisible());
        QCOMPARE(child<ElidedText>(&page, "me-account-title")->text(),
                 QStringLiteral("Not signed in"));
    }

    // The status tooltip's words stay English; the status itself follows the screen.
    void statusTooltipOnAChineseScreen() {
        start();
        signIn(QStringLiteral("Ada"));
        harness_->setLanguage(QStringLiteral("zh"));
        QTRY_COMPARE(row("me-sync")->title(), QStringLiteral("同步个人配置"));
        const QString revision = QString::number(harness_->controller().documents().revision());
        QCOMPARE(child<QWidget>(&me(), "me-sync-status")->toolTip(),
                 QStringLiteral("Revision ") + revision + QStringLiteral(" · 已同步"));
        QCOMPARE(child<ElidedText>(&me(), "me-account-title")->text(), QStringLiteral("Ada"));
        harness_->setLanguage(QStringLiteral("system"));
    }

    void trailingBoxFollowsTheWindowWidth_data() {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("box");
        QTest::newRow("200") << 200.0 << 96.0;
        QTest::newRow("350") << 350.0 << 115.5;
        QTest::newRow("1000") << 1000.0 << 136.0;
    }

    void trailingBoxFollowsTheWindowWidth() {
        QFETCH(qreal, window);
        QFETCH(qreal, box);
        QCOMPARE(MePage::profileActionWidth(window), box);
    }

    void trailingBoxesFollowTheWindow() {
        start();
        for (const int width : {1000, 480}) {
            harness_->app().resize(width, 700);
            const int expected = qRound(MePage::profileActionWidth(harness_->app().width()));
            QTRY_COMPARE(row("me-proxy")->trailingBox()->width(), expected);
            QCOMPARE(row("me-language")->trailingBox()->width(), expected);
            QCOMPARE(row("me-sync")->trailingBox()->width(), expected);
        }
    }

    void languageMenuSwitchesTheAppLanguage() {
        start();
        auto *menu = child<LanguageMenu>(&me(), "me-language-menu");
        QCOMPARE(menu->count(), 11);
        QCOMPARE(menu->itemText(1), QStringLiteral("简体中文"));
        QCOMPARE(menu->itemText(10), QStringLiteral("Dansk"));
        choose(menu, QStringLiteral("de"));
        QTRY_COMPARE(harness_->controller().settings().language(), QStringLiteral("de"));
        QTRY_COMPARE(row("me-language")->title(), QStringLiteral("Sprache"));
        QCOMPARE(menu->itemText(0), QStringLiteral("Systemstandard"));
        QCOMPARE(menu->currentText(), QStringLiteral("Deutsch"));
        QCOMPARE(harness_->home().context().titles().at(RadioHomeState::MeTab),
                 QStringLiteral("Profil"));

        choose(menu, QStringLiteral("system"));
        QTRY_COMPARE(harness_->controller().settings().language(), QStringLiteral("system"));
        QTRY_COMPARE(row("me-language")->title(), QStringLiteral("Language"));
    }

    void proxySwitchWithoutAUrlAsksForOneFirst() {
        start();
        auto *proxySwitch = child<ToggleSwitch>(&me(), "me-proxy-switch");
        QTest::mouseClick(proxySwitch, Qt::LeftButton);
        ProxyDialog *dialog = shownDialog<ProxyDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Proxy server configuration"));
        QTest::mouseClick(child<QPushButton>(dialog, "proxy-cancel"), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(!harness_->controller().settings().proxyEnabled());
        QVERIFY(!proxySwitch->isChecked());

        // The row does what its switch does.
        QTest::mouseClick(row("me-proxy"), Qt::LeftButton);
        dialog = shownDialog<ProxyDialog>();
        QVERIFY(dialog);
        QTest::keyClicks(child<QLineEdit>(dialog, "proxy-url"),
                         QStringLiteral(" socks5://127.0.0.1:7890 "));
        QTest::mouseClick(child<QPushButton>(dialog, "proxy-save"), Qt::LeftButton);
        QTRY_VERIFY(harness_->controller().settings().proxyEnabled());
        QCOMPARE(harness_->controller().settings().proxyUrl(),
                 QStringLiteral("socks5://127.0.0.1:7890"));
        QCOMPARE(harness_->preferences().values.value(preferencekeys::deviceSettings()),
                 QStringLiteral("{\"language\":\"system\",\"proxyEnabled\":true,"
                                "\"proxyUrl\":\"socks5://127.0.0.1:7890\"}"));
        QTRY_VERIFY(proxySwitch->isChecked());
        QCOMPARE(row("me-proxy")->subtitle(), QStringLiteral("socks5://127.0.0.1:7890"));

        // Off keeps the URL.
        QTest::mouseClick(proxySwitch, Qt::LeftButton);
        QTRY_VERIFY(!harness_->controller().settings().proxyEnabled());
        QCOMPARE(harness_->controller().settings().proxyUrl(),
                 QStringLiteral("socks5://127.0.0.1:7890"));
        QTRY_COMPARE(row("me-proxy")->subtitle(), QStringLiteral("Disabled"));
        QCOMPARE(row("me-proxy-settings")->subtitle(), QStringLiteral("socks5://127.0.0.1:7890"));
    }

    void proxySettingsRowStoresTheUrlAndLeavesTheSwitch() {
        start();
        QTest::mouseClick(row("me-proxy-settings"), Qt::LeftButton);
        ProxyDialog *dialog = shownDialog<ProxyDialog>();
        QVERIFY(dialog);
        QTest::keyClicks(child<QLineEdit>(dialog, "proxy-url"),
                         QStringLiteral("http://proxy.example:8080"));
        QTest::keyClick(child<QLineEdit>(dialog, "proxy-url"), Qt::Key_Return);
        QTRY_COMPARE(harness_->controller().settings().proxyUrl(),
                     QStringLiteral("http://proxy.example:8080"));
        QVERIFY(!harness_->controller().settings().proxyEnabled());
        QTRY_COMPARE(row("me-proxy-settings")->subtitle(),
                     QStringLiteral("http://proxy.example:8080"));
        QCOMPARE(row("me-proxy")->subtitle(), QStringLiteral("Disabled"));
    }

    void proxyDialogChecksTheUrl_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("scheme in capitals") << QStringLiteral("SOCKS5://127.0.0.1:7890")
                                            << QStringLiteral("SOCKS5://127.0.0.1:7890");
        QTest::newRow("blanks around, a path")
            << QStringLiteral("  http://proxy.example:8080/path  ")
            << QStringLiteral("http://proxy.example:8080/path");
        QTest::newRow("socks4 without a port")
            << QStringLiteral("socks4://proxy.example") << QStringLiteral("socks4://proxy.example");
        // Refused: the old URL stays.
        const QString old = QStringLiteral("http://old.example:3128");
        QTest::newRow("https") << QStringLiteral("https://proxy.example:8443") << old;
        QTest::newRow("user name") << QStringLiteral("socks5://user@proxy.example:1080") << old;
        QTest::newRow("user and password")
            << QStringLiteral("socks5://user:secret@proxy.example:1080") << old;
        QTest::newRow("query") << QStringLiteral("http://proxy.example:8080/?a=1") << old;
        QTest::newRow("fragment") << QStringLiteral("http://proxy.example:8080/#top") << old;
        QTest::newRow("no host") << QStringLiteral("http://") << old;
        QTest::newRow("not a URL") << QStringLiteral("proxy.example:8080") << old;
        QTest::newRow("empty") << QString() << old;
        QTest::newRow("blanks") << QStringLiteral("   ") << old;
    }

    void proxyDialogChecksTheUrl() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        start();
        const QString old = QStringLiteral("http://old.example:3128");
        runCoroutine(harness_->controller().updateDeviceSettings({.proxy = old}));
        QTest::mouseClick(row("me-proxy-settings"), Qt::LeftButton);
        ProxyDialog *dialog = shownDialog<ProxyDialog>();
        QVERIFY(dialog);
        auto *field = child<QLineEdit>(dialog, "proxy-url");
        QCOMPARE(field->text(), old);
        field->setText(typed);
        QTest::mouseClick(child<QPushButton>(dialog, "proxy-save"), Qt::LeftButton);
        if (stored == old) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->fieldError(),
                     QStringLiteral("Enter an HTTP, SOCKS4, or SOCKS5 proxy URL without a username "
                                    "or password"));
            QVERIFY(child<QLabel>(dialog, "proxy-url-error")->isVisible());
            // Cancel leaves everything as it was.
            QTest::keyClick(field, Qt::Key_Escape);
            QTRY_VERIFY(!dialog->isVisible());
        } else {
            QTRY_VERIFY(!dialog->isVisible());
            QTRY_COMPARE(harness_->controller().settings().proxyUrl(), stored);
        }
        QCOMPARE(harness_->controller().settings().proxyUrl(), stored);
        QVERIFY(!harness_->controller().settings().proxyEnabled());
    }

    void rampDialogShowsClampedValues_data() {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<bool>("endSlider");
        QTest::newRow("start below 10") << QList<int>{5, 70, 30} << QList<int>{10, 70, 30} << true;
        QTest::newRow("end below start")
            << QList<int>{60, 50, 30} << QList<int>{60, 60, 30} << true;
        QTest::newRow("start 100") << QList<int>{100, 100, 30} << QList<int>{100, 100, 30} << false;
        QTest::newRow("step above 60") << QList<int>{10, 70, 90} << QList<int>{10, 70, 60} << true;
    }

    void rampDialogShowsClampedValues() {
        QFETCH(QList<int>, stored);
        QFETCH(QList<int>, shown);
        QFETCH(bool, endSlider);
        AlarmFadeDialog dialog(stored.at(0), stored.at(1), stored.at(2));
        dialog.show();
        QCOMPARE((QList<int>{dialog.start(), dialog.end(), dialog.seconds()}), shown);
        QCOMPARE(child<QLabel>(&dialog, "fade-start-label")->text(),
                 QStringLiteral("Starting volume: %1%").arg(shown.at(0)));
        QCOMPARE(child<QLabel>(&dialog, "fade-end-label")->text(),
                 QStringLiteral("Ending volume: %1%").arg(shown.at(1)));
        QCOMPARE(child<QLabel>(&dialog, "fade-seconds-label")->text(),
                 QStringLiteral("Step interval: %1 seconds").arg(shown.at(2)));
        QCOMPARE(child<QSlider>(&dialog, "fade-end")->isVisible(), endSlider);
        QCOMPARE(child<QSlider>(&dialog, "fade-end")->minimum(), shown.at(0));
        QCOMPARE(child<QSlider>(&dialog, "fade-seconds")->value(), shown.at(2));
    }

    void rampDialogRaisesTheEndWithTheStart() {
        AlarmFadeDialog dialog(10, 70, 30);
        dialog.show();
        child<QSlider>(&dialog, "fade-start")->setValue(80);
        QCOMPARE(dialog.end(), 80);
        QCOMPARE(child<QSlider>(&dialog, "fade-end")->value(), 80);
        QCOMPARE(child<QSlider>(&dialog, "fade-end")->minimum(), 80);
        child<QSlider>(&dialog, "fade-start")->setValue(100);
        QVERIFY(!child<QSlider>(&dialog, "fade-end")->isVisible());
        child<QSlider>(&dialog, "fade-start")->setValue(20);
        // The end does not fall back with the start.
        QCOMPARE(dialog.end(), 100);
    }

    void rampDialogSavesIntoTheDocument() {
        start();
        signIn(QStringLiteral("Ada"));
        QTest::mouseClick(row("me-alarm-fade-settings"), Qt::LeftButton);
        AlarmFadeDialog *dialog = shownDialog<AlarmFadeDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Alarm volume ramp"));
        child<QSlider>(dialog, "fade-start")->setValue(20);
        child<QSlider>(dialog, "fade-end")->setValue(90);
        child<QSlider>(dialog, "fade-seconds")->setValue(45);
        QTest::mouseClick(child<QPushButton>(dialog, "fade-save"), Qt::LeftButton);
        QTRY_COMPARE(settings().value("alarmFadeStart", 0), 20);
        QCOMPARE(settings().value("alarmFadeEnd", 0), 90);
        QCOMPARE(settings().value("alarmFadeSeconds", 0), 45);
        QTRY_COMPARE(row("me-alarm-fade")->subtitle(),
                     QStringLiteral("20% → 90% · every 45 sec +10%"));

        // Cancel writes nothing.
        QTest::mouseClick(row("me-alarm-fade-settings"), Qt::LeftButton);
        dialog = shownDialog<AlarmFadeDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->start(), 20);
        child<QSlider>(dialog, "fade-start")->setValue(50);
        QTest::mouseClick(child<QPushButton>(dialog, "fade-cancel"), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(settings().value("alarmFadeStart", 0), 20);
    }

    void rampSwitchNeedsAnAccount() {
        start();
        QTest::mouseClick(child<ToggleSwitch>(&me(), "me-alarm-fade-switch"), Qt::LeftButton);
        QTRY_COMPARE(snackBarText(), QStringLiteral("Please sign in first"));
        QVERIFY(!child<ToggleSwitch>(&me(), "me-alarm-fade-switch")->isChecked());

        signIn(QStringLiteral("Ada"));
        QTest::mouseClick(child<ToggleSwitch>(&me(), "me-alarm-fade-switch"), Qt::LeftButton);
        QTRY_VERIFY(settings().value("alarmFadeEnabled", false));
        QTRY_VERIFY(child<ToggleSwitch>(&me(), "me-alarm-fade-switch")->isChecked());
        // Space on the focused row toggles it back.
        row("me-alarm-fade")->setFocus();
        QTest::keyClick(row("me-alarm-fade"), Qt::Key_Space);
        QTRY_VERIFY(!settings().value("alarmFadeEnabled", true));
    }

    void syncRowSignedOutOpensTheSignInDialog() {
        start();
        QTest::mouseClick(row("me-sync"), Qt::LeftButton);
        LoginDialog *dialog = shownDialog<LoginDialog>();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
    }

    void syncRowSyncsPendingChanges() {
        start();
        signIn(QStringLiteral("Ada"));
        runCoroutine(harness_->controller().documents().mutate(
            [](AccountState &document) { document["settings"]["alarmFadeStart"] = 30; }));
        QVERIFY(harness_->controller().documents().syncEngine()->pending());
        QTRY_VERIFY(child<QWidget>(&me(), "me-sync-pending")->isVisible());
        QVERIFY(child<QWidget>(&me(), "me-sync-status")
                    ->toolTip()
                    .endsWith(QStringLiteral(" · Waiting to sync")));
        const auto before = harness_->controller().documents().revision();
        QTest::mouseClick(row("me-sync"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!harness_->controller().documents().syncEngine()->pending(),
                                 20000);
        QVERIFY(harness_->controller().documents().revision() > before);
        QTRY_VERIFY(child<QWidget>(&me(), "me-sync-synced")->isVisible());
    }

    void conflictDialogChoices_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("cloudStart");
        QTest::newRow("later") << QStringLiteral("conflict-later") << -1;
        QTest::newRow("esc") << QString() << -1;
        QTest::newRow("use cloud") << QStringLiteral("conflict-use-cloud") << 40;
        QTest::newRow("keep this device") << QStringLiteral("conflict-keep-local") << 30;
    }

    void conflictDialogChoices() {
        QFETCH(QString, button);
        QFETCH(int, cloudStart);
        start();
        signIn(QStringLiteral("Ada"));
        makeConflict();
        QTRY_VERIFY(child<QWidget>(&me(), "me-sync-conflict")->isVisible());
        QVERIFY(child<QWidget>(&me(), "me-sync-status")
                    ->toolTip()
                    .endsWith(QStringLiteral(" · Conflict needs attention")));

        QTest::mouseClick(row("me-sync"), Qt::LeftButton);
        ConflictDialog *dialog = shownDialog<ConflictDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Resolve sync conflict"));
        QCOMPARE(child<QLabel>(dialog, "conflict-message")->text(),
                 QStringLiteral("Both this device and the cloud have changes. Choose which version "
                                "to keep."));
        if (button.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
        }
        // Gone once the choice has been acted on.
        QPointer<ConflictDialog> gone(dialog);
        QTRY_VERIFY(!gone);
        if (cloudStart < 0) {
            QVERIFY(harness_->controller().documents().hasConflict());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!harness_->controller().documents().hasConflict(), 20000);
        QTRY_COMPARE(settings().value("alarmFadeStart", 0), cloudStart);
        QTRY_VERIFY(child<QWidget>(&me(), "me-sync-synced")->isVisible());
    }

    void conflictBannerOpensTheSameDialog() {
        start();
        signIn(QStringLiteral("Ada"));
        makeConflict();
        auto *choose = child<QPushButton>(&harness_->home(), "home-conflict-choose");
        QTRY_VERIFY(choose->isVisible());
        QTest::mouseClick(choose, Qt::LeftButton);
        ConflictDialog *dialog = shownDialog<ConflictDialog>();
        QVERIFY(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "conflict-keep-local"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!harness_->controller().documents().hasConflict(), 20000);
    }

    void updateCheckOffersTheStandinsRelease() {
        start();
        UrlCatcher browser;
        QTest::mouseClick(row("me-check-update"), Qt::LeftButton);
        UpdateDialog *dialog = shownDialog<UpdateDialog>();
        QVERIFY(dialog);
        const Json release = ReleaseEndpoints::latestRelease();
        QCOMPARE(dialog->title(),
                 QStringLiteral("New version ") +
                     QString::fromStdString(release["version"].get<std::string>()));
        QVERIFY(dialog->message().startsWith(
            QString::fromStdString(release["notes"].get<std::string>()) +
            QStringLiteral("\n\nThe update will download in your browser.")));
        QTest::mouseClick(child<QPushButton>(dialog, "update-download"), Qt::LeftButton);
        QTRY_COMPARE(browser.opened.size(), 1);
        QCOMPARE(browser.opened.first(),
                 QUrl(QString::fromStdString(release["url"].get<std::string>())));
        QVERIFY(visibleSnackBars(harness_->home()).isEmpty());

        // Cancel opens nothing.
        QTest::mouseClick(row("me-check-update"), Qt::LeftButton);
        dialog = shownDialog<UpdateDialog>();
        QVERIFY(dialog);
        QPointer<UpdateDialog> gone(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "update-cancel"), Qt::LeftButton);
        QTRY_VERIFY(!gone);
        QCOMPARE(browser.opened.size(), 1);
    }

    void updateCheckAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("outcome");
        const QString none = QStringLiteral("No published update is available");
        QTest::newRow("not available") << 200 << QString::fromUtf8(kAnswer0) << QString() << none;
        QTest::newRow("available as text")
            << 200 << QString::fromUtf8(kAnswer1) << QString() << none;
        QTest::newRow("no release") << 200 << QString::fromUtf8(kAnswer2) << QString()
                                    << QStringLiteral("The update answer has no release");
        QTest::newRow("blank notes")
            << 200 << QString::fromUtf8(kAnswer3) << QStringLiteral("New version 2.0")
            << QStringLiteral("opened");
        QTest::newRow("no version")
            << 200 << QString::fromUtf8(kAnswer4) << QStringLiteral("New version null")
            << QStringLiteral("opened");
        QTest::newRow("http address")
            << 200 << QString::fromUtf8(kAnswer5) << QStringLiteral("New version 2")
            << QStringLiteral("The update URL must use HTTPS");
        QTest::newRow("address not text")
            << 200 << QString::fromUtf8(kAnswer6) << QStringLiteral("New version 2")
            << QStringLiteral("The update address is not text");
        QTest::newRow("address not a URL")
            << 200 << QString::fromUtf8(kAnswer7) << QStringLiteral("New version 2")
            << QStringLiteral("The update address is not a valid URL");
        QTest::newRow("browser fails")
            << 200 << QString::fromUtf8(kAnswer8) << QStringLiteral("New version 2")
            << QStringLiteral("Could not open the update page");
        QTest::newRow("service error") << 503 << QString::fromUtf8(kAnswer9) << QString()
                                       << QStringLiteral("Release service down");
    }

    void updateCheckAnswers() {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QFETCH(QString, outcome);
        LocalHttpServer server;
        std::mutex mutex;
        std::string query;
        server.server().Get("/api/v1/releases/latest",
                            [&](const httplib::Request &request, httplib::Response &response) {
                                {
                                    const std::scoped_lock lock(mutex);
                                    query = request.target.substr(request.target.find('?') + 1);
                                }
                                response.status = status;
                                response.set_content(answer.toStdString(), "application/json");
                            });
        server.start();
        // The app goes before its server, which would otherwise wait for its idle connections.
        const auto appFirst = qScopeGuard([this] { harness_.reset(); });
        start(server.url());
        UrlCatcher browser(outcome == QLatin1String("Could not open the update page"));
        QTest::mouseClick(row("me-check-update"), Qt::LeftButton);
        if (!title.isEmpty()) {
            UpdateDialog *dialog = shownDialog<UpdateDialog>();
            QVERIFY(dialog);
            QCOMPARE(dialog->title(), title);
            if (answer.contains(QLatin1String("notes"))) {
                QVERIFY(dialog->message().startsWith(
                    QStringLiteral("Improved user experience.\n\nThe update will download")));
            }
            QTest::keyClick(dialog, Qt::Key_Return);
            QTRY_VERIFY(!dialog->isVisible());
        }
        if (outcome == QLatin1String("opened")) {
            QTRY_COMPARE(browser.opened.size(), 1);
            QCOMPARE(browser.opened.first(), QUrl(QStringLiteral("https://dl.example/q.dmg")));
            QVERIFY(visibleSnackBars(harness_->home()).isEmpty());
        } else {
            QTRY_COMPARE(snackBarText(), outcome);
            QVERIFY(browser.opened.isEmpty());
        }
        const std::scoped_lock lock(mutex);
        QCOMPARE(QString::fromStdString(query),
                 QStringLiteral("platform=macos&build=87&channel=stable"));
    }

    void unreadableSavedLoginShowsTheNotice() {
        harness_ = std::make_unique<UiTestHarness>(standin_->url());
        MethodChannel(&harness_->hostMessenger(), QStringLiteral("quil/credentials"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::error(QStringLiteral("unavailable"),
                                              QStringLiteral("Saved login unavailable"));
            });
        showApp();
        auto *notice = child<QWidget>(&me(), "credential-notice");
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(child<QLabel>(notice, "credential-notice-text")->text(),
                 *harness_->controller().session().credentialError());
        QVERIFY(visibleSnackBars(harness_->home()).isEmpty());

        // A sign-in that stores its token clears it.
        signIn(QStringLiteral("Ada"));
        QTRY_VERIFY(!notice->isVisible());
    }

    void avatarOpensTheAccountPage() {
        start();
        signIn(QStringLiteral("Ada"));
        auto *avatar = child<QToolButton>(&me(), "profile-avatar-edit");
        QTest::mouseClick(avatar, Qt::LeftButton);
        PageStack *pages = harness_->app().pages();
        QCOMPARE(pages->depth(), 1);
        auto *page = qobject_cast<AccountEditPage *>(pages->top());
        QVERIFY(page);
        QVERIFY(page->isVisible());
        QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(pages->depth(), 0);
        QVERIFY(me().isVisible());
    }

    void everyRowIsReachedByTab() {
        start();
        signIn(QStringLiteral("Ada"));
        RadioApp &app = harness_->app();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        child<QToolButton>(&me(), "profile-avatar-edit")->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (int step = 0; step < 14; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.append(QApplication::focusWidget()->objectName());
        }
        const QStringList expected{"profile-sign-out",
                                   "me-language-menu",
                                   "me-recordings",
                                   "me-track-history",
                                   "me-clear-track-history",
                                   "me-rewind-minutes",
                                   "me-alarm-fade",
                                   "me-alarm-fade-settings",
                                   "me-proxy",
                                   "me-proxy-settings",
                                   "me-sync",
                                   "me-check-update"};
        QCOMPARE(reached.mid(0, expected.size()), expected);
    }

private:
    void start(const QUrl &api = {}) {
        harness_ = std::make_unique<UiTestHarness>(api.isEmpty() ? standin_->url() : api);
        showApp();
    }

    void showApp() {
        RadioApp &app = harness_->createApp();
        app.resize(480, 760);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness_->waitUntilReady());
        harness_->home().setSelectedTab(RadioHomeState::MeTab);
    }

    MePage &me() const {
        return *qobject_cast<MePage *>(harness_->home().page(RadioHomeState::MeTab));
    }

    SettingsRow *row(const char *name) const { return child<SettingsRow>(&me(), name); }

    void signIn(const QString &nickname) {
        email_ = QStringLiteral("me%1@example.org").arg(++accounts_);
        runCoroutine(
            harness_->controller().login(email_, QStringLiteral("correct horse"), nickname, true),
            std::chrono::seconds(30));
        QVERIFY(harness_->controller().session().account());
    }

    [[nodiscard]] QString lastEmail() const { return email_; }

    [[nodiscard]] Json settings() const {
        return harness_->controller().documents().state()["settings"];
    }

    void choose(LanguageMenu *menu, const QString &code) {
        const int index = menu->findData(code);
        menu->setCurrentIndex(index);
        emit menu->activated(index);
    }

    QString snackBarText() const {
        const QList<SnackBar *> bars = visibleSnackBars(harness_->home());
        return bars.isEmpty() ? QString() : bars.first()->text();
    }

    // This device changes the ramp's start to 30 while the cloud has moved on to 40.
    void makeConflict() {
        RadioController &controller = harness_->controller();
        runCoroutine(controller.documents().mutate(
            [](AccountState &document) { document["settings"]["alarmFadeStart"] = 30; }));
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
        QTest::mouseClick(row("me-sync"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(controller.documents().hasConflict(), 20000);
    }

    std::unique_ptr<StandinServer> standin_;
    std::unique_ptr<UiTestHarness> harness_;
    QString email_;
    int accounts_ = 0;
};

QTEST_MAIN(TestMePage)
#include "tst_me_page.moc"
