/*
 * Drives the whole application window through a UiTestHarness and checks start-up painting,
 * language choice, translation in place and the smallest usable window size. A test builds a
 * harness, calls createApp, mostly waits until the controller is ready, then changes one thing and
 * reads the widgets back by object name. Preferences, system languages and server handlers have to
 * be in place before createApp, because start-up reads them. The system language list outlives a
 * single test, so init sets it and cleanup clears it again after the harness is gone.
 */
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "tests/support/local_http_server.h"
#include "tests/ui/support/ui_test_harness.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/status_banner.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

const QString kEnglishSystem = QStringLiteral("en-US");

// The label has to exist already, because the pointer found is used directly.
QString title(const RadioHomeState &home) {
    return home.findChild<QLabel *>(QStringLiteral("radio-app-bar-title"))->text();
}

// Holds every request until released, so the test sees what is on screen meanwhile.
class HeldResponses {
public:
    // The pattern matches every GET path, so start-up cannot slip past by asking for something
    // else first.
    void install(LocalHttpServer &server) {
        server.server().Get(".*", [this](const httplib::Request &, httplib::Response &response) {
            // Counted before the wait, so a test can see that a request is in flight while none
            // has been answered.
            ++received;
            std::unique_lock lock(mutex_);
            // The ten-second limit frees the server's thread even if a test stops before
            // release(). The predicate handles a release that came before the wait as well as
            // spurious wake-ups.
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
            // Released requests still fail, so a test that then waits for readiness also shows
            // that start-up survives an unavailable service.
            response.status = 503;
            response.set_content("{}", "application/json");
            ++answered;
        });
    }
    void release() {
        {
            // The flag changes under the mutex the waiters check it with. Otherwise a waiter could
            // read false, miss the notification and sleep until its time limit.
            const std::lock_guard lock(mutex_);
            // Never set back to false, so requests arriving after the release pass straight
            // through.
            open_ = true;
        }
        released_.notify_all();
    }

    // Atomic because the server's threads count while the test thread reads.
    std::atomic<int> received{0};
    std::atomic<int> answered{0};

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

// Notes the first paint of a widget.
class PaintProbe : public QObject {
public:
    bool painted = false;
    // Stays -1 until a paint is seen, which keeps "never painted" apart from "painted with 0
    // answers".
    int answeredWhenPainted = -1;
    // Must be set before the probe is installed, since the first paint event dereferences it.
    std::atomic<int> *answered = nullptr;

protected:
    // A filter runs before the watched widget handles the event, so the count is taken just before
    // the first frame is drawn. The event is passed on, and the widget still paints.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            answeredWhenPainted = answered->load();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestRadioApp : public QObject {
    Q_OBJECT

private slots:
    // Test mode moves the standard paths to separate locations, so a run leaves the user's own
    // settings and cache alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() { l10n::setSystemPreferredLanguages(QStringList{kEnglishSystem}); }

    // The harness goes first, so no window is alive when the language override is lifted. Passing
    // nullopt is not the same as passing an empty list, which is a tested input of its own.
    void cleanup() {
        harness_.reset();
        l10n::setSystemPreferredLanguages(std::nullopt);
    }

    void firstFrameAppearsBeforeAnyRequestCompletes() {
        LocalHttpServer server;
        HeldResponses held;
        held.install(server);
        server.start();
        harness_ = std::make_unique<UiTestHarness>(server.url());
        // An earlier session left a station list, so start-up asks the service about hidden
        // stations before it reads the cache.
        const QString origin = harness_->controller().api().origin();
        // The key contains the origin of the API, so it can only be built once the harness knows
        // the server's address.
        harness_->preferences().values.insert(QStringLiteral("radio-browse-cache-v1-") + origin,
                                              QStringLiteral("{}"));

        PaintProbe probe;
        probe.answered = &held.answered;
        RadioApp &app = harness_->createApp();
        // Installed before show(), or the first paint could be missed. The probe is destroyed
        // before the app, and Qt drops a destroyed filter by itself.
        app.installEventFilter(&probe);
        app.show();

        QTRY_VERIFY(probe.painted);
        QCOMPARE(probe.answeredWhenPainted, 0);
        QVERIFY(!harness_->controller().ready());
        // Gives the zero above its meaning: a request really was waiting, and start-up had not
        // simply asked for nothing.
        QTRY_VERIFY(held.received.load() >= 1);
        QCOMPARE(title(harness_->home()), QStringLiteral("Favorites"));

        // Without this the held requests would end only at their ten-second limit.
        held.release();
        QVERIFY(harness_->waitUntilReady());
    }

