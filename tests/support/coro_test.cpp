#include "tests/support/coro_test.h"

#include "platform/with_time_limit.h"

#include <QCoroTask>

namespace {

// QCoro::waitFor never leaves its loop when the awaited task throws, so the failure is caught
// inside the awaited coroutine and rethrown outside.
QCoro::Task<> capture(QCoro::Task<> task, std::chrono::milliseconds limit,
                      std::exception_ptr &failure) {
    try {
        co_await withTimeLimit(std::move(task), limit);
    } catch (...) {
        failure = std::current_exception();
    }
}

} // namespace

void runCoroutine(QCoro::Task<> task, std::chrono::milliseconds limit) {
    std::exception_ptr failure;
    QCoro::waitFor(capture(std::move(task), limit, failure));
    if (!failure) {
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutError &) {
        QTest::qFail("test coroutine ran past its time limit", __FILE__, __LINE__);
    } catch (const std::exception &e) {
        QTest::qFail(
            qPrintable(QStringLiteral("unexpected exception: %1").arg(QString::fromUtf8(e.what()))),
            __FILE__, __LINE__);
    } catch (...) {
        QTest::qFail("unexpected exception", __FILE__, __LINE__);
    }
}
