/*
 * Runs an FFmpeg encoding as a session of a runner and turns its end into a future. start() hands
 * the runner a completion callback that holds the DonePromise; when the session ends, settleDone()
 * asks for the return code and settles the promise behind done(). The runner is held through a
 * QPointer throughout, so it may be destroyed before the encoding object.
 */
#include "recording/kit_mp3_encoding.h"

#include "base/errors/app_errors.h"
#include "platform/detached_task.h"
#include "platform/ffmpeg_session_runner.h"

#include <QPromise>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::int64_t kNoReturnCode = -1;

QCoro::Task<> settleDone(QPointer<FfmpegSessionRunner> runner, FfmpegSession session,
                         std::shared_ptr<KitMp3Encoding::DonePromise> done) {
    if (!runner) {
        co_return;
    }
    // When this query fails, done never completes; the recorder's bounded waits cover that.
    const std::optional<std::int64_t> code = co_await runner->returnCode(session);
    done->settle(code.value_or(kNoReturnCode));
}

} // namespace

KitMp3Encoding::DonePromise::DonePromise() {
    // Marks the future as running before anyone can get hold of it, so it counts as pending until
    // settle() or the destructor finishes it.
    promise_.start();
}

KitMp3Encoding::DonePromise::~DonePromise() {
    // A future that is cancelled without a result has none to read; waiters get a failure.
    if (!settled_) {
        promise_.setException(
            std::make_exception_ptr(std::runtime_error("MP3 encoding gave no return code")));
        promise_.finish();
    }
}

void KitMp3Encoding::DonePromise::settle(std::int64_t code) {
    if (settled_) {
        return;
    }
    // Keeps a second call from adding another result, and the destructor from replacing the code
    // with a failure.
    settled_ = true;
    promise_.addResult(code);
    promise_.finish();
}

// future_ is taken from the member done_, as the parameter has been moved from by then. This
// relies on done_ being declared before future_ in the class.
KitMp3Encoding::KitMp3Encoding(FfmpegSessionRunner &runner, std::int64_t sessionId,
                               std::shared_ptr<DonePromise> done)
    : runner_(&runner), sessionId_(sessionId), done_(std::move(done)), future_(done_->future()) {
}

QCoro::Task<std::unique_ptr<KitMp3Encoding>> KitMp3Encoding::start(FfmpegSessionRunner &runner,
                                                                   QStringList arguments) {
    // Created before the run starts, because the completion callback needs its own reference. The
    // callback and the returned object share it, and the destructor's failure reaches waiters only
    // when the last reference is gone.
    auto done = std::make_shared<DonePromise>();
    QPointer<FfmpegSessionRunner> guard(&runner);
    const FfmpegSession session = runner.executeAsync(
        arguments,
        [guard, done](FfmpegSession ended) { runDetached(guard, settleDone(guard, ended, done)); },
        [](const QString &) {});
    // Thrown inside a coroutine, so the caller meets it when awaiting the task.
    if (!session.sessionId) {
        throw StateError(QStringLiteral("MP3 encoder did not create a session"),
                         QStringLiteral("MP3 encoder did not create a session"));
    }
    // Plain new, since std::make_unique cannot reach the private constructor.
    co_return std::unique_ptr<KitMp3Encoding>(
        new KitMp3Encoding(runner, *session.sessionId, std::move(done)));
}

Mp3EncoderStarter KitMp3Encoding::starter(FfmpegSessionRunner &runner) {
    // The capture lives in the closure and not in the coroutine frame, so guard is read before the
    // first suspension. A use after the co_await would need the closure to be still alive.
    return [guard = QPointer<FfmpegSessionRunner>(&runner)](
               QStringList arguments) -> QCoro::Task<std::unique_ptr<Mp3Encoding>> {
        if (!guard) {
            throw StateError(QStringLiteral("MP3 encoder did not create a session"),
                             QStringLiteral("MP3 encoder did not create a session"));
        }
        co_return co_await KitMp3Encoding::start(*guard, std::move(arguments));
    };
}

QCoro::Task<> KitMp3Encoding::cancel() {
    // With the runner gone there is nothing left to ask, and the task completes at once.
    if (runner_) {
        co_await runner_->cancel(sessionId_);
    }
}

QStringList realtimeMp3Arguments(const QString &playlist, const QString &output) {
    // FFmpeg applies options to the file named after them, so those for the playlist must stay
    // before -i and those for the MP3 after it. Index 0 starts at the first segment instead of
    // near the live end, -f makes the format independent of the output's extension, and -fs is 512
    // * 1024 * 1024 bytes.
    return {
        QStringLiteral("-hide_banner"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-protocol_whitelist"),
        QStringLiteral("file,crypto"),
        QStringLiteral("-allowed_extensions"),
        QStringLiteral("ALL"),
        QStringLiteral("-live_start_index"),
        QStringLiteral("0"),
        QStringLiteral("-fflags"),
        QStringLiteral("+genpts"),
        QStringLiteral("-i"),
        playlist,
        QStringLiteral("-map"),
        QStringLiteral("0:a:0"),
        QStringLiteral("-vn"),
        QStringLiteral("-c:a"),
        QStringLiteral("libmp3lame"),
        QStringLiteral("-b:a"),
        QStringLiteral("128k"),
        QStringLiteral("-ar"),
        QStringLiteral("44100"),
        QStringLiteral("-ac"),
        QStringLiteral("2"),
        QStringLiteral("-flush_packets"),
        QStringLiteral("1"),
        QStringLiteral("-fs"),
        QStringLiteral("536870912"),
        QStringLiteral("-f"),
        QStringLiteral("mp3"),
        QStringLiteral("-y"),
        output,
    };
}
