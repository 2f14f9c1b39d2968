// The player sheet's rewind strip and the Me tab's minutes, on the fake player's buffer; the
// pictures go to $QUILLON_BINARY_DIR/screenshots/.

#include "base/l10n/l10n.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "core/settings/preference_keys.h"
#include "platform/testing/fake_audio_player.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "tools/standin/server/standin_server.h"
#include "ui/player/player_details.h"
#include "ui/player/player_sheet.h"
#include "ui/player/rewind_bar.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

#include <memory>

class TestRewindBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Fixes the language, so the English texts compared below do not depend on the machine's
        // settings.
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        folder_ = screenshotFolder();
        QVERIFY(QDir().mkpath(folder_));
        standin_.start();
    }

    void init() {
        // Qt Test runs init() before every data row too, so no row sees the minutes, language or
        // buffer left by another.
        harness_ = std::make_unique<UiTestHarness>(standin_.url());
        harness_->fetchLogosFrom(standin_.url());
        RadioApp &app = harness_->createApp();
        app.resize(420, 760);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness_->waitUntilReady());
        runCoroutine(c().catalogue().local());
        QVERIFY(!c().catalogue().stations().isEmpty());
        harness_->player().setLoadsCompleteAtOnce(true);
    }

    void cleanup() { harness_.reset(); }

    void stripShowsHowFarBehindLive() {
        // Buffered from 0 to 600 s with playback at 480 s: 600 - 480 = 120 s behind, shown as
        // -02:00. The slider counts in seconds relative to live, so its left end is 0 - 600 = -600
        // and its value -120.
        openSheet(PlayerBuffer{0, 600, 480, QStringLiteral("mp3")});
        QCOMPARE(behind()->text(), QStringLiteral("-02:00"));
        QCOMPARE(slider()->minimum(), -600);
        QCOMPARE(slider()->value(), -120);
        QVERIFY(button("player-back-to-live")->isEnabled());
        QVERIFY(button("player-keep")->isEnabled());

        button("player-back-to-live")->click();
        QTRY_COMPARE(harness_->player().buffer()->position, 600.0);
        // The label and the button are compared right after, so the strip is made to reread the
        // player's position now.
        bar()->refresh();
        QCOMPARE(behind()->text(), QStringLiteral("Live"));
        QVERIFY(!button("player-back-to-live")->isEnabled());
    }

    void keysOnTheBarSeek() {
        openSheet(PlayerBuffer{0, 600, 600, QStringLiteral("mp3")});
        slider()->setFocus();
        QTest::keyClick(slider(), Qt::Key_PageDown);
        // From live at 600 s one Page Down goes back 30 s, to 570; Home goes to the buffer's start
        // at 0.
        QTRY_COMPARE(harness_->player().buffer()->position, 570.0);
        QTest::keyClick(slider(), Qt::Key_Home);
        QTRY_COMPARE(harness_->player().buffer()->position, 0.0);
    }

    void keepMenuOffersWhatWasHeard_data() {
        QTest::addColumn<double>("heard");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QStringList>("entries");
        const QString one = QStringLiteral("Keep the last minute");
        const auto minutes = [](int n) {
            return QStringLiteral("Keep the last %1 minutes").arg(n);
        };
        // One minute is offered even when less has been heard. The longer entries need that much
        // audio, so 130 s gives 1 and 2 minutes but not 5 (300 s).
        QTest::newRow("twenty seconds") << 20.0 << 10 << QStringList{one};
        QTest::newRow("two minutes and a bit") << 130.0 << 10 << QStringList{one, minutes(2)};
        QTest::newRow("all ten") << 600.0 << 10
                                 << QStringList{one, minutes(2), minutes(5), minutes(10)};
        // 1200 s would cover every entry; the setting of 5 minutes is what ends the list.
        QTest::newRow("more than the setting")
            << 1200.0 << 5 << QStringList{one, minutes(2), minutes(5)};
    }

    void keepMenuOffersWhatWasHeard() {
        QFETCH(double, heard);
        QFETCH(int, setting);
        QFETCH(QStringList, entries);
        c().rewind().setMinutes(setting);
        // The buffer runs 3 s past the playing position, so its end and what was heard are not the
        // same number.
        openSheet(PlayerBuffer{0, heard + 3, heard, QStringLiteral("mp3")});
        button("player-keep")->click();
        QMenu *menu = bar()->keepMenu();
        QTRY_VERIFY(menu->isVisible());
        QStringList shown;
        for (const QAction *action : menu->actions()) {
            shown.append(action->text());
        }
        // Hidden before the comparison, since a failing QCOMPARE returns from the test and would
        // leave the menu open.
        menu->hide();
        QCOMPARE(shown, entries);
    }

    void keepWithoutACodecOfARecordingSaysSo() {
        openSheet(PlayerBuffer{0, 300, 300, QStringLiteral("opus")});
        button("player-keep")->click();
        QTRY_VERIFY(bar()->keepMenu()->isVisible());
        // trigger() runs the action without a mouse click and does not close the menu, hence the
        // hide() after it.
        bar()->keepMenu()->actions().first()->trigger();
        bar()->keepMenu()->hide();
        QTRY_COMPARE(visibleSnackBars(home()).size(), 1);
        QCOMPARE(visibleSnackBars(home()).first()->text(),
                 QStringLiteral("This station's audio cannot be kept"));
    }

    void nothingBufferedLeavesTheStripDisabled() {
        openSheet(std::nullopt);
        QVERIFY(bar()->isVisible());
        QVERIFY(!slider()->isEnabled());
        QVERIFY(!button("player-keep")->isEnabled());
        QVERIFY(!button("player-back-to-live")->isEnabled());
    }

    void meTabSetsTheMinutes() {
        home().setSelectedTab(RadioHomeState::MeTab);
        auto *box = home().findChild<QComboBox *>(QStringLiteral("me-rewind-minutes"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->currentText(), QStringLiteral("10 min"));
        box->setCurrentIndex(0);
        // setCurrentIndex() does not emit activated(), which Qt keeps for the user's choice, so
        // the test sends it itself.
        emit box->activated(0);
        QTRY_COMPARE(c().rewind().minutes(), 0);
        QCOMPARE(harness_->preferences().values.value(preferencekeys::rewindMinutes()),
                 QStringLiteral("0"));
        QCOMPARE(box->currentText(), QStringLiteral("Off"));

        // Off: the sheet has no strip.
        openSheet(std::nullopt);
        QVERIFY(!bar()->isVisible());
    }

    void screenshots_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("zh") << QStringLiteral("zh");
        QTest::newRow("de") << QStringLiteral("de");
    }

    void screenshots() {
        QFETCH(QString, language);
        harness_->setLanguage(language);
        // 600 - 463 = 137 s behind live, so the pictures show a time with both minutes and
        // seconds.
        openSheet(PlayerBuffer{0, 600, 463, QStringLiteral("mp3")});
        // Waits for logos on their way, so that the pictures do not depend on how quickly they
        // arrive.
        QTRY_COMPARE_WITH_TIMEOUT(harness_->artwork().inFlightCount(), 0, 15000);
        QApplication::processEvents();
        QCOMPARE(UiTestHarness::clippedTexts(bar()), QStringList());
        save(harness_->app(), QStringLiteral("rewind-%1").arg(language));

        button("player-keep")->click();
        QMenu *menu = bar()->keepMenu();
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        save(*menu, QStringLiteral("rewind-%1-keep-menu").arg(language));
        menu->hide();

        home().playerSheet()->close();
        QTRY_VERIFY(!home().playerSheet()->isVisible());
        home().setSelectedTab(RadioHomeState::MeTab);
        auto *row = home().findChild<QWidget *>(QStringLiteral("me-rewind"));
        QTRY_VERIFY(row->isVisible());
        QApplication::processEvents();
        QCOMPARE(UiTestHarness::clippedTexts(row), QStringList());
        save(*row, QStringLiteral("rewind-%1-me-row").arg(language));
    }

