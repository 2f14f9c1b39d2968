/*
 * Checks what runDetached does with a task that ends in an exception. Both tests hand it a
 * coroutine that throws about a millisecond later from the event loop, then spin that loop until
 * the effect shows. With the context object alive the handler receives the exception; with it
 * destroyed the failure turns up as a log message instead.
 */
#include "platform/detached_task.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<> failLater(QString message) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1ms);
    // Suspending here lets runDetached return first, so the second test can destroy the context
    // before the throw.
    co_await timer;
    throw std::runtime_error(message.toStdString());
}

QString messageOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

class TestDetachedTask : public QObject {
    Q_OBJECT

private slots:
    void failureReachesHandler() {
        QObject context;
        QString seen;
        runDetached(&context, failLater(QStringLiteral("lost stream")),
                    [&](std::exception_ptr failure) { seen = messageOf(failure); });
        QTRY_COMPARE(seen, QStringLiteral("lost stream"));
    }

    // A handler that belongs to a destroyed object must not run; the failure is only logged.
    void failureAfterContextIsGoneIsLogged() {
        auto context = std::make_unique<QObject>();
        bool handled = false;
        runDetached(context.get(), failLater(QStringLiteral("late")),
                    [&](std::exception_ptr) { handled = true; });
        context.reset();
        // Static because a message handler is a plain function pointer, so its lambda cannot
        // capture.
        static QStringList logged;
        const auto previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; });
        QTRY_VERIFY(logged.contains(QStringLiteral("Background task failed: late")));
        qInstallMessageHandler(previous);
        QVERIFY(!handled);
    }
};

QTEST_GUILESS_MAIN(TestDetachedTask)
#include "tst_detached_task.moc"