    void windowTitleFollowsTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("Chinese") << "zh" << QStringLiteral("澄铃");
        QTest::newRow("English") << "en"
                                 << "Quillon";
        QTest::newRow("German") << "de"
                                << "Quillon";
        QTest::newRow("Danish") << "da"
                                << "Quillon";
    }

    void windowTitleFollowsTheLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, title);
        harness_ = std::make_unique<UiTestHarness>();
        RadioApp &app = harness_->createApp();
        QVERIFY(harness_->waitUntilReady());
        // Starts from the English title set up by init, so the Chinese row proves a real change
        // and the other rows prove that the name stays.
        QCOMPARE(app.windowTitle(), QStringLiteral("Quillon"));

        harness_->setLanguage(language);

        QCOMPARE(app.windowTitle(), title);
    }

    // The list is searched in order for the first supported language: ja-JP, zh-Hant-TW skips
    // Japanese and gives zh, while sv-SE, de-DE stops at sv. With no match, or no entries, the
    // result is en.
    void systemLanguagesResolveToASupportedLocale_data() {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("language");
        QTest::newRow("Norwegian reads as Bokmål") << QStringList{"no-NO"} << "nb";
        QTest::newRow("Japanese falls back to English") << QStringList{"ja-JP"} << "en";
        QTest::newRow("later supported language wins")
            << QStringList{"ja-JP", "zh-Hant-TW"} << "zh";
        QTest::newRow("region ignored") << QStringList{"pt-BR"} << "pt";
        QTest::newRow("first supported one") << QStringList{"sv-SE", "de-DE"} << "sv";
        QTest::newRow("empty list") << QStringList{} << "en";
    }

    void systemLanguagesResolveToASupportedLocale() {
        QFETCH(QStringList, preferred);
        QFETCH(QString, language);
        // Replaces the value from init, and has to come before createApp, which picks the locale.
        // The checks below follow without waiting for readiness.
        l10n::setSystemPreferredLanguages(preferred);
        harness_ = std::make_unique<UiTestHarness>();
        RadioApp &app = harness_->createApp();

        // Comparing language codes leaves the region out, so pt-BR is expected as pt.
        QCOMPARE(QLocale::languageToCode(app.activeLocale().language()), language);
        QCOMPARE(QLocale::languageToCode(harness_->home().locale().language()), language);
        // localizedText looks a text up by its English wording; the Chinese expectation is spelled
        // out instead.
        const QString favorites = language == QLatin1String("zh")
                                      ? QStringLiteral("收藏")
                                      : l10n::localizedText(language, QStringLiteral("Favorites"));
        QCOMPARE(title(harness_->home()), favorites);
    }

    void qtControlsSpeakTheAppLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("Chinese") << "zh" << QStringLiteral("取消");
        QTest::newRow("German") << "de"
                                << "Abbrechen";
        QTest::newRow("French") << "fr"
                                << "Annuler";
        QTest::newRow("English") << "en"
                                 << "Cancel";
    }

    void qtControlsSpeakTheAppLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, cancel);
        harness_ = std::make_unique<UiTestHarness>();
        harness_->createApp();
        QVERIFY(harness_->waitUntilReady());

        harness_->setLanguage(language);

        // Built after the switch, because a standard button takes its text when it is created.
        const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        // A platform may mark a mnemonic, so "&Cancel" has to count as "Cancel".
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), cancel);
    }

    void languageChangeKeepsTheScreen() {
        harness_ = std::make_unique<UiTestHarness>();
        RadioApp &app = harness_->createApp();
        app.show();
        QVERIFY(harness_->waitUntilReady());
        RadioHomeState &home = harness_->home();
        QTest::mouseClick(home.findChild<QAbstractButton *>(QStringLiteral("nav-alarms")),
                          Qt::LeftButton);
        QWidget *alarmsPage = home.page(RadioHomeState::AlarmsTab);
        // A snapshot of widget pointers in tree order. The comparison at the end fails if a widget
        // was added, removed, replaced or moved.
        const QList<QWidget *> widgets = app.findChildren<QWidget *>();

        harness_->setLanguage(QStringLiteral("de"));

        QCOMPARE(home.selectedTab(), int(RadioHomeState::AlarmsTab));
        QCOMPARE(title(home), l10n::localizedText(QStringLiteral("de"), QStringLiteral("Alarms")));
        QCOMPARE(home.findChild<QStackedWidget *>(QStringLiteral("home-pages"))->currentWidget(),
                 alarmsPage);
        QCOMPARE(home.locale().language(), QLocale::German);

        // The way back matters too: a text that was translated once but not refreshed would stay
        // German here.
        harness_->setLanguage(QStringLiteral("en"));

        QCOMPARE(home.selectedTab(), int(RadioHomeState::AlarmsTab));
        QCOMPARE(title(home), QStringLiteral("Alarms"));
        // Refreshed in place: the very same widgets, none rebuilt.
        QCOMPARE(app.findChildren<QWidget *>(), widgets);
    }

    void noTextIsClippedInAnyLanguage_data() {
        QTest::addColumn<QString>("language");
        // Rows come from the supported list, so a newly added language is tested without a change
        // here.
        for (const QString &code : l10n::supportedLanguageCodes()) {
            QTest::newRow(qPrintable(code)) << code;
        }
    }

    void noTextIsClippedInAnyLanguage() {
        QFETCH(QString, language);
        harness_ = std::make_unique<UiTestHarness>();
        RadioApp &app = harness_->createApp();
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness_->waitUntilReady());
        harness_->setLanguage(language);
        // With this long message the banner is on screen too, so its text is measured along with
        // the pages.
        harness_->controller().setError(l10n::appText(
            QStringLiteral("定位电台加载超时，请重试或使用搜索。原有电台列表已保留。"),
            QStringLiteral("Local stations timed out. Retry or use search. Your "
                           "previous station list is unchanged.")));
        harness_->controller().notifyListeners();

        // Tries the smallest allowed size and the preferred one. expandedTo takes the larger value
        // per dimension: a minimum of 360x0 with a hint of 320x500 gives 360x500.
        for (const QSize size :
             {app.minimumSize().expandedTo(app.minimumSizeHint()), app.sizeHint()}) {
            app.resize(size);
            for (int tab = 0; tab < RadioHomeState::kTabCount; ++tab) {
                harness_->home().setSelectedTab(tab);
                // Lets pending layout work finish, or the texts would be measured against the
                // previous tab or size.
                QApplication::processEvents();
                const QStringList clipped = UiTestHarness::clippedTexts(&app);
                QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
            }
        }
    }

    // The window shrank until navigation labels were cut, overlapped and the header wrapped.
    void windowStopsShrinkingWhereEverythingFits_data() { noTextIsClippedInAnyLanguage_data(); }

    void windowStopsShrinkingWhereEverythingFits() {
        QFETCH(QString, language);
        harness_ = std::make_unique<UiTestHarness>();
        RadioApp &app = harness_->createApp();
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness_->waitUntilReady());
        harness_->setLanguage(language);
        harness_->home().setSelectedTab(RadioHomeState::StationsTab);
        // Asks for less than the window may accept. Both dimensions must end above 150, so a limit
        // on the width alone is not enough.
        app.resize(150, 150);
        QApplication::processEvents();
        QVERIFY(app.width() > 150 && app.height() > 150);

        const QStringList clipped = UiTestHarness::clippedTexts(&app);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
        QWidget *previous = nullptr;
        for (QWidget *destination : app.findChildren<QWidget *>(
                 QRegularExpression(QStringLiteral("^nav-")), Qt::FindChildrenRecursively)) {
            QVERIFY2(destination->width() >= destination->minimumSizeHint().width(),
                     qPrintable(destination->objectName()));
            if (previous) {
                // Neighbours are compared in the order they are found. Their geometries are
                // relative to the parent, so this relies on the destinations sharing one.
                QVERIFY(!previous->geometry().intersects(destination->geometry()));
            }
            previous = destination;
        }
        auto *header = app.findChild<QLabel *>(QStringLiteral("browse-header"));
        QVERIFY(header && header->isVisible());
        // Compares the height at the real width with the height at unlimited width, where nothing
        // wraps. If one line takes 20 px and the header broke into two, this would be 40 against
        // 20.
        QCOMPARE(header->heightForWidth(header->width()), header->heightForWidth(QWIDGETSIZE_MAX));
    }

private:
    // Created by each test and destroyed in cleanup, also when a check fails halfway.
    std::unique_ptr<UiTestHarness> harness_;
};

QTEST_MAIN(TestRadioApp)
#include "tst_radio_app.moc"
