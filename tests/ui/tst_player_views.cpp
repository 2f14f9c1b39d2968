#include "base/l10n/l10n.h"
#include "core/playback/playback_ui_notifier.h"
#include "core/radio_controller.h"
#include "platform/clock.h"
#include "platform/testing/fake_audio_player.h"
#include "recording/stream_recorder.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "tools/standin/server/standin_server.h"
#include "ui/player/mini_player.h"
#include "ui/player/player_details.h"
#include "ui/player/player_sheet.h"
#include "ui/player/player_view_state.h"
#include "ui/player/sleep_menu.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/stations/station_list_view.h"
#include "ui/widgets/content_column.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <memory>

using namespace std::chrono_literals;

namespace {

/// The system's timers with a time the test moves.
class SteppedClock : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return now_; }
    // Moves only what now() returns. The timers still run in real time, so a countdown shows the
    // new time at its next real tick.
    void advance(std::chrono::seconds by) { now_ = now_.addSecs(by.count()); }

private:
    // Starts at the real time and then stands still until advance(), so that a countdown can be
    // compared to the exact second.
    QDateTime now_ = QDateTime::currentDateTime();
};

// A station with an empty language list, no tags and no logo, for the texts that have to do
// without them. Only the name can be chosen; the id is "mute" each time.
Station stationWithoutLanguages(const QString &name = QStringLiteral("Mute FM")) {
    return Station::fromJson(nlohmann::ordered_json{{"id", "mute"},
                                                    {"name", name.toStdString()},
                                                    {"country_code", "FR"},
                                                    {"favicon", ""},
                                                    {"local_favicon", ""},
                                                    {"stream_url", "http://127.0.0.1:9/mute"},
                                                    {"language", nlohmann::ordered_json::array()},
                                                    {"tags", nlohmann::ordered_json::array()}});
}

} // namespace

