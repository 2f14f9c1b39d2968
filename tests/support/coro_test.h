#pragma once

// QVERIFY and QCOMPARE return from the function, which a coroutine cannot do; these co_return.
#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QTest>

#include <chrono>

#define CO_VERIFY(statement)                                                                       \
    do {                                                                                           \
        if (!QTest::qVerify(static_cast<bool>(statement), #statement, "", __FILE__, __LINE__))     \
            co_return;                                                                             \
    } while (false)

#define CO_COMPARE(actual, expected)                                                               \
    do {                                                                                           \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__))            \
            co_return;                                                                             \
    } while (false)

#define CO_FAIL(message)                                                                           \
    do {                                                                                           \
        QTest::qFail(message, __FILE__, __LINE__);                                                 \
        co_return;                                                                                 \
    } while (false)

/// Awaits `expression` (a task) and fails the test unless it throws `ExceptionType`.
#define CO_VERIFY_THROWS(expression, ExceptionType)                                                \
    do {                                                                                           \
        bool coThrew_ = false;                                                                     \
        try {                                                                                      \
            co_await (expression);                                                                 \
        } catch (const ExceptionType &) {                                                          \
            coThrew_ = true;                                                                       \
        }                                                                                          \
        if (!QTest::qVerify(coThrew_, #expression " throws " #ExceptionType, "", __FILE__,         \
                            __LINE__))                                                             \
            co_return;                                                                             \
    } while (false)

/// Runs a test coroutine on the event loop; fails the test when it runs longer than `limit`.
void runCoroutine(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(60));

/// Awaits `signal` from `sender` for at most `limit`; true when it came. Waits on the event loop,
/// not in a nested one as QSignalSpy::wait() does: a nested loop entered inside a coroutine holds
/// back the events queued before it, such as a player's wake-up, until it ends. Resumes after the
/// emitting call has returned.
template <typename Sender, typename Signal>
QCoro::Task<bool> signalled(Sender *sender, Signal signal, std::chrono::milliseconds limit) {
    const auto caught = co_await qCoro(sender, signal, limit);
    const bool came = caught.has_value();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return came;
}
