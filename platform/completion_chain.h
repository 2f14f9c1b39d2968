#pragma once

#include "platform/latch.h"

#include <QCoroTask>

#include <functional>
#include <memory>

/// Work that must not overlap but whose callers must not wait for each other: every piece
/// runs after the previous one has finished, whether that one succeeded or failed.
class CompletionChain {
public:
    using Work = std::function<QCoro::Task<>()>;

    /// Queues `work`. The returned task completes (or fails) with this piece; callers that
    /// do not care may drop it, the piece still runs.
    QCoro::Task<> append(Work work);

    /// Completes once every piece appended so far has finished.
    QCoro::Task<> idle();

private:
    std::shared_ptr<Latch> tail_;
};
