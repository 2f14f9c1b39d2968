#pragma once

#include "platform/ffmpeg_session_runner.h"

#include <QHash>
#include <QList>

/// An FfmpegSessionRunner that runs nothing: it records each run and lets the test end it with
/// a chosen return code, give no session identifier, or fail the return-code query. A cancelled
/// run ends with kCancelledCode.
class FakeFfmpegSessionRunner : public FfmpegSessionRunner {
    Q_OBJECT

public:
    static constexpr std::int64_t kCancelledCode = 255;

    using FfmpegSessionRunner::FfmpegSessionRunner;

    FfmpegSession executeAsync(const QStringList &arguments, CompletionCallback onComplete,
                               LogCallback onLog) override;
    /// Throws std::runtime_error while failReturnCode is set.
    QCoro::Task<std::optional<std::int64_t>> returnCode(FfmpegSession session) override;
    QCoro::Task<> cancel(std::int64_t sessionId) override;

    /// Later runs get no identifier (and never complete).
    void setGivesSessionIds(bool gives) { givesSessionIds_ = gives; }
    void setFailReturnCode(bool fail) { failReturnCode_ = fail; }

    /// Ends the run with `code` (none: the runner knows no code); its completion follows from
    /// the event loop. Does nothing for an ended or unknown run.
    void finish(std::int64_t sessionId, std::optional<std::int64_t> code);

    /// The argument lists of every run, in order.
    [[nodiscard]] const QList<QStringList> &runs() const { return runs_; }
    /// The identifier of the last run; none before the first, or when it got none.
    [[nodiscard]] std::optional<std::int64_t> lastSessionId() const { return lastSessionId_; }
    [[nodiscard]] const QList<std::int64_t> &cancelled() const { return cancelled_; }

private:
    struct Run {
        CompletionCallback onComplete;
        std::optional<std::int64_t> code;
        bool ended = false;
    };

    QHash<std::int64_t, Run> active_;
    QList<QStringList> runs_;
    QList<std::int64_t> cancelled_;
    std::optional<std::int64_t> lastSessionId_;
    std::int64_t nextId_ = 1;
    bool givesSessionIds_ = true;
    bool failReturnCode_ = false;
};
