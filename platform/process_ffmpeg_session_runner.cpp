/*
 * Runs FFmpeg as child processes, each tracked in sessions_ under its own id. executeAsync starts
 * a process and connects its signals; output goes through readLog, and both a normal finish and a
 * failed start lead to end, which records the result once and posts the completion to the event
 * loop. cancel only asks the process to stop, so its result arrives by the same path. Signal
 * handlers hold the id and look the session up again, and entries stay after the run so that
 * returnCode can answer.
 */
#include "platform/process_ffmpeg_session_runner.h"

#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace {

constexpr auto kKillGrace = std::chrono::seconds(5);
// FFmpeg's lines are short; a longer one is cut so a broken run cannot grow the buffer.
constexpr qsizetype kMaxLogLine = 4096;

} // namespace

ProcessFfmpegSessionRunner::ProcessFfmpegSessionRunner(QString program, QObject *parent)
    : FfmpegSessionRunner(parent), program_(std::move(program)) {
}

ProcessFfmpegSessionRunner::~ProcessFfmpegSessionRunner() {
    for (Session &session : sessions_) {
        if (session.process) {
            // Disconnected first, because waitForFinished can emit finished, which would run
            // readLog and end in the middle of destruction.
            session.process->disconnect(this);
            session.process->kill();
            session.process->waitForFinished(1000);
        }
    }
}

FfmpegSession ProcessFfmpegSessionRunner::executeAsync(const QStringList &arguments,
                                                       CompletionCallback onComplete,
                                                       LogCallback onLog) {
    const std::int64_t id = nextId_++;
    auto *process = new QProcess(this);
    // An insertion into the hash may move its entries, so this reference must not be used once
    // callbacks can run, that is, from start() on.
    Session &session = sessions_[id];
    session.process = process;
    session.onComplete = std::move(onComplete);
    session.onLog = std::move(onLog);

    process->setProgram(program_);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    // FFmpeg dies with the app: a killed app would otherwise leave it writing the recording for
    // minutes. The check after the request covers an app killed while FFmpeg was being started.
    const pid_t app = ::getpid();
    // The modifier runs in the child between fork and exec, so it may only make async-signal-safe
    // calls. The parent's id is taken beforehand, since getpid() in here would give the child's
    // own.
    process->setChildProcessModifier([app] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != app) {
            ::_exit(127);
        }
    });
    // FFmpeg logs to standard error; merging puts that on the one channel readLog is connected to.
    // Without a log callback the output goes to the null device, so no unread output piles up.
    if (session.onLog) {
        process->setProcessChannelMode(QProcess::MergedChannels);
        connect(process, &QProcess::readyReadStandardOutput, this, [this, id] { readLog(id); });
    } else {
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
    }
    connect(process, &QProcess::finished, this,
            [this, id](int exitCode, QProcess::ExitStatus status) {
                // Collects the last output before end takes the log callback away.
                readLog(id);
                end(id, status == QProcess::NormalExit ? std::optional<std::int64_t>(exitCode)
                                                       : std::nullopt);
            });
    // QProcess emits no finished signal after FailedToStart, so the run has to be ended here.
    // Other errors do not end it: a crash is followed by finished.
    connect(process, &QProcess::errorOccurred, this, [this, id](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            end(id, std::nullopt);
        }
    });
    process->start();
    return FfmpegSession{id};
}

// Splits output at LF and at CR, which FFmpeg uses to redraw its progress line. Empty lines are
// dropped, so CRLF counts as one end: "a\r\nb" delivers "a" and keeps "b" in partialLine for the
// next read. Bytes are decoded only once a line is whole, so a UTF-8 character split between two
// reads survives.
void ProcessFfmpegSessionRunner::readLog(std::int64_t id) {
    const auto it = sessions_.find(id);
    if (it == sessions_.end() || !it->process) {
        return;
    }
    const QByteArray bytes = it->process->readAll();
    if (!it->onLog) {
        return;
    }
    QStringList lines;
    QByteArray &partial = it->partialLine;
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            if (!partial.isEmpty()) {
                lines.append(QString::fromUtf8(partial));
                partial.clear();
            }
        } else if (partial.size() < kMaxLogLine) {
            partial.append(c);
        }
    }
    // The callback may start or cancel runs, so nothing of the session is touched after it.
    const LogCallback onLog = it->onLog;
    for (const QString &line : lines) {
        onLog(line);
    }
}

// Only the first call for a session takes effect.
void ProcessFfmpegSessionRunner::end(std::int64_t id, std::optional<std::int64_t> code) {
    const auto it = sessions_.find(id);
    if (it == sessions_.end() || it->ended) {
        return;
    }
    it->ended = true;
    // A missing code counts as 0 here: a cancelled run that was killed or exited with 0 reports
    // 255, while one that exited with 1 keeps 1.
    if (it->cancelled && code.value_or(0) == 0) {
        code = kCancelledCode;
    }
    it->code = code;
    if (it->killTimer) {
        it->killTimer->stop();
        it->killTimer->deleteLater();
    }
    if (it->process) {
        // The process may be emitting the very signal that led here, so it is deleted later
        // instead of at once.
        it->process->disconnect(this);
        it->process->deleteLater();
    }
    // Everything needed from the session is moved out before onLog runs, since that callback may
    // change sessions_. An unterminated last line is still delivered, ahead of the completion.
    const LogCallback onLog = std::exchange(it->onLog, nullptr);
    const QByteArray lastLine = std::exchange(it->partialLine, {});
    // A failed start is reported from inside QProcess::start; the completion always comes later.
    QTimer::singleShot(0, this, [this, id] {
        const auto found = sessions_.find(id);
        if (found == sessions_.end() || !found->onComplete) {
            return;
        }
        CompletionCallback onComplete = std::exchange(found->onComplete, nullptr);
        onComplete(FfmpegSession{id});
    });
    if (onLog && !lastLine.isEmpty()) {
        onLog(QString::fromUtf8(lastLine));
    }
}

// An empty result can mean an unknown session, a run still going, or one that failed to start or
// crashed without being cancelled.
QCoro::Task<std::optional<std::int64_t>>
ProcessFfmpegSessionRunner::returnCode(FfmpegSession session) {
    if (!session.sessionId) {
        co_return std::nullopt;
    }
    const auto it = sessions_.constFind(*session.sessionId);
    if (it == sessions_.cend() || !it->ended) {
        co_return std::nullopt;
    }
    co_return it->code;
}

// Returns without waiting for the process to end. Repeated calls, and calls for unknown or ended
// sessions, do nothing.
QCoro::Task<> ProcessFfmpegSessionRunner::cancel(std::int64_t sessionId) {
    const auto it = sessions_.find(sessionId);
    if (it == sessions_.end() || it->ended || it->cancelled || !it->process) {
        co_return;
    }
    it->cancelled = true;
    it->process->terminate();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, sessionId] {
        const auto found = sessions_.find(sessionId);
        if (found != sessions_.end() && found->process && !found->ended) {
            found->process->kill();
        }
    });
    timer->start(kKillGrace);
    // Kept so that end can stop the timer when the process exits within the grace period.
    it->killTimer = timer;
    co_return;
}
