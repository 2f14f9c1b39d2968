#pragma once

#include "platform/latch.h"
#include "platform/net/network_error.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace detail {

template <typename T> struct RaceState {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    Latch settled;
    QTimer timer;
    std::optional<Value> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> settleFrom(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            if (!state->settled.isOpen()) {
                state->value.emplace();
            }
        } else {
            auto value = co_await task;
            if (!state->settled.isOpen()) {
                state->value.emplace(std::move(value));
            }
        }
    } catch (...) {
        if (!state->settled.isOpen()) {
            state->error = std::current_exception();
        }
    }
    state->settled.open();
}

} // namespace detail

/// Races `task` against a timer: returns its result, rethrows its failure, or throws
/// TimeoutError when `limit` passes first. A task that loses the race runs on unobserved.
template <typename T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit) {
    auto state = std::make_shared<detail::RaceState<T>>();
    state->timer.setSingleShot(true);
    QObject::connect(&state->timer, &QTimer::timeout, &state->settled, [raw = state.get(), limit] {
        if (!raw->settled.isOpen()) {
            raw->error = std::make_exception_ptr(TimeoutError(limit));
            raw->settled.open();
        }
    });
    state->timer.start(limit);
    auto runner = detail::settleFrom<T>(std::move(task), state);
    co_await state->settled.wait();
    state->timer.stop();
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*state->value);
    }
}