class TestPlayerViews : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Keeps the app's files apart from the real user's settings and data.
        QStandardPaths::setTestModeEnabled(true);
        // Many checks compare English texts, which must not depend on the language of the machine.
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        standin_.start();
    }

    void init() {
        auto clock = std::make_unique<SteppedClock>();
        // The plain pointer is taken before the harness becomes the clock's owner, since the
        // unique_ptr is empty after the move.
        clock_ = clock.get();
        harness_ = std::make_unique<UiTestHarness>(standin_.url(), std::move(clock));
        RadioApp &app = harness_->createApp();
        app.resize(420, 760);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app));
        QVERIFY(harness_->waitUntilReady());
        runCoroutine(c().catalogue().local());
        // Skipping needs a second station: several tests compare with the one at index 1.
        QVERIFY(c().catalogue().stations().size() >= 2);
        // With this, play() has the fake player playing by the time it is done, which playFirst()
        // checks without waiting.
        harness_->player().setLoadsCompleteAtOnce(true);
    }

    void cleanup() {
        // A test may end while its recording still runs, as spaceOnRecordKeepsTheFocusThere()
        // does. The recorder is stopped while the harness that holds it is still there.
        if (harness_ && c().recorder().isRecording()) {
            // The recorder goes in as a parameter, which the coroutine keeps in its own frame. A
            // capture would live in the lambda object instead, and that is a temporary here.
            runCoroutine([](StreamRecorder &recorder) -> QCoro::Task<> {
                co_await recorder.stop();
            }(c().recorder()));
        }
        harness_.reset();
    }

    void miniPlayerShowsTheStationAndSkips() {
        auto *slot = home().findChild<QWidget *>(QStringLiteral("home-mini-player-slot"));
        // The slot takes no room on the screen until something has been played.
        QVERIFY(!slot->isVisible());
        playFirst();
        QVERIFY(slot->isVisible());
        auto *title = home().findChild<QLabel *>(QStringLiteral("mini-player-title"));
        auto *subtitle = home().findChild<QLabel *>(QStringLiteral("mini-player-subtitle"));
        const Station first = c().catalogue().stations().at(0);
        QCOMPARE(title->text(), first.name());
        QCOMPARE(subtitle->text(),
                 first.flag() + QLatin1Char(' ') + first.language().join(QStringLiteral(" / ")));
        QCOMPARE(button("mini-player-previous")->toolTip(), QStringLiteral("Previous station"));
        // The key is named in the tooltip only; the accessible name stays the bare action.
        QCOMPARE(button("mini-player-play-pause")->toolTip(),
                 QStringLiteral("Play / Pause (Space)"));
        QCOMPARE(button("mini-player-play-pause")->accessibleName(),
                 QStringLiteral("Play / Pause"));
        QCOMPARE(button("mini-player-next")->toolTip(), QStringLiteral("Next station"));

        button("mini-player-next")->click();
        // The skip finishes after the click has returned, so the title is waited for.
        QTRY_COMPARE(title->text(), c().catalogue().stations().at(1).name());
        button("mini-player-play-pause")->click();
        QTRY_VERIFY(!harness_->player().playing());
        QVERIFY(button("mini-player-previous")->isEnabled());
    }

    void clickOnTheBarOpensTheSheet() {
        playFirst();
        auto *bar = home().findChild<MiniPlayer *>(QStringLiteral("mini-player"));
        // The point has to miss the bar's own buttons, which would take the click for themselves.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 3, bar->height() / 2));
        QVERIFY(home().playerSheet());
        QTRY_COMPARE(home().playerSheet()->progress(), 1.0);
        QVERIFY(home().playerSheet()->isVisible());
    }

    void withoutLanguagesTheBarShowsTheFlagAndTheSheetSaysUnknown() {
        const Station mute = stationWithoutLanguages();
        runCoroutine(c().play(mute, {mute}));
        openSheet();
        // Joining no languages gives an empty text, so only the flag and the space after it are
        // left.
        QCOMPARE(home().findChild<QLabel *>(QStringLiteral("mini-player-subtitle"))->text(),
                 mute.flag() + QLatin1Char(' '));
        QCOMPARE(label("player-station-languages")->text(),
                 mute.flag() + QStringLiteral("  Unknown language"));
    }

    void longNameIsCutWithAnEllipsisOnTheBar() {
        // Eighty of a wide letter cannot fit beside the buttons in a window 420 wide.
        const Station longName = stationWithoutLanguages(QString(80, QLatin1Char('W')));
        runCoroutine(c().play(longName, {longName}));
        auto *title = home().findChild<QLabel *>(QStringLiteral("mini-player-title"));
        QTRY_VERIFY(title->text().endsWith(QChar(0x2026)));
        // An ellipsis at the end is not enough: the text that was cut must also fit the label. The
        // full name stays within reach as the tooltip.
        QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <=
                title->contentsRect().width());
        QCOMPARE(title->toolTip(), longName.name());
    }

    void controlsCarryTheirTooltips_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("tips");
        // The six tips stand in the order of names[] in the test below, so a new control has to go
        // into both at the same place.
        QTest::newRow("en") << "en"
                            << QStringList{
                                   "Record",   "Previous station",
                                   "Pause",    "Next station",
                                   "Favorite", "Sleep timer (while app process is running)"};
        QTest::newRow("zh") << "zh"
                            << QStringList{"录音",   "上一台", "暂停",
                                           "下一台", "收藏",   "睡眠定时（仅进程存活有效）"};
    }

    void controlsCarryTheirTooltips() {
        QFETCH(QString, language);
        QFETCH(QStringList, tips);
        harness_->setLanguage(language);
        playFirst();
        openSheet();
        const char *const names[] = {"player-record", "player-previous", "player-play-pause",
                                     "player-next",   "player-favorite", "player-sleep"};
        // Play/pause also names its window-wide key, in the platform's words.
        const QString space = QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText);
        for (int i = 0; i < tips.size(); ++i) {
            QCOMPARE(button(names[i])->accessibleName(), tips.at(i));
            // Index 2 is play/pause, so "Pause" has the tooltip "Pause (Space)" where the platform
            // calls the key Space. The other five show their accessible name unchanged.
            QCOMPARE(button(names[i])->toolTip(),
                     i == 2 ? tips.at(i) + " (" + space + ")" : tips.at(i));
            QVERIFY(button(names[i])->isEnabled());
        }
        auto *controls = home().findChild<QWidget *>(QStringLiteral("player-controls"));
        QVERIFY(controls->width() <= PlayerDetails::kControlsMaxWidth);
        QVERIFY(home().findChild<QWidget *>(QStringLiteral("player-detail-page")));
        QCOMPARE(UiTestHarness::clippedTexts(home().playerSheet()), QStringList());
    }

    void sizeLineHasTwoDecimals_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("line");
        // 1572864 / (1024 × 1024) is exactly 1.5. Counting a megabyte as 1000000 bytes would give
        // 1.57 and fail here.
        QTest::newRow("one and a half") << "en" << qint64(1572864) << "Recording · 1.50 MB";
        QTest::newRow("nothing yet") << "en" << qint64(0) << "Recording · 0.00 MB";
        QTest::newRow("zh") << "zh" << qint64(1572864) << "录音中 · 1.50 MB";
    }

    void sizeLineHasTwoDecimals() {
        QFETCH(QString, language);
        QFETCH(qint64, bytes);
        QFETCH(QString, line);
        harness_->setLanguage(language);
        playFirst();
        openSheet();
        // Starts from what the controller really says and changes only the recorder's fields, so
        // the rest of the sheet stays true to the station that is playing.
        PlayerViewState view = PlayerViewState::of(c());
        view.recording = true;
        view.bytesWritten = bytes;
        // The checks follow without running the event loop, so no refresh from the controller can
        // come in between and put the real recorder state back.
        details().showState(view);
        QVERIFY(label("player-recording-line")->isVisible());
        QCOMPARE(label("player-recording-line")->text(), line);
    }

    // The recorder states that a real recording passes too quickly to look at.
    void recordButtonFollowsTheRecorder_data() {
        QTest::addColumn<bool>("connecting");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("finalizing");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("sizeLine");
        // The button is off while the recorder connects or finalizes, and the size line shows only
        // while it records. Finalizing keeps the idle tip "Record", so what tells it from idle
        // here is the disabled button.
        QTest::newRow("idle") << false << false << false << "Record" << true << false;
        QTest::newRow("connecting")
            << true << false << false << "Connecting recorder" << false << false;
        QTest::newRow("recording") << false << true << false << "Stop recording" << true << true;
        QTest::newRow("finalizing") << false << false << true << "Record" << false << false;
    }

    void recordButtonFollowsTheRecorder() {
        QFETCH(bool, connecting);
        QFETCH(bool, recording);
        QFETCH(bool, finalizing);
        QFETCH(QString, tip);
        QFETCH(bool, enabled);
        QFETCH(bool, sizeLine);
        playFirst();
        openSheet();
        PlayerViewState view = PlayerViewState::of(c());
        view.recorderConnecting = connecting;
        view.recording = recording;
        view.recorderFinalizing = finalizing;
        details().showState(view);
        QCOMPARE(button("player-record")->toolTip(), tip);
        QCOMPARE(button("player-record")->isEnabled(), enabled);
        QCOMPARE(label("player-recording-line")->isVisible(), sizeLine);
        // No row sets finishedRecordingHere, so the link has to stay hidden through all four.
        QVERIFY(!link()->isVisible());
    }

    // A real recording of the stand-in's stream, from the record button to the finished link.
    void recordingShowsItsSizeThenTheFinishedLink() {
        playFirst();
        openSheet();
        bool sawFinalizing = false;
        bool finalizingShownRight = true;
        // Finalizing can be over before a waiting check polls again, so it is looked at from
        // inside the notification. The result is and-ed with the earlier ones: one wrong sighting
        // keeps finalizingShownRight false to the end.
        connect(&c().playbackNotifier(), &PlaybackUiNotifier::changed, this, [&] {
            if (c().recorder().isFinalizing()) {
                sawFinalizing = true;
                finalizingShownRight =
                    finalizingShownRight && !button("player-record")->isEnabled() &&
                    button("player-record")->toolTip() == "Record" &&
                    !label("player-recording-line")->isVisible() && !link()->isVisible();
            }
        });

        button("player-record")->click();
        // Waits for real bytes from the stream, so that the size line below belongs to a recording
        // under way. The button's tip is then waited for too, as the sheet may follow the recorder
        // a little later.
        QTRY_VERIFY_WITH_TIMEOUT(c().recorder().bytesWritten() > 0, 15000);
        QTRY_COMPARE(button("player-record")->toolTip(), QStringLiteral("Stop recording"));
        // The size grows while the test looks at it, so only its form is fixed: digits, a point
        // and two decimals.
        const QRegularExpression size(QStringLiteral("^Recording · \\d+\\.\\d\\d MB$"));
        QVERIFY2(size.match(label("player-recording-line")->text()).hasMatch(),
                 qPrintable(label("player-recording-line")->text()));
        QVERIFY(!link()->isVisible());

        button("player-record")->click();
        QTRY_VERIFY_WITH_TIMEOUT(link()->isVisible(), 15000);
        QCOMPARE(link()->text(), QStringLiteral("Recording finished. Tap to view."));
        QVERIFY(!label("player-recording-line")->isVisible());
        QCOMPARE(button("player-record")->toolTip(), QStringLiteral("Record"));
        QVERIFY(finalizingShownRight);
        // This is a note and no failure. When no notification fell into the finalizing state,
        // finalizingShownRight kept its first value and says nothing about this run.
        if (!sawFinalizing) {
            qInfo("the recorder finalized between two notifications");
        }

        link()->click();
        // The sheet counts as closed as soon as the link is clicked, but the widget may stay
        // visible until it has finished closing. That is why only the second check waits.
        QVERIFY(!home().playerSheet()->isOpen());
        QTRY_VERIFY(!home().playerSheet()->isVisible());
        QCOMPARE(home().selectedTab(), int(RadioHomeState::MeTab));
    }

    void finishedLinkIsNotShownForAnotherStation() {
        playFirst();
        openSheet();
        PlayerViewState view = PlayerViewState::of(c());
        view.finishedRecordingHere = true;
        details().showState(view);
        QVERIFY(link()->isVisible());
        // Skipping in the sheet changes its content in place; the last recording is A's.
        button("player-next")->click();
        // The new name marks the moment when the sheet has taken over the next station; the sheet
        // and the link are judged only after that.
        QTRY_COMPARE(label("player-station-name")->text(), c().catalogue().stations().at(1).name());
        QVERIFY(home().playerSheet()->isOpen());
        QVERIFY(!link()->isVisible());
    }

    void sleepTimerCountsDownAndCancels() {
        playFirst();
        openSheet();
        button("player-sleep")->click();
        SleepMenu *menu = details().sleepMenu();
        QTRY_VERIFY(menu->isVisible());
        const QList<QAction *> entries = menu->actions();
        QStringList texts;
        for (QAction *entry : entries) {
            texts << entry->text();
            // The height of each entry is fixed by the menu, whatever its text or the platform's
            // style.
            QCOMPARE(menu->actionGeometry(entry).height(), SleepMenu::kEntryHeight);
        }
        // The order matters to the rest of the test: first() is the entry that cancels and last()
        // the one for 90 minutes.
        QCOMPARE(texts, (QStringList{"Cancel timer", "Stop in 15 minutes", "Stop in 30 minutes",
                                     "Stop in 45 minutes", "Stop in 60 minutes",
                                     "Stop in 75 minutes", "Stop in 90 minutes"}));
        entries.last()->trigger();
        QVERIFY(label("player-sleep-line")->isVisible());
        QCOMPARE(label("player-sleep-line")->text(), QStringLiteral("Stopping in 01:30:00"));

        // Each tick of the sleep ticker reads the countdown again.
        clock_->advance(30min + 1s);
        QTRY_COMPARE(label("player-sleep-line")->text(), QStringLiteral("Stopping in 59:59"));

        entries.first()->trigger();
        // Cancelling clears the end time and hides the line before trigger() returns, so neither
        // check waits.
        QVERIFY(!c().playback().sleepUntil());
        QVERIFY(!label("player-sleep-line")->isVisible());
    }

    void sheetClosesByTheUser_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("click outside") << "outside";
        QTest::newRow("drag down") << "drag";
    }

    void sheetClosesByTheUser() {
        QFETCH(QString, how);
        playFirst();
        openSheet();
        PlayerSheet *sheet = home().playerSheet();
        QSignalSpy closed(sheet, &PlayerSheet::closed);
        // A click inside the panel closes nothing.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->panel()->geometry().center());
        QVERIFY(sheet->isOpen());
        if (how == QLatin1String("escape")) {
            // The key goes to the widget that has the focus, as a user's would, and has to find
            // its way from there to the sheet.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (how == QLatin1String("outside")) {
            // Four pixels below the top edge of the sheet, which is above the panel.
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 4));
        } else {
            // The drag starts 10 pixels below the panel's top edge and goes down 150.
            // shortDragPutsThePanelBack() holds the other side of the limit, where 20 pixels do
            // not close the sheet.
            const QPoint from = sheet->panel()->geometry().topLeft() + QPoint(100, 10);
            QTest::mousePress(sheet, Qt::LeftButton, {}, from);
            QTest::mouseMove(sheet, from + QPoint(0, 150));
            QTest::mouseRelease(sheet, Qt::LeftButton, {}, from + QPoint(0, 150));
        }
        // The signal is waited for because closing takes time. Once it has come, the sheet must
        // already be hidden.
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!sheet->isVisible());
    }

    // The sheet is modal: Tab walks its controls and never reaches the screen beneath.
    void tabStaysInsideTheSheet() {
        playFirst();
        openSheet();
        PlayerSheet *sheet = home().playerSheet();
        QSet<QWidget *> visited;
        // The focus has to wrap round inside the sheet on each of the twenty presses, including
        // those that follow its last control.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(focus && sheet->isAncestorOf(focus),
                     focus ? qPrintable(focus->objectName()) : "nothing");
            visited.insert(focus);
        }
        // Staying inside would also be true of a focus stuck on one widget, so the walk must have
        // reached both of these buttons.
        QVERIFY(visited.contains(button("player-record")));
        QVERIFY(visited.contains(button("player-sleep")));
    }

    void shortDragPutsThePanelBack() {
        playFirst();
        openSheet();
        PlayerSheet *sheet = home().playerSheet();
        const QRect rest = sheet->panel()->geometry();
        const QPoint from = rest.topLeft() + QPoint(100, 10);
        QTest::mousePress(sheet, Qt::LeftButton, {}, from);
        QTest::mouseMove(sheet, from + QPoint(0, 20));
        // While the button is held, the panel follows the pointer pixel for pixel: 20 down for 20
        // down, with its size unchanged.
        QCOMPARE(sheet->panel()->geometry(), rest.translated(0, 20));
        QTest::mouseRelease(sheet, Qt::LeftButton, {}, from + QPoint(0, 20));
        QVERIFY(sheet->isOpen());
        // The panel has to be back in its place when the release returns, so nothing is waited for
        // here.
        QCOMPARE(sheet->panel()->geometry(), rest);
    }

    void panelKeepsItsMargins_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("phone") << QSize(420, 760);
        QTest::newRow("desktop") << QSize(1200, 800);
    }

    void panelKeepsItsMargins() {
        QFETCH(QSize, window);
        harness_->app().resize(window);
        playFirst();
        openSheet();
        PlayerSheet *sheet = home().playerSheet();
        const QRect panel = sheet->panel()->geometry();
        // A sheet 420 wide leaves 420 - 32 = 388 for the panel, unless kMaxWidth is smaller. On a
        // wide window kMaxWidth decides, and the panel is centred in what is left.
        QCOMPARE(panel.width(), std::min(PlayerSheet::kMaxWidth, sheet->width() - 32));
        QCOMPARE(panel.left(), (sheet->width() - panel.width()) / 2);
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the extra 1. A panel that ends in row 99 of a sheet 120 high leaves 120 - 99 - 1 =
        // 20 below it.
        QCOMPARE(sheet->height() - panel.bottom() - 1, PlayerSheet::kBottomMargin);
        QVERIFY(panel.top() >= PlayerSheet::kTopMargin);
        QVERIFY(panel.height() <= sheet->height() * PlayerSheet::kMaxHeightShare);
    }

    void controllerMessageShowsInRedAtTheEnd() {
        playFirst();
        openSheet();
        QVERIFY(!label("player-error-line")->isVisible());
        c().setError(QStringLiteral("Stream interrupted (-2). Reconnecting in 2s (1/3)."));
        // The message has to be on the sheet when this call returns; the checks that follow do not
        // wait.
        c().notifyListeners();
        QVERIFY(label("player-error-line")->isVisible());
        QCOMPARE(label("player-error-line")->text(),
                 QStringLiteral("Stream interrupted (-2). Reconnecting in 2s (1/3)."));
        QVERIFY(home().playerSheet()->isOpen());
    }

    // Every tick of the recorder rebuilt the sheet, tens of times a second.
    void aBurstOfTicksShowsAFewStatesAndEndsOnTheLast() {
        playFirst();
        openSheet();
        c().playback().sleep(90);
        QSet<QString> shown;
        // The loop never goes back to the event loop, so an update that is put off cannot run
        // inside it. Shown one by one, the 40 steps would give 40 texts, from 01:29:59 to
        // 01:29:20; at most two may appear.
        for (int i = 0; i < 40; ++i) {
            clock_->advance(1s);
            c().playbackNotifier().notifyListeners();
            shown.insert(label("player-sleep-line")->text());
        }
        QVERIFY2(shown.size() <= 2, qPrintable(QStringList(shown.values()).join(", ")));
        // Updates may be put off but not lost: the sheet must reach the last countdown without
        // another call from the test.
        QTRY_COMPARE(label("player-sleep-line")->text(),
                     QStringLiteral("Stopping in ") + c().playback().sleepCountdown());
        // A change of what the sheet shows, unlike a counter, shows at once.
        c().playback().sleep(0);
        QVERIFY(!label("player-sleep-line")->isVisible());
    }

    // Space on Record, then Space again, skipped to the previous station: the disabled button
    // had handed its focus to the next control.
    void spaceOnRecordKeepsTheFocusThere() {
        playFirst();
        openSheet();
        // hasFocus() is true only in an active window, and init() waits just until the window is
        // exposed.
        activateWindow();
        const QString playing = c().playback().station()->id();
        QToolButton *record = button("player-record");
        record->setFocus(Qt::TabFocusReason);
        QVERIFY(record->hasFocus());

        QTest::keyClick(record, Qt::Key_Space);
        // The key press starts the connecting before it returns, and with it the button goes off
        // while it holds the focus.
        QVERIFY(c().recorder().isConnecting());
        QVERIFY(!record->isEnabled());
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The focus must not rest on a button, because the next Space would press it: the previous
        // button would change the station, and play/pause would stop it.
        QVERIFY2(!qobject_cast<QAbstractButton *>(focus), qPrintable(focus->objectName()));
        QTest::keyClick(focus, Qt::Key_Space);
        QCOMPARE(c().playback().station()->id(), playing);
        // The second Space must not work as the window-wide play/pause key either, so the station
        // has to be still playing.
        QVERIFY(harness_->player().playing());

        QTRY_VERIFY_WITH_TIMEOUT(c().recorder().isRecording(), 15000);
        // Once the button is on again it gets its focus back, so that the keyboard user can stop
        // the recording from the same place.
        QTRY_VERIFY(record->hasFocus());
        QCOMPARE(c().playback().station()->id(), playing);
    }

    // Each status line grew the sheet upward, so a second click at the same spot missed.
    void statusLinesLeaveTheControlsInPlace_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("sleep");
        QTest::newRow("sleep countdown") << false << false << true;
        QTest::newRow("recording") << true << false << false;
        QTest::newRow("recording and sleep") << true << false << true;
        QTest::newRow("finished link and sleep") << false << true << true;
    }

    void statusLinesLeaveTheControlsInPlace() {
        QFETCH(bool, recording);
        QFETCH(bool, finished);
        QFETCH(bool, sleep);
        playFirst();
        openSheet();
        // Measured while no status line is showing, as the places that the controls have to keep.
        const QList<QRect> before = controlsOnScreen();

        // The timer is a real one and is started before the view is taken, so that of() picks up
        // the countdown. The recording and the finished link exist only in the view.
        if (sleep) {
            c().playback().sleep(90);
        }
        PlayerViewState view = PlayerViewState::of(c());
        view.recording = recording;
        view.bytesWritten = 1572864;
        view.finishedRecordingHere = finished;
        details().showState(view);
        // Delivers the waiting layout requests so that the positions are up to date. Running the
        // whole event loop instead could let a refresh replace the view that has just been shown.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        QCOMPARE(label("player-recording-line")->isVisible(), recording);
        QCOMPARE(link()->isVisible(), finished);
        QCOMPARE(label("player-sleep-line")->isVisible(), sleep);
        // The places are compared in screen coordinates, so a sheet that had grown upward would
        // show here even if its own layout had not changed.
        QCOMPARE(controlsOnScreen(), before);
        QCOMPARE(UiTestHarness::clippedTexts(home().playerSheet()), QStringList());
    }

    // Record on a paused station: the refusal is the controller's, and its snack bar shows above
    // the sheet's scrim, clear of the panel.
    void recordWhilePausedExplainsAboveTheSheet() {
        playFirst();
        // The station stays loaded but paused, which is the case that the recorder refuses.
        runCoroutine(c().togglePlayback());
        QVERIFY(!harness_->player().playing());
        openSheet();
        button("player-record")->click();
        QTRY_COMPARE(visibleSnackBars(harness_->app()).size(), 1);
        SnackBar *snack = visibleSnackBars(harness_->app()).first();
        QCOMPARE(snack->text(), QStringLiteral("Play a station first."));
        PlayerSheet *sheet = home().playerSheet();
        const QObjectList stack = home().children();
        // A later child of the same parent is drawn above the earlier ones, so the snack bar lies
        // over the sheet.
        QVERIFY(stack.indexOf(snack) > stack.indexOf(sheet));
        QVERIFY(snack->geometry().bottom() < sheet->panel()->geometry().top());
        // Drawn in its own colour, not dimmed by the scrim.
        const QImage shot = home().grab().toImage();
        // A point just inside the corner, to meet the bar's background and not its text.
        const QPoint inside = snack->geometry().topLeft() + QPoint(4, 4);
        QCOMPARE(shot.pixelColor(inside), QColor(0x35, 0x6f, 0xc3));
    }

    // On a wide window the bar's logo and buttons sat at the window's far edges.
    void miniPlayerKeepsToTheColumnOnAWideWindow() {
        harness_->app().resize(1400, 800);
        playFirst();
        // The resize and the bar's appearance leave layout requests waiting; without them the
        // positions read below could be old ones.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *bar = home().findChild<MiniPlayer *>(QStringLiteral("mini-player"));
        const QRect area(bar->mapTo(&home(), QPoint(0, 0)), bar->size());
        const int side = contentcolumn::sideMargin(area.width());
        // A margin of 0 would mean that the window is no wider than the column, and the checks
        // below would prove nothing.
        QVERIFY(side > 0);
        const QRect next(button("mini-player-next")->mapTo(&home(), QPoint(0, 0)),
                         button("mini-player-next")->size());
        // The button's right edge has to lie in the last 24 pixels of the column: not beyond it,
        // as at the window's edge, and not far short of it.
        QVERIFY2(next.right() <= area.right() - side && next.right() > area.right() - side - 24,
                 qPrintable(QStringLiteral("%1 in %2..%3")
                                .arg(next.right())
                                .arg(area.left() + side)
                                .arg(area.right() - side)));
        const auto *logo = bar->findChild<QWidget *>(QStringLiteral("station-logo"));
        QVERIFY(logo->mapTo(&home(), QPoint(0, 0)).x() >= area.left() + side);
    }

    // Space plays and pauses where no control takes it; a focused button still takes it.
    void spacePlaysAndPauses() {
        playFirst();
        activateWindow();
        home().setSelectedTab(RadioHomeState::StationsTab);
        auto *list = home().findChild<StationListView *>(QStringLiteral("browse-list"));
        // The list takes the focus but has no use for Space, so the key is left for play/pause.
        list->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_VERIFY(!harness_->player().playing());
        QTest::keyClick(list, Qt::Key_Space);
        QTRY_VERIFY(harness_->player().playing());

        const QString first = c().playback().station()->id();
        // With the focus on a button, the same key presses that button and skips to the next
        // station.
        button("mini-player-next")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button("mini-player-next"), Qt::Key_Space);
        QTRY_VERIFY(c().playback().station()->id() != first);
        // Still playing shows that the key was not taken a second time as play/pause.
        QVERIFY(harness_->player().playing());
    }

    // Drop-downs were announced by their value ("+0 dB", "10 min") and the app bar's title as
    // "title": a control says what it sets, with its value apart, and the title reads as shown.
    void controlsAreAnnouncedByTheirRows() {
        // Reads what a screen reader would be told about the widget, which can differ from the
        // text it shows.
        const auto accessible = [](QWidget *widget) {
            return QAccessible::queryAccessibleInterface(widget);
        };
        playFirst();
        openSheet();
        auto *offset = details().findChild<QComboBox *>(QStringLiteral("loudness-station-offset"));
        QVERIFY(offset);
        QCOMPARE(accessible(offset)->role(), QAccessible::ComboBox);
        QCOMPARE(accessible(offset)->text(QAccessible::Name), QStringLiteral("Station volume"));
        QCOMPARE(accessible(offset)->text(QAccessible::Value), QStringLiteral("0 dB"));
        auto *levelling = details().findChild<QCheckBox *>(QStringLiteral("loudness-levelling"));
        QCOMPARE(accessible(levelling)->text(QAccessible::Name), QStringLiteral("Even loudness"));

        // The remaining controls are on the screen beneath, so the sheet is closed first and its
        // end waited for.
        home().playerSheet()->close();
        QTRY_VERIFY(!home().playerSheet()->isVisible());
        home().setSelectedTab(RadioHomeState::MeTab);
        auto *minutes = home().findChild<QComboBox *>(QStringLiteral("me-rewind-minutes"));
        QVERIFY(minutes);
        QCOMPARE(accessible(minutes)->text(QAccessible::Name), QStringLiteral("Rewind live radio"));
        QCOMPARE(accessible(minutes)->text(QAccessible::Value), QStringLiteral("10 min"));
        auto *title = home().findChild<QLabel *>(QStringLiteral("radio-app-bar-title"));
        QVERIFY(title);
        QCOMPARE(accessible(title)->text(QAccessible::Name), QStringLiteral("Me"));
    }

