#include "platform/completion_chain.h"

#include <exception>
#include <utility>

QCoro::Task<> CompletionChain::append(Work work) {
    auto previous = std::exchange(tail_, std::make_shared<Latch>());
    auto mine = tail_;
    // Only locals from here on: the chain's owner may be gone by the time a piece resumes.
    if (previous) {
        co_await previous->wait();
    }
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    mine->open();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> CompletionChain::idle() {
    auto tail = tail_;
    if (tail) {
        co_await tail->wait();
    }
}
