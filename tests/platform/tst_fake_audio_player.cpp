#include "platform/testing/fake_audio_player.h"
#include "tests/support/coro_test.h"

#include <QSignalSpy>
#include <QTest>

namespace {

/// "ok", "interrupted" or "failed <code>": how a player task ended.
QCoro::Task<QString> outcome(QCoro::Task<> task) {
    try {
        co_await task;
        co_return QStringLiteral("ok");
    } catch (const PlayerInterruptedError &) {
        co_return QStringLiteral("interrupted");
    } catch (const PlayerFailure &e) {
        co_return QStringLiteral("failed %1").arg(e.code());
    }
}

} // namespace

class TestFakeAudioPlayer : public QObject {
    Q_OBJECT

private slots:
    void newerLoadInterruptsOlder() {
        runCoroutine([]() -> QCoro::Task<> {
            FakeAudioPlayer player;
            auto first = outcome(player.load(QUrl(QStringLiteral("http://a.test/1"))));
            auto second = outcome(player.load(QUrl(QStringLiteral("http://a.test/2"))));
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
            auto stopped = outcome(player.load(QUrl(QStringLiteral("http://a.test/1"))));
            co_await player.stop();
            CO_COMPARE(co_await stopped, QStringLiteral("interrupted"));

            auto failed = outcome(player.load(QUrl(QStringLiteral("http://a.test/2"))));
            player.failLoad(404, QStringLiteral("not found"));
            CO_COMPARE(co_await failed, QStringLiteral("failed 404"));
            CO_COMPARE(player.processingState(), ProcessingState::Idle);
            CO_COMPARE(co_await outcome(player.play()), QStringLiteral("failed 0"));
        }());
    }

    void playReportsPlayingOnceAndArmedFailureFails() {
        runCoroutine([]() -> QCoro::Task<> {
            FakeAudioPlayer player;
            player.setLoadsCompleteAtOnce(true);
            QSignalSpy states(&player, &AudioPlayer::stateChanged);
            co_await player.load(QUrl(QStringLiteral("http://a.test/1")));
            CO_COMPARE(co_await outcome(player.play()), QStringLiteral("ok"));
            player.setState({true, ProcessingState::Ready});
            CO_COMPARE(states.count(), 3); // loading, ready, playing; the repeat is not emitted
            player.failPlays(7, QStringLiteral("no device"));
            CO_COMPARE(co_await outcome(player.play()), QStringLiteral("failed 7"));
            CO_COMPARE(player.playCount(), 2);
        }());
    }
};

QTEST_GUILESS_MAIN(TestFakeAudioPlayer)
#include "tst_fake_audio_player.moc"
