/*
 * Numbers the runs from 1 and keeps each numbered one in active_, even after it ends, so that
 * returnCode() can still look it up. finish() stores the code at once, but the completion callback
 * waits for the event loop.
 */
#include "platform/testing/fake_ffmpeg_session_runner.h"

#include <QTimer>

#include <stdexcept>
#include <utility>

FfmpegSession FakeFfmpegSessionRunner::executeAsync(const QStringList &arguments,
                                                    CompletionCallback onComplete, LogCallback) {
    runs_.append(arguments);
    if (!givesSessionIds_) {
        lastSessionId_.reset();
        return {};
    }
    const std::int64_t id = nextId_++;
    active_[id].onComplete = std::move(onComplete);
    lastSessionId_ = id;
    return FfmpegSession{id};
}

QCoro::Task<std::optional<std::int64_t>>
FakeFfmpegSessionRunner::returnCode(FfmpegSession session) {
    if (failReturnCode_) {
        throw std::runtime_error("return code unavailable");
    }
    // An unknown session, one still running and one that ended without a code all give nullopt.
    const auto it = session.sessionId ? active_.constFind(*session.sessionId) : active_.cend();
    if (it == active_.cend() || !it->ended) {
        co_return std::nullopt;
    }
    co_return it->code;
}

QCoro::Task<> FakeFfmpegSessionRunner::cancel(std::int64_t sessionId) {
    cancelled_.append(sessionId);
    finish(sessionId, kCancelledCode);
    co_return;
}

void FakeFfmpegSessionRunner::finish(std::int64_t sessionId, std::optional<std::int64_t> code) {
    const auto it = active_.find(sessionId);
    if (it == active_.end() || it->ended) {
        return;
    }
    it->ended = true;
    it->code = code;
    // Looked up again by identifier, since runs added meanwhile can invalidate the iterator.
    QTimer::singleShot(0, this, [this, sessionId] {
        const auto found = active_.find(sessionId);
        if (found != active_.end() && found->onComplete) {
            // Taken out of the entry before the call, so it runs at most once.
            std::exchange(found->onComplete, nullptr)(FfmpegSession{sessionId});
        }
    });
}
