#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

/// The handle of one FFmpeg run. A runner that could not create the run gives no identifier.
struct FfmpegSession {
    std::optional<std::int64_t> sessionId;
};

/// Runs FFmpeg asynchronously, one run per session, outside the app's own code paths so that a
/// bad stream cannot take the app down.
class FfmpegSessionRunner : public QObject {
    Q_OBJECT

public:
    /// Called once per run, from the event loop and never inside executeAsync, when FFmpeg has
    /// ended for any reason (finished, failed, could not start, cancelled).
    using CompletionCallback = std::function<void(FfmpegSession session)>;
    /// Gets FFmpeg's output, one line at a time.
    using LogCallback = std::function<void(const QString &line)>;

    using QObject::QObject;
    ~FfmpegSessionRunner() override = default;

    /// Starts FFmpeg with `arguments` and returns at once with the run's handle. `onLog` may be
    /// empty.
    virtual FfmpegSession executeAsync(const QStringList &arguments, CompletionCallback onComplete,
                                       LogCallback onLog) = 0;

    /// FFmpeg's exit code for an ended run, 0 for success; none while it runs, after a crash or
    /// a failed start, and for an unknown session.
    virtual QCoro::Task<std::optional<std::int64_t>> returnCode(FfmpegSession session) = 0;

    /// Asks FFmpeg to stop the run soon; completes once the request is taken. The run's
    /// completion follows and its return code is not 0. An unknown or ended run is left alone.
    virtual QCoro::Task<> cancel(std::int64_t sessionId) = 0;
};
