/*
 * Raises a flag around an awaited piece of account work and turns callers away while one is up.
 * Nothing is queued.
 */
#include "core/account/account_activity.h"

#include "base/errors/app_errors.h"

#include <QPointer>

#include <exception>

void AccountActivity::requireIdle() const {
    if (busy()) {
        throw StateError(QStringLiteral("正在同步或登录，请稍候"),
                         QStringLiteral("Syncing or signing in. Please wait."));
    }
}

QCoro::Task<> AccountActivity::exclusively(Flag flag, Work work, Announce announce) {
    // The object may be destroyed while the work is suspended; the flag is then left alone.
    const QPointer guard(this);
    set(flag, true, announce);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        // Held back so that the flag is cleared before the failure passes on.
        failure = std::current_exception();
    }
    if (guard) {
        set(flag, false, announce);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void AccountActivity::set(Flag flag, bool on, Announce announce) {
    (flag == Flag::Syncing ? syncing_ : signingIn_) = on;
    if (announce == Announce::Loudly) {
        emit changed();
    }
}
