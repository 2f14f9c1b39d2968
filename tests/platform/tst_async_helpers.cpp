/*
 * Tests a time limit on a task, a latch that several can wait on, detached tasks and a chain that
 * runs pieces one after another. The small tasks at the top supply the cases: one ends with a
 * value, one fails, one waits until its latch opens. Most tests run their body as a coroutine
 * through runCoroutine() and use the CO_ checks, since QCOMPARE and QVERIFY leave with a plain
 * return, which a coroutine may not contain.
 */
#include "platform/completion_chain.h"
#include "platform/detached_task.h"
#include "platform/latch.h"
#include "platform/with_time_limit.h"
#include "tests/support/coro_test.h"

#include <QCoroTimer>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The timer lives in the coroutine's frame, so it lasts until the wait is over; the event loop
// must run for it to fire.
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    co_return value;
}

// A task that ends only when `stop` opens, and then records that it ended.
QCoro::Task<int> untilStopped(Latch &stop, bool &ended) {
    // The latch and the flag are references, so both must outlive this task.
    co_await stop.wait();
    ended = true;
    throw std::runtime_error("stopped");
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay) {
    co_await valueAfter(delay, 0);
    throw std::runtime_error("broken");
}

} // namespace

class TestAsyncHelpers : public QObject {
    Q_OBJECT

private slots:
    void timeLimitPassesResultThrough() {
        runCoroutine([]() -> QCoro::Task<> {
            const int value = co_await withTimeLimit(valueAfter(10ms, 7), 1s);
            CO_COMPARE(value, 7);
        }());
    }

    void timeLimitRethrowsFailure() {
        runCoroutine([]() -> QCoro::Task<> {
            bool failed = false;
            try {
                co_await withTimeLimit(failAfter(5ms), 1s);
            } catch (const std::runtime_error &e) {
                failed = QString::fromUtf8(e.what()) == QLatin1String("broken");
            }
            CO_VERIFY(failed);
        }());
    }

    void timeLimitThrowsTimeoutFirst() {
        runCoroutine([]() -> QCoro::Task<> {
            Latch stop;
            bool ended = false;
            bool timedOut = false;
            try {
                // Left alone, this task would wait for good. The third argument is called when the
                // 20 ms are up, and opening the latch lets the task end.
                co_await withTimeLimit(untilStopped(stop, ended), 20ms, [&stop] { stop.open(); });
            } catch (const TimeoutError &e) {
                timedOut = e.limit() == 20ms;
            }
            CO_VERIFY(timedOut);
        }());
    }

    // A loser whose wait would never end used to stay in memory for good; giving up ends it
    // before the caller goes on, and its failure stays unobserved.
    void givingUpEndsTheLoser() {
        runCoroutine([]() -> QCoro::Task<> {
            Latch stop;
            bool ended = false;
            bool endedBeforeResuming = false;
            try {
                co_await withTimeLimit(untilStopped(stop, ended), 20ms, [&stop] { stop.open(); });
            } catch (const TimeoutError &) {
                // Copied at the moment the caller resumes; a later look at ended could not tell
                // whether the task had ended in time.
                endedBeforeResuming = ended;
            }
            CO_VERIFY(endedBeforeResuming);
        }());
    }

    void timeLimitAcceptsFinishedTask() {
        runCoroutine([]() -> QCoro::Task<> {
            // Has no suspension point, so it is already finished when withTimeLimit() gets it.
            auto ready = []() -> QCoro::Task<int> { co_return 3; };
            CO_COMPARE(co_await withTimeLimit(ready(), 1s), 3);
        }());
    }

    void latchReleasesWaitersOnTheEventLoop_data() {
        QTest::addColumn<bool>("deleteOnceOpen");

        QTest::newRow("latch kept") << false;
        QTest::newRow("latch deleted once open") << true;
    }

    // Waiters go in the order they came, from the event loop rather than from inside open(),
    // and the latch need not outlive their turn.
    void latchReleasesWaitersOnTheEventLoop() {
        QFETCH(bool, deleteOnceOpen);

        auto latch = std::make_unique<Latch>();
        QStringList resumed;
        // Captures nothing and takes the name by value: parameters are copied into the coroutine's
        // frame, while captures would stay in the lambda object.
        auto waitAs = [](Latch &gate, QString name, QStringList &log) -> QCoro::Task<> {
            co_await gate.wait();
            log << name;
        };
        runDetached(nullptr, waitAs(*latch, QStringLiteral("first"), resumed));
        runDetached(nullptr, waitAs(*latch, QStringLiteral("second"), resumed));
        latch->open();
        // Neither waiter has run yet: they need the event loop, which has not turned since open().
        QVERIFY(resumed.isEmpty());
        if (deleteOnceOpen) {
            latch.reset();
        } else {
            // An open latch lets a new waiter through at once.
            runDetached(nullptr, waitAs(*latch, QStringLiteral("late"), resumed));
            // The late waiter is alone in the log, so it ran inside runDetached(), ahead of the
            // two still pending. The log is then cleared so that both rows end with the same
            // comparison.
            QCOMPARE(resumed, QStringList{QStringLiteral("late")});
            resumed.clear();
        }
        QTRY_COMPARE(resumed, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    // Later pieces wait for earlier ones, also when an earlier one fails.
    void chainRunsPiecesInOrderPastFailures() {
        runCoroutine([]() -> QCoro::Task<> {
            CompletionChain chain;
            QStringList order;
            // Waits 30 ms while the next piece has no wait at all, so "second" would be logged
            // first if the chain let them overlap.
            auto first = chain.append([&]() -> QCoro::Task<> {
                co_await valueAfter(30ms, 0);
                order << QStringLiteral("first");
                throw std::runtime_error("first failed");
            });
            auto second = chain.append([&]() -> QCoro::Task<> {
                order << QStringLiteral("second");
                co_return;
            });
            // Returns normally although a piece failed; the exception reaches whoever awaits that
            // piece, as shown below.
            co_await chain.idle();
            CO_COMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
            bool firstFailed = false;
            try {
                co_await first;
            } catch (const std::runtime_error &) {
                firstFailed = true;
            }
            CO_VERIFY(firstFailed);
        }());
    }
};

QTEST_GUILESS_MAIN(TestAsyncHelpers)
#include "tst_async_helpers.moc"
