#pragma once

#include "platform/clock.h"
#include "platform/latch.h"
#include "platform/net/network_error.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace detail {

template <typename T> struct RaceState {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    Latch settled;
    QTimer timer;
    /// Set by whichever side finishes first; the other one's outcome is dropped.
    bool decided = false;
    std::optional<Value> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> settleFrom(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            if (!state->decided) {
                state->value.emplace();
            }
        } else {
            auto value = co_await task;
            if (!state->decided) {
                state->value.emplace(std::move(value));
            }
        }
    } catch (...) {
        if (!state->decided) {
            state->error = std::current_exception();
        }
    }
    // A loser stays quiet: the caller has gone on already.
    if (!state->decided) {
        state->decided = true;
        state->settled.open();
    }
}

} // namespace detail

/// What ends the work of a task that lost its race, so that nothing of it outlives the race:
/// closes its client, stops its player, opens the gate it waits at.
using GiveUp = std::function<void()>;

/// Races `task` against a timer, named "time limit" and started by `clock`: returns its result,
/// rethrows its failure, or throws TimeoutError when `limit` passes first. When it gives up,
/// `giveUp` runs before the caller resumes, and the losing task then ends unobserved. A
/// coroutine cannot be torn down from outside while it waits, so a loser without `giveUp` lives
/// until its own wait ends: pass one wherever that wait may never end.
template <typename T>
QCoro::Task<T> withTimeLimit(Clock &clock, QCoro::Task<T> task, std::chrono::milliseconds limit,
                             GiveUp giveUp = {}) {
    auto state = std::make_shared<detail::RaceState<T>>();
    state->timer.setSingleShot(true);
    state->timer.setObjectName(QStringLiteral("time limit"));
    QObject::connect(&state->timer, &QTimer::timeout, &state->settled,
                     [weak = std::weak_ptr(state), limit, giveUp = std::move(giveUp)] {
                         const auto raced = weak.lock();
                         if (!raced || raced->decided) {
                             return;
                         }
                         raced->decided = true;
                         raced->error = std::make_exception_ptr(TimeoutError(limit));
                         // Before the caller resumes, so nothing it owns is gone yet.
                         if (giveUp) {
                             giveUp();
                         }
                         raced->settled.open();
                     });
    clock.start(state->timer, limit);
    auto runner = detail::settleFrom<T>(std::move(task), state);
    // clang-tidy 14 counts the coroutine's own copy of `giveUp` as a use after the move.
    // NOLINTNEXTLINE(bugprone-use-after-move)
    co_await state->settled.wait();
    state->timer.stop();
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*state->value);
    }
}

/// The same on the system's clock.
template <typename T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit,
                             GiveUp giveUp = {}) {
    static Clock systemClock;
    return withTimeLimit(systemClock, std::move(task), limit, std::move(giveUp));
}
