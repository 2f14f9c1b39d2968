/*
 * Pins down how FakeAudioPlayer answers load, play and stop when a test drives it by hand. A load
 * stays pending until the test completes or fails it, or a newer load or a stop interrupts it,
 * unless the player is set to complete loads at once. playerOutcome turns each result into a short
 * text such as ok, interrupted or failed 404, so that failures can be compared like values. Each
 * test body is a coroutine run by runCoroutine.
 */
#include "platform/testing/fake_audio_player.h"
#include "tests/support/coro_test.h"
#include "tests/support/player_outcome.h"

#include <QSignalSpy>
#include <QTest>

class TestFakeAudioPlayer : public QObject {
    Q_OBJECT

private slots:
    void newerLoadInterruptsOlder() {
        runCoroutine([]() -> QCoro::Task<> {
            FakeAudioPlayer player;
            auto first = playerOutcome(player.load(QUrl(QStringLiteral("http://a.test/1"))));
            auto second = playerOutcome(player.load(QUrl(QStringLiteral("http://a.test/2"))));
            // The second load has already ended the first, so this await needs no completeLoad().
            CO_COMPARE(co_await first, QStringLiteral("interrupted"));
            CO_VERIFY(player.hasPendingLoad());
            player.completeLoad();
            CO_COMPARE(co_await second, QStringLiteral("ok"));
            CO_COMPARE(player.state(), (PlayerState{false, ProcessingState::Ready}));
            CO_COMPARE(player.loadedUrls(), (QList<QUrl>{QUrl(QStringLiteral("http://a.test/1")),
                                                         QUrl(QStringLiteral("http://a.test/2"))}));
        }());
    }

    void stopInterruptsAndFailedLoadLeavesNothingToPlay() {
        runCoroutine([]() -> QCoro::Task<> {
            FakeAudioPlayer player;
            auto stopped = playerOutcome(player.load(QUrl(QStringLiteral("http://a.test/1"))));
            co_await player.stop();
            CO_COMPARE(co_await stopped, QStringLiteral("interrupted"));

            auto failed = playerOutcome(player.load(QUrl(QStringLiteral("http://a.test/2"))));
            player.failLoad(404, QStringLiteral("not found"));
            CO_COMPARE(co_await failed, QStringLiteral("failed 404"));
            CO_COMPARE(player.processingState(), ProcessingState::Idle);
            // The failed load left no source, so play() fails too, with code 0.
            CO_COMPARE(co_await playerOutcome(player.play()), QStringLiteral("failed 0"));
        }());
    }

    void playReportsPlayingOnceAndArmedFailureFails() {
        runCoroutine([]() -> QCoro::Task<> {
            FakeAudioPlayer player;
            player.setLoadsCompleteAtOnce(true);
            // Attached before the load, so that the loading state is counted too.
            QSignalSpy states(&player, &AudioPlayer::stateChanged);
            co_await player.load(QUrl(QStringLiteral("http://a.test/1")));
            CO_COMPARE(co_await playerOutcome(player.play()), QStringLiteral("ok"));
            player.setState({true, ProcessingState::Ready});
            CO_COMPARE(states.count(), 3); // loading, ready, playing; the repeat is not emitted
            player.failPlays(7, QStringLiteral("no device"));
            CO_COMPARE(co_await playerOutcome(player.play()), QStringLiteral("failed 7"));
            // The play that failed counts as well; setState() does not.
            CO_COMPARE(player.playCount(), 2);
        }());
    }
};

QTEST_GUILESS_MAIN(TestFakeAudioPlayer)
#include "tst_fake_audio_player.moc"
