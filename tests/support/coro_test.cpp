#include "tests/support/coro_test.h"

#include "platform/with_time_limit.h"

#include <QCoroTask>

void runCoroutine(QCoro::Task<> task, std::chrono::milliseconds limit) {
    try {
        QCoro::waitFor(withTimeLimit(std::move(task), limit));
    } catch (const TimeoutError &) {
        QTest::qFail("test coroutine ran past its time limit", __FILE__, __LINE__);
    } catch (const std::exception &e) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected exception: %1").arg(e.what())), __FILE__,
                     __LINE__);
    }
}
