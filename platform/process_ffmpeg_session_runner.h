#pragma once

#include "platform/ffmpeg_session_runner.h"

#include <QHash>
#include <QPointer>

class QProcess;
class QTimer;

/// FfmpegSessionRunner that runs the `ffmpeg` program as a child process per session, with no
/// standard input. A cancelled run gets SIGTERM, and SIGKILL when it has not ended after a
/// grace period; its return code is FFmpeg's own when that is not 0, else kCancelledCode.
/// Runs still going when the runner is destroyed are killed without their completion, and every
/// run is killed when the app's process ends, however it ends.
class ProcessFfmpegSessionRunner : public FfmpegSessionRunner {
    Q_OBJECT

public:
    static constexpr std::int64_t kCancelledCode = 255;

    /// `program` is looked up in PATH when it has no folder.
    explicit ProcessFfmpegSessionRunner(QString program = QStringLiteral("ffmpeg"),
                                        QObject *parent = nullptr);
    ~ProcessFfmpegSessionRunner() override;

    FfmpegSession executeAsync(const QStringList &arguments, CompletionCallback onComplete,
                               LogCallback onLog) override;
    QCoro::Task<std::optional<std::int64_t>> returnCode(FfmpegSession session) override;
    QCoro::Task<> cancel(std::int64_t sessionId) override;

private:
    struct Session {
        QPointer<QProcess> process;
        QPointer<QTimer> killTimer;
        CompletionCallback onComplete;
        LogCallback onLog;
        QByteArray partialLine;
        std::optional<std::int64_t> code;
        bool cancelled = false;
        bool ended = false;
    };

    void readLog(std::int64_t id);
    void end(std::int64_t id, std::optional<std::int64_t> code);

    QString program_;
    std::int64_t nextId_ = 1;
    QHash<std::int64_t, Session> sessions_;
};
