#include "platform/latch.h"

#include <QCoroSignal>
#include <QPointer>

void Latch::open() {
    if (open_) {
        return;
    }
    open_ = true;
    emit opened();
}

QCoro::Task<> Latch::wait() {
    if (open_) {
        co_return;
    }
    co_await qCoro(this, &Latch::opened);
}
