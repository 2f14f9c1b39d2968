/*
 * Runs a coroutine that nobody awaits and makes sure its failure is reported. The watcher awaits
 * the task, holds any exception until the wait is over, then gives it to the handler or writes it
 * to the debug log.
 */
#include "platform/detached_task.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

namespace {

QString describe(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

QCoro::Task<> watch(QPointer<QObject> context, QCoro::Task<> task,
                    DetachedFailureHandler onFailure) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // The guarded pointer turns null once the context is destroyed, so a null or dead context
    // sends the failure to the log.
    if (context && onFailure) {
        try {
            onFailure(failure);
            co_return;
        } catch (...) {
            // An exception from the handler replaces the task's own and is logged instead.
            failure = std::current_exception();
        }
    }
    qDebug().noquote() << "Background task failed:" << describe(failure);
}

} // namespace

void runDetached(QObject *context, QCoro::Task<> task, DetachedFailureHandler onFailure) {
    // The watcher never throws, so dropping its task loses nothing; it frees itself at its end.
    auto watcher = watch(QPointer<QObject>(context), std::move(task), std::move(onFailure));
    Q_UNUSED(watcher);
}
