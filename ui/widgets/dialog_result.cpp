/*
 * Turns a dialog's end into an awaitable result: the finished and destroyed signals both open one
 * latch, on which the coroutine waits.
 */
#include "ui/widgets/dialog_result.h"

#include "platform/latch.h"

#include <QDialog>

#include <memory>

QCoro::Task<int> dialogResult(QDialog *dialog) {
    if (!dialog) {
        co_return QDialog::Rejected;
    }
    // Owned by this frame; the connections end with it.
    const auto closed = std::make_unique<Latch>();
    // Stays Rejected when destroyed opens the latch with no finished() before it.
    auto result = std::make_shared<int>(QDialog::Rejected);
    Latch *latch = closed.get();
    QObject::connect(dialog, &QDialog::finished, latch, [latch, result](int code) {
        *result = code;
        latch->open();
    });
    QObject::connect(dialog, &QObject::destroyed, latch, [latch] { latch->open(); });
    co_await latch->wait();
    co_return *result;
}