private:
    RadioController &c() const { return harness_->controller(); }
    RadioHomeState &home() const { return harness_->home(); }
    RewindBar *bar() const { return home().playerSheet()->details()->rewindBar(); }
    QSlider *slider() const {
        return bar()->findChild<QSlider *>(QStringLiteral("player-rewind-slider"));
    }
    QLabel *behind() const {
        return bar()->findChild<QLabel *>(QStringLiteral("player-rewind-behind"));
    }
    QPushButton *button(const char *name) const {
        return bar()->findChild<QPushButton *>(QLatin1String(name));
    }

    void openSheet(std::optional<PlayerBuffer> buffer) {
        runCoroutine(c().play(c().catalogue().stations().first(), c().catalogue().stations()));
        // Set after play(), so the buffer belongs to the station now playing; the refresh() below
        // then makes the strip show it. With std::nullopt the player reports no buffer.
        harness_->player().setBuffer(std::move(buffer));
        home().setSelectedTab(RadioHomeState::StationsTab);
        home().showPlayer();
        QVERIFY(home().playerSheet());
        QTRY_COMPARE(home().playerSheet()->progress(), 1.0);
        bar()->refresh();
        QApplication::processEvents();
    }

    void save(QWidget &widget, const QString &name) { saveScreenshots(widget, folder_, name); }

    // Declared before harness_, so it is destroyed after the app that uses its url.
    StandinServer standin_;
    QString folder_;
    std::unique_ptr<UiTestHarness> harness_;
};

QTEST_MAIN(TestRewindBar)
#include "tst_rewind_bar.moc"
