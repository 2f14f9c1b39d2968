/*
 * Drives a RadioController over a fake audio player and checks what playing, failing, skipping,
 * pausing, sleeping and recording do to its state, its signals and the error log. Each test builds
 * its own Harness, starts an operation, settles the player's load by hand where the moment
 * matters, and reads the outcome from the controller, the player and the log file. A load can be
 * completed or failed only once it is pending, so tests wait for it between starting play() and
 * settling it. Player errors take effect inside the emitting call, so their results are checked
 * right after it.
 */
#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/playback/playback_ui_notifier.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/platform_exception.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/controller_harness.h"
#include "tests/core/support/hurried_clock.h"
#include "tests/core/support/station_builder.h"
#include "tests/support/coro_test.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Comparing the serialised form checks the JSON type along with the value: the string "-17" dumps
// with its quotes, the number 0 without them.
QByteArray dump(const Json &value) {
    return QByteArray::fromStdString(value.dump());
}

// This has to match the name the controller writes to. With another name logRecords() would find
// no file, and the tests that expect an empty log would pass for the wrong reason.
const QString kLogName = QStringLiteral("playback-errors.jsonl");

// Serves for a station outside the queue; the queues themselves come from stations().
Station station(const QString &id, const QString &url = {}) {
    return teststations::station(id, {.streamUrl = url.toStdString()});
}

// The ids follow the queue order from s1, so queue[0] is s1 and queue[4] is s5. The skip tests
// count on this.
QList<Station> stations(int count) {
    return teststations::numbered(count);
}

// The controller on a fake player, with a host that answers every call on "quil/ios".
class Harness : public ControllerHarness {
public:
    // With `hurried`, the controller's timers fire at once and `clock` keeps their delays.
    explicit Harness(bool hurried = false) {
        Setup setup;
        setup.cloud = false;
        if (hurried) {
            // The raw pointer is taken before the clock is moved into the setup, since the
            // unique_ptr is null afterwards. From then on the harness only borrows the clock.
            auto hurriedClock = std::make_unique<HurriedClock>();
            clock = hurriedClock.get();
            setup.clock = std::move(hurriedClock);
        }
        start(std::move(setup));
        // Installed after the controller's own handler: this side plays the host.
        playHost([this](MethodCall call) -> QCoro::Task<MethodResult> {
            // The flag is read at each call through the captured harness, so a test can set it
            // after construction and still have its next play refused.
            if (call.method == QLatin1String("activateAudio") && refuseAudio) {
                throw PlatformException(QStringLiteral("audio"), QStringLiteral("No audio"));
            }
            co_return MethodResult();
        });
    }

    [[nodiscard]] QString logPath() const {
        return folder.path() + QStringLiteral("/support/") + kLogName;
    }

    // A log that was never created gives an empty list, the same as a log without records. A line
    // that is not valid JSON makes the parse throw, which fails the test.
    [[nodiscard]] QList<Json> logRecords() const {
        QFile file(logPath());
        QList<Json> records;
        if (!file.open(QIODevice::ReadOnly)) {
            return records;
        }
        const QByteArray text = file.readAll();
        for (const QByteArray &line : text.split('\n')) {
            // Each record ends with a newline, so the split leaves an empty piece after the last
            // one, and parsing that would throw.
            if (!line.isEmpty()) {
                records.append(Json::parse(line.toStdString()));
            }
        }
        return records;
    }

    // Plays with loads that complete at once, until the station plays.
    void playNow(const Station &target, const QList<Station> &queue) {
        // The switch is on only for this one play. Later loads wait again for the test to complete
        // or fail them, unless the test turns the switch on itself.
        player->setLoadsCompleteAtOnce(true);
        runCoroutine(controller->play(target, queue), 5s);
        player->setLoadsCompleteAtOnce(false);
    }

    // Null unless the harness was made with `hurried`; only those tests may use it.
    HurriedClock *clock = nullptr;
    bool refuseAudio = false;
};

// The placeholder lets a missing error show up as readable text in a failed comparison.
QString banner(const RadioController &controller) {
    return controller.error().value_or(QStringLiteral("<none>"));
}

} // namespace

