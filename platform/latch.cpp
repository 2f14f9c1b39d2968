#include "platform/latch.h"

#include <QTimer>

#include <coroutine>
#include <utility>

struct Latch::Waiter {
    std::coroutine_handle<> handle;
    /// Set when the waiting frame is destroyed before its turn came.
    bool gone = false;
};

class Latch::Awaiter {
public:
    explicit Awaiter(Latch &latch) : latch_(latch) {}
    ~Awaiter() {
        if (waiter_) {
            waiter_->gone = true;
        }
    }
    // Moved only before it suspends, while it holds no waiter yet.
    Awaiter(Awaiter &&) noexcept = default;
    Awaiter(const Awaiter &) = delete;
    Awaiter &operator=(const Awaiter &) = delete;
    Awaiter &operator=(Awaiter &&) = delete;

    [[nodiscard]] bool await_ready() const noexcept { return latch_.open_; }
    void await_suspend(std::coroutine_handle<> handle) {
        waiter_ = std::make_shared<Waiter>(Waiter{handle});
        latch_.waiters_.push_back(waiter_);
    }
    void await_resume() const noexcept {}

private:
    Latch &latch_;
    std::shared_ptr<Waiter> waiter_;
};

void Latch::open() {
    if (open_) {
        return;
    }
    open_ = true;
    if (!waiters_.empty()) {
        // The waiters own their turn, not the latch: a latch deleted right after it opened
        // (a recorder that finished and went away) still lets them go.
        QTimer::singleShot(0, [waiters = std::exchange(waiters_, {})] {
            for (const auto &waiter : waiters) {
                if (!waiter->gone) {
                    waiter->handle.resume();
                }
            }
        });
    }
    emit opened();
}

QCoro::Task<> Latch::wait() {
    co_await Awaiter(*this);
}
