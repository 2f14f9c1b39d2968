#pragma once

// QVERIFY and QCOMPARE return from the function, which a coroutine cannot do; these co_return.
#include <QCoroTask>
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