class TestRadioControllerPlayback : public QObject {
    Q_OBJECT

private slots:
    // Test mode keeps standard paths away from the user's own folders. The language is fixed
    // because the tests compare whole English messages.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    void listenersRunInConnectionOrder() {
        Harness h;
        QStringList calls;
        connect(h.controller.get(), &RadioController::changed, this,
                [&] { calls.append(QStringLiteral("first")); });
        connect(h.controller.get(), &RadioController::changed, this,
                [&] { calls.append(QStringLiteral("second")); });
        // The signal is delivered within this call, so both entries are in the list when it
        // returns, in the order the listeners were connected.
        h.controller->notifyListeners();
        QCOMPARE(calls, (QStringList{"first", "second"}));
    }

    void playerStateTicksOnlyThePlayerViews() {
        Harness h;
        QSignalSpy app(h.controller.get(), &RadioController::changed);
        QSignalSpy views(&h.controller->playbackNotifier(), &PlaybackUiNotifier::changed);
        // One change of player state gives exactly one tick of the playback views. The app-wide
        // changed() stays silent, so listeners of the whole controller are not woken for
        // buffering.
        h.player->setState({false, ProcessingState::Buffering});
        QCOMPARE(views.count(), 1);
        QCOMPARE(app.count(), 0);
    }

    void notificationsAfterDisposeReachNoListener() {
        Harness h;
        QSignalSpy app(h.controller.get(), &RadioController::changed);
        QSignalSpy views(&h.controller->playbackNotifier(), &PlaybackUiNotifier::changed);
        // The controller object outlives dispose(), so the calls below are still valid. They try
        // three routes to a listener: a direct notification, the sleep timer and a late player
        // error.
        h.controller->dispose();
        QVERIFY(h.controller->disposed());
        QVERIFY(h.player->disposed());
        h.controller->notifyListeners();
        h.controller->playback().sleep(1);
        h.player->emitError(3, QStringLiteral("late"));
        QCOMPARE(app.count(), 0);
        QCOMPARE(views.count(), 0);
        QVERIFY(!h.controller->error());
    }

    void playLoadsStartsAndWaitsUntilPlaying() {
        Harness h;
        QSignalSpy ticks(&h.controller->playbackNotifier(), &PlaybackUiNotifier::changed);
        const auto queue = stations(2);
        // The task is kept instead of awaited, so the state can be examined while the load is
        // still open.
        auto task = h.controller->play(queue[0], queue);
        QTRY_VERIFY_WITH_TIMEOUT(h.player->hasPendingLoad(), 5000);
        // By the time the load is pending, activating the audio is the one call the host has
        // received, so it comes before loading.
        QCOMPARE(h.hostCalls, QStringList{QStringLiteral("activateAudio")});
        QCOMPARE(h.controller->playback().station()->id(), QStringLiteral("s1"));
        // The wish to play is already recorded during the load, before the player plays.
        QVERIFY(h.controller->playback().playbackWanted());
        h.player->completeLoad();
        runCoroutine(std::move(task), 5s);
        QVERIFY(h.player->playing());
        QCOMPARE(h.player->loadedUrls(), QList<QUrl>{QUrl(queue[0].streamUrl())});
        QCOMPARE(h.controller->playback().queue().size(), 2);
        // The first play brings the generation to 1.
        QCOMPARE(h.controller->playback().playbackGeneration(), 1);
        QVERIFY(!h.controller->error());
        QVERIFY(ticks.count() > 0);
        // A play without failure does not even create the log file.
        QVERIFY(!QFile::exists(h.logPath()));
    }

    void refusedAudioFailsBeforeLoading() {
        Harness h;
        h.refuseAudio = true;
        const auto queue = stations(1);
        // The lambda's closure is a temporary that lives until the end of this full statement.
        // That is long enough, because runCoroutine() returns only after the coroutine, which uses
        // its captures, is done.
        runCoroutine([&]() -> QCoro::Task<> {
            bool refused = false;
            try {
                co_await h.controller->play(queue[0], queue);
            } catch (const PlatformException &e) {
                refused = e.code() == QLatin1String("audio");
            }
            // The plain QVERIFY contains a `return;`, which a coroutine does not allow, hence the
            // CO_ variant.
            CO_VERIFY(refused);
        }());
        QVERIFY(h.player->loads().isEmpty());
        // The station is still unset after the refusal, so play() takes it over only once the
        // audio is active.
        QVERIFY(!h.controller->playback().station());
    }

    // Only the second of two quick plays is waited for; the first's interrupted load is no
    // playback failure.
    void newerPlayWinsAndInterruptedLoadIsNotLogged() {
        Harness h;
        const auto queue = stations(2);
        auto first = h.controller->play(queue[0], queue);
        QTRY_VERIFY_WITH_TIMEOUT(h.player->hasPendingLoad(), 5000);
        auto second = h.controller->play(queue[1], queue);
        QTRY_COMPARE_WITH_TIMEOUT(h.player->loads().size(), 2, 5000);
        // The first play ends although nobody completed its load, because the second one replaced
        // it. It is awaited before completeLoad(), so that call can only serve the second load.
        runCoroutine(std::move(first), 5s);
        h.player->completeLoad();
        runCoroutine(std::move(second), 5s);
        QCOMPARE(h.controller->playback().station()->id(), QStringLiteral("s2"));
        QVERIFY(h.player->playing());
        QVERIFY(!h.controller->error());
        // Zero attempts shows that the interrupted load did not enter the reconnect path either.
        QCOMPARE(h.controller->playback().reconnectAttempts(), 0);
        QVERIFY(h.logRecords().isEmpty());
    }

    // Each failed attempt schedules the next after 2, 4 and 8 seconds; the fourth failure
    // gives up with the last failure's text, its stream URL reduced.
    void failingStreamReconnectsThreeTimesThenGivesUp() {
        // With the hurried clock the waits of 2, 4 and 8 seconds pass at once, and the test checks
        // the recorded delays instead of sitting through them.
        Harness h(true);
        const auto queue = stations(1);
        const QString failure =
            QStringLiteral("Failed to open http://user:pw@radio.test:8000/s1.mp3?token=abc");
        auto task = h.controller->play(queue[0], queue);
        QTRY_VERIFY_WITH_TIMEOUT(h.player->hasPendingLoad(), 5000);
        h.player->failLoad(-13, failure);
        runCoroutine(std::move(task), 5s);
        QCOMPARE(banner(*h.controller),
                 QStringLiteral("Stream interrupted (load). Reconnecting in 2s (1/3)."));

        // Each row holds the delay before a retry and the banner after that retry has failed. The
        // first retry comes after 2 seconds, and its failure announces the next in 4, so the
        // number in the text runs one step ahead of the delay.
        const QList<std::pair<int, QString>> attempts = {
            {2, QStringLiteral("Stream interrupted (retry_load). Reconnecting in 4s (2/3).")},
            {4, QStringLiteral("Stream interrupted (retry_load). Reconnecting in 8s (3/3).")},
            {8, QStringLiteral("Stream interrupted (retry_load): Failed to open "
                               "http://radio.test/s1.mp3. Reconnection failed; retry or switch "
                               "stations.")},
        };
        for (qsizetype i = 0; i < attempts.size(); ++i) {
            const auto &[delay, expected] = attempts[i];
            // The reconnect is due once its timer fires; the clock fires it at once and keeps
            // the delay it was started with.
            QTRY_COMPARE_WITH_TIMEOUT(h.player->loads().size(), i + 2, 5000);
            // The clock keeps every delay started under this name: one after the first failure,
            // three in the last round. The newest belongs to the retry now loading.
            const auto delays = h.clock->delaysOf(QStringLiteral("reconnect"));
            QCOMPARE(delays.size(), i + 1);
            QCOMPARE(delays.last(), std::chrono::milliseconds(std::chrono::seconds(delay)));
            h.player->failLoad(-13, failure);
            QTRY_COMPARE_WITH_TIMEOUT(banner(*h.controller), expected, 2000);
        }
        // Giving up also drops the wish to play and leaves the player idle.
        QVERIFY(!h.controller->playback().playbackWanted());
        QCOMPARE(h.player->processingState(), ProcessingState::Idle);
        // Every failure is logged, also those followed by a retry: the first load and three
        // retries make four records.
        QCOMPARE(h.logRecords().size(), 4);
    }

    // A stream failure changes playback only, and says so before changed().
    void failureNotifiesPlayback() {
        Harness h;
        const auto queue = stations(1);
        h.playNow(queue[0], queue);
        // The listeners are connected after playNow(), so the signals of the play itself are not
        // in the list.
        QStringList order;
        connect(h.controller.get(), &RadioController::playbackChanged, this,
                [&order] { order.append(QStringLiteral("playback")); });
        connect(h.controller.get(), &RadioController::changed, this,
                [&order] { order.append(QStringLiteral("changed")); });
        QSignalSpy catalogue(h.controller.get(), &RadioController::catalogueChanged);
        QSignalSpy account(h.controller.get(), &RadioController::accountChanged);
        h.player->emitError(-10, QStringLiteral("Stream ended"));
        QCOMPARE(order, (QStringList{QStringLiteral("playback"), QStringLiteral("changed")}));
        QCOMPARE(catalogue.size(), 0);
        QCOMPARE(account.size(), 0);
    }

    // Only the first failure may schedule a reconnect. A second one counting as well would use up
    // two of the three attempts for a single interruption. The harness is not hurried, so the
    // reconnect is still waiting when the second error comes.
    void failureWhileReconnectPendingIsOnlyLogged() {
        Harness h;
        const auto queue = stations(1);
        h.playNow(queue[0], queue);
        h.player->emitError(-10, QStringLiteral("Stream ended"));
        QCOMPARE(banner(*h.controller),
                 QStringLiteral("Stream interrupted (-10). Reconnecting in 2s (1/3)."));
        h.player->emitError(-11, QStringLiteral("Other"));
        QCOMPARE(banner(*h.controller),
                 QStringLiteral("Stream interrupted (-10). Reconnecting in 2s (1/3)."));
        QCOMPARE(h.controller->playback().reconnectAttempts(), 1);
        QCOMPARE(h.logRecords().size(), 2);
    }

    void failureWhilePausedIsOnlyLogged() {
        Harness h;
        const auto queue = stations(1);
        h.playNow(queue[0], queue);
        // Toggling while the station plays pauses it and withdraws the wish to play. Without that
        // wish a stream error raises no banner, but it still goes into the log.
        runCoroutine(h.controller->togglePlayback(), 5s);
        QVERIFY(!h.player->playing());
        QVERIFY(!h.controller->playback().playbackWanted());
        h.player->emitError(-10, QStringLiteral("Stream ended"));
        QVERIFY(!h.controller->error());
        QCOMPARE(h.logRecords().size(), 1);
    }

    void playerErrorWithoutMessageIsUnknownSourceError() {
        Harness h;
        const auto queue = stations(1);
        h.playNow(queue[0], queue);
        // No message is passed, so the log falls back to a fixed text. The code is logged as a
        // string, in the same field that holds words such as "load" for other failures.
        h.player->emitError(-17);
        QCOMPARE(banner(*h.controller),
                 QStringLiteral("Stream interrupted (-17). Reconnecting in 2s (1/3)."));
        const auto records = h.logRecords();
        QCOMPARE(records.size(), 1);
        QCOMPARE(dump(records[0]["code"]), QByteArray(R"("-17")"));
        QCOMPARE(dump(records[0]["message"]), QByteArray(R"("Unknown source error")"));
    }

    void failureRecordHasEveryFieldInOrder() {
        Harness h;
        const auto queue = stations(1);
        auto task = h.controller->play(queue[0], queue);
        QTRY_VERIFY_WITH_TIMEOUT(h.player->hasPendingLoad(), 5000);
        h.player->failLoad(-2, QStringLiteral("Failed"));
        runCoroutine(std::move(task), 5s);

        // The file is read raw here, since logRecords() would hide a missing final newline or an
        // extra blank line.
        QFile file(h.logPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.endsWith('\n'));
        QCOMPARE(text.count('\n'), 1);
        const Json record = Json::parse(text.toStdString());
        QStringList keys;
        // The ordered JSON type keeps the keys as they stand in the file. The default nlohmann
        // type would sort them, and the check of the order would mean nothing.
        for (const auto &[key, value] : record.items()) {
            keys.append(QString::fromStdString(key));
        }
        QCOMPARE(keys, (QStringList{"time", "platform", "stationId", "stationName", "code",
                                    "message", "elapsedSeconds", "processingState"}));
        // Local form without a zone suffix, with three or six digits after the point.
        static const QRegularExpression time(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)"));
        QVERIFY(time.match(QString::fromStdString(record["time"].get<std::string>())).hasMatch());
        QCOMPARE(dump(record["platform"]), QByteArray(R"("macos")"));
        QCOMPARE(dump(record["stationId"]), QByteArray(R"("s1")"));
        QCOMPARE(dump(record["stationName"]), QByteArray(R"("Station s1")"));
        QCOMPARE(dump(record["code"]), QByteArray(R"("load")"));
        QCOMPARE(dump(record["message"]), QByteArray(R"("Failed")"));
        QVERIFY(record["elapsedSeconds"].is_number_integer());
        // The load fails within the first second of the play, so the whole seconds elapsed are 0.
        QCOMPARE(dump(record["elapsedSeconds"]), QByteArray("0"));
        QCOMPARE(dump(record["processingState"]), QByteArray(R"("idle")"));
    }

    // Without a play the station fields and the elapsed time are written as null, not left out, so
    // each record has the same keys. Nothing was wanted, so no banner appears.
    void failureBeforeAnyPlayHasNoStation() {
        Harness h;
        h.player->emitError(5, QStringLiteral("x"));
        const auto records = h.logRecords();
        QCOMPARE(records.size(), 1);
        QVERIFY(records[0]["stationId"].is_null());
        QVERIFY(records[0]["stationName"].is_null());
        QVERIFY(records[0]["elapsedSeconds"].is_null());
        QVERIFY(!h.controller->error());
    }

    // The reduced form keeps scheme, host and path; credentials, port, query and fragment are
    // dropped. The text around a URL stays, and several URLs in one message are each reduced.
    void streamUrlsAreReduced_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        QTest::newRow("port and query") << "open http://radio.test:8000/live.mp3?token=abc failed"
                                        << "open http://radio.test/live.mp3 failed";
        QTest::newRow("credentials and fragment") << "https://user:pw@radio.test/a/b.aac#part"
                                                  << "https://radio.test/a/b.aac";
        QTest::newRow("two urls") << "http://a.test:1/x then https://b.test/y?z=1"
                                  << "http://a.test/x then https://b.test/y";
        // An address that cannot be parsed cannot be reduced piece by piece, so the whole of it
        // gives way to a placeholder.
        QTest::newRow("unparsable") << "bad http://[broken/stream here"
                                    << "bad [stream URL] here";
        QTest::newRow("no url") << "plain text"
                                << "plain text";
    }

    void streamUrlsAreReduced() {
        QFETCH(QString, message);
        QFETCH(QString, logged);
        Harness h;
        // An error is logged even when nothing plays, so no play is needed to test the message.
        h.player->emitError(1, message);
        const auto records = h.logRecords();
        QCOMPARE(records.size(), 1);
        QCOMPARE(QString::fromStdString(records[0]["message"].get<std::string>()), logged);
    }

    // The limit itself is still allowed: a log of 1048576 bytes is appended to, and one of 1048577
    // bytes is emptied before the new record is written.
    void logOverOneMebibyteStartsAfresh_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("one byte over") << qint64(1024 * 1024 + 1) << true;
        QTest::newRow("exactly the limit") << qint64(1024 * 1024) << false;
    }

    void logOverOneMebibyteStartsAfresh() {
        QFETCH(qint64, size);
        QFETCH(bool, emptied);
        Harness h;
        {
            // The inner scope closes the file, so all filler bytes are on disk before the
            // controller looks at its size.
            QFile file(h.logPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(size, 'x')) == size);
        }
        h.player->emitError(1, QStringLiteral("late"));
        QFile file(h.logPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The filler has no newline, so in the kept case the record follows directly after byte
        // 1048576. In the emptied case it starts the file.
        const QByteArray line = text.mid(emptied ? 0 : size);
        // Catches a kept log that lost its filler: `line` would then be empty and the text shorter
        // than `size`.
        QCOMPARE(text.size(), (emptied ? 0 : size) + line.size());
        QCOMPARE(line.count('\n'), 1);
        QCOMPARE(dump(Json::parse(line.toStdString())["message"]), QByteArray(R"("late")"));
    }

    // `current` is the station's place in a queue of five, counted from 1; 0 means a station that
    // is not in the queue.
    void skipWrapsAround_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("expected");
        QTest::newRow("third, next") << 3 << 1 << "s4";
        QTest::newRow("fifth, next") << 5 << 1 << "s1";
        QTest::newRow("first, previous") << 1 << -1 << "s5";
        // From index 1 two steps back lead to -1, which wraps to index 4, the station s5.
        QTest::newRow("second, two back") << 2 << -2 << "s5";
        // A station outside the queue acts like index -1: one step forward gives index 0 (s1), one
        // back gives -2, which wraps to 3 (s4).
        QTest::newRow("outside, next") << 0 << 1 << "s1";
        QTest::newRow("outside, previous") << 0 << -1 << "s4";
    }

    void skipWrapsAround() {
        QFETCH(int, current);
        QFETCH(int, delta);
        QFETCH(QString, expected);
        Harness h;
        const auto queue = stations(5);
        h.playNow(current == 0 ? station(QStringLiteral("other")) : queue[current - 1], queue);
        // skip() loads the new station and waits for it, so this load has to complete without the
        // test's help.
        h.player->setLoadsCompleteAtOnce(true);
        runCoroutine(h.controller->skip(delta), 5s);
        QCOMPARE(h.controller->playback().station()->id(), expected);
        QCOMPARE(h.player->loads().last().url,
                 QUrl(h.controller->playback().station()->streamUrl()));
        QCOMPARE(h.controller->playback().queue().size(), 5);
    }

    // With no current station there is no queue to step through, so skip() returns without
    // starting a load.
    void skipWithoutStationDoesNothing() {
        Harness h;
        runCoroutine(h.controller->skip(1), 5s);
        QVERIFY(h.player->loads().isEmpty());
    }

    void toggleResumesPausedPlayback() {
        Harness h;
        const auto queue = stations(1);
        h.playNow(queue[0], queue);
        runCoroutine(h.controller->togglePlayback(), 5s);
        QCOMPARE(h.player->pauseCount(), 1);
        runCoroutine(h.controller->togglePlayback(), 5s);
        QVERIFY(h.player->playing());
        QVERIFY(h.controller->playback().playbackWanted());
        // Still one load: resuming goes on with the source the player already has.
        QCOMPARE(h.player->loads().size(), 1);
    }

    void toggleReloadsIdlePlayer() {
        Harness h;
        const auto queue = stations(1);
        h.playNow(queue[0], queue);
        // The player is stopped behind the controller's back and turns idle, so toggling cannot
        // simply resume and has to load the stream a second time.
        runCoroutine(h.player->stop(), 1s);
        h.player->setLoadsCompleteAtOnce(true);
        runCoroutine(h.controller->togglePlayback(), 5s);
        QVERIFY(h.player->playing());
        QCOMPARE(h.player->loads().size(), 2);
    }

    // Part seconds round up, so 59200 ms shows as 01:00 and 00:00 appears only when nothing is
    // left. Hours are shown only from one hour on and are not cut at two digits; a time already
    // past counts as zero.
    void sleepCountdownText_data() {
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<QString>("text");
        QTest::newRow("59.2 s") << qint64(59200) << "01:00";
        QTest::newRow("3661 s") << qint64(3661000) << "01:01:01";
        QTest::newRow("none left") << qint64(0) << "00:00";
        QTest::newRow("past") << qint64(-500) << "00:00";
        QTest::newRow("one millisecond") << qint64(1) << "00:01";
        QTest::newRow("hundred hours") << qint64(360000000) << "100:00:00";
    }

    void sleepCountdownText() {
        QFETCH(qint64, remaining);
        QFETCH(QString, text);
        QCOMPARE(PlaybackSession::sleepCountdownText(std::chrono::milliseconds(remaining)), text);
    }

    void sleepSetsAndClearsTheTimer() {
        Harness h;
        QCOMPARE(h.controller->playback().sleepCountdown(), QStringLiteral("00:00"));
        QSignalSpy ticks(&h.controller->playbackNotifier(), &PlaybackUiNotifier::changed);
        h.controller->playback().sleep(61);
        // A moment of the 61 minutes has already gone, but rounding up still gives the full
        // 01:01:00.
        QCOMPARE(h.controller->playback().sleepCountdown(), QStringLiteral("01:01:00"));
        QVERIFY(h.controller->playback().sleepUntil());
        // sleep() ticks once by itself, so the views show the new countdown without waiting for
        // the ticker.
        QCOMPARE(ticks.count(), 1);
        QVERIFY(ticks.wait(2000)); // the 1-second ticker
        // Zero minutes clears the timer instead of setting one that is due at once.
        h.controller->playback().sleep(0);
        QVERIFY(!h.controller->playback().sleepUntil());
        QCOMPARE(h.controller->playback().sleepCountdown(), QStringLiteral("00:00"));
    }

    // A chosen station is not enough: in the "paused" row there is one, but it does not play.
    void toggleRecordingRefusesWithoutPlayingStation_data() {
        QTest::addColumn<bool>("played");
        QTest::newRow("no station") << false;
        QTest::newRow("paused") << true;
    }

    void toggleRecordingRefusesWithoutPlayingStation() {
        QFETCH(bool, played);
        Harness h;
        if (played) {
            const auto queue = stations(1);
            h.playNow(queue[0], queue);
            runCoroutine(h.controller->togglePlayback(), 5s);
        }
        runCoroutine([&]() -> QCoro::Task<> {
            // Stays empty if nothing is thrown, so the comparison below then fails too.
            QString text;
            try {
                co_await h.controller->toggleRecording();
            } catch (const StateError &e) {
                text = e.text();
            }
            CO_COMPARE(text, QStringLiteral("Play a station first."));
        }());
    }
};

QTEST_GUILESS_MAIN(TestRadioControllerPlayback)
#include "tst_radio_controller_playback.moc"
