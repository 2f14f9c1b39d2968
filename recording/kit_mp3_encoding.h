#pragma once

#include "recording/mp3_encoding.h"

#include <QPointer>
#include <QPromise>
#include <QString>

class FfmpegSessionRunner;

/// One FFmpeg run that encodes to MP3, as a session of an FfmpegSessionRunner.
class KitMp3Encoding : public Mp3Encoding {
public:
    /// Starts the run and returns as soon as it has started, without waiting for the encoding.
    /// Throws StateError "MP3 encoder did not create a session" when the runner gives the run
    /// no identifier. FFmpeg's log lines are discarded.
    static QCoro::Task<std::unique_ptr<KitMp3Encoding>> start(FfmpegSessionRunner &runner,
                                                              QStringList arguments);

    /// KitMp3Encoding::start bound to `runner`, as the recorder's encoder setting.
    [[nodiscard]] static Mp3EncoderStarter starter(FfmpegSessionRunner &runner);

    [[nodiscard]] std::int64_t sessionId() const { return sessionId_; }
    [[nodiscard]] QFuture<std::int64_t> done() const override { return future_; }
    QCoro::Task<> cancel() override;

    /// The one-shot completion behind done(), shared with the run's completion callback.
    class DonePromise {
    public:
        DonePromise();
        /// Unsettled at the end (the code query failed): waiters get a failure, not a value.
        ~DonePromise();
        DonePromise(const DonePromise &) = delete;
        DonePromise &operator=(const DonePromise &) = delete;

        void settle(std::int64_t code);
        [[nodiscard]] QFuture<std::int64_t> future() { return promise_.future(); }

    private:
        QPromise<std::int64_t> promise_;
        bool settled_ = false;
    };

private:
    KitMp3Encoding(FfmpegSessionRunner &runner, std::int64_t sessionId,
                   std::shared_ptr<DonePromise> done);

    QPointer<FfmpegSessionRunner> runner_;
    std::int64_t sessionId_;
    std::shared_ptr<DonePromise> done_;
    QFuture<std::int64_t> future_;
};

/// FFmpeg's arguments for encoding the growing local HLS playlist at `playlist` into MP3 at
/// `output` (128 kb/s, 44.1 kHz, stereo, at most 512 MiB), reading only local files and
/// decrypting AES-128 (no other protocol: the playlist lies in a folder that may be shared).
[[nodiscard]] QStringList realtimeMp3Arguments(const QString &playlist, const QString &output);