private:
    [[nodiscard]] RadioController &c() const { return harness_->controller(); }
    [[nodiscard]] RadioHomeState &home() const { return harness_->home(); }
    // Needs openSheet() first, since there may be no sheet to follow the pointer to before that.
    [[nodiscard]] PlayerDetails &details() const { return *home().playerSheet()->details(); }

    [[nodiscard]] QToolButton *button(const char *name) const {
        auto *found = home().findChild<QToolButton *>(QLatin1String(name));
        if (!found) {
            // Ends the whole run on a wrong name. QVERIFY is no help here, because it leaves the
            // function with a plain return and this one has to return a pointer.
            qFatal("no button %s", name);
        }
        return found;
    }
    [[nodiscard]] QLabel *label(const char *name) const {
        auto *found = home().findChild<QLabel *>(QLatin1String(name));
        if (!found) {
            qFatal("no label %s", name);
        }
        return found;
    }
    [[nodiscard]] QPushButton *link() const {
        // The link is a QPushButton, so button(), which looks for a QToolButton, would not find
        // it.
        return home().findChild<QPushButton *>(QStringLiteral("player-recording-finished"));
    }

    void playFirst() {
        // The whole catalogue goes along as the list to skip through, which is why the next
        // station is the one at index 1.
        runCoroutine(c().play(c().catalogue().stations().at(0), c().catalogue().stations()));
        QVERIFY(harness_->player().playing());
    }

    void openSheet() {
        home().showPlayer();
        QVERIFY(home().playerSheet());
        // The sheet moves while it opens. Waiting for 1.0 means that the tests measure, click and
        // drag the panel in its final place.
        QTRY_COMPARE(home().playerSheet()->progress(), 1.0);
    }

    // Needed by tests that set or check the focus themselves, since a window can be exposed
    // without being active.
    void activateWindow() {
        harness_->app().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
    }

    // Where the sheet's six controls are on the screen.
    [[nodiscard]] QList<QRect> controlsOnScreen() const {
        QList<QRect> rects;
        for (const char *name : {"player-record", "player-previous", "player-play-pause",
                                 "player-next", "player-favorite", "player-sleep"}) {
            const QToolButton *control = button(name);
            // Mapped to the screen, so that a move of the sheet, the panel or the row of controls
            // changes the result alike.
            rects.append(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
        }
        return rects;
    }

    StandinServer standin_;
    // Belongs to the harness. init() sets it anew for each test, and it must not be used after
    // cleanup() has reset harness_.
    SteppedClock *clock_ = nullptr;
    std::unique_ptr<UiTestHarness> harness_;
};

QTEST_MAIN(TestPlayerViews)
#include "tst_player_views.moc"
