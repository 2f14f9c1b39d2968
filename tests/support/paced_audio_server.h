#pragma once

#include "tests/support/local_http_server.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <mutex>

/// A station origin on 127.0.0.1 that sends a 128 kb/s tone at exactly real time, 1,600 audio
/// bytes every 100 ms from the first byte (no burst), so a recording's length in audio equals
/// its length in time. It keeps the audio bytes of the last request for comparison.
///
/// Paths: "/tone.mp3" (audio/mpeg) and "/tone.aac" (audio/aac, ADTS), and "/noise.mp3" when the
/// server was made with noise: white noise of that many seconds, no stretch of which repeats
/// until it starts over, so a piece of what a player kept shows when it was sent. Query:
/// "metaint=N" interleaves ICY metadata every N audio bytes (announced in "icy-metaint");
/// "seconds=S" ends the body after S seconds of audio, else it runs until stop(); "type=T"
/// replaces the Content-Type. "/empty.mp3" ends at once with no body.
class PacedAudioServer {
public:
    static constexpr int kBytesPerSecond = 16000;
    static constexpr int kChunkBytes = 1600;

    /// Makes the tones (and `noiseSeconds` of noise) with ffmpeg in `folder` and starts serving.
    explicit PacedAudioServer(const QString &folder, int noiseSeconds = 0);
    ~PacedAudioServer();

    [[nodiscard]] QUrl url(const QString &pathAndQuery) const;
    [[nodiscard]] int port() const { return server_.port(); }
    /// The audio bytes (metadata left out) sent in answer to the last stream request.
    [[nodiscard]] QByteArray sentAudio() const;
    /// When the last stream request's first byte left: its audio of stream time t (the bytes
    /// from t x kBytesPerSecond on) leaves t seconds later, at most one chunk early.
    [[nodiscard]] std::chrono::steady_clock::time_point startedAt() const;
    /// Ends every open body and stops serving.
    void stop();

private:
    LocalHttpServer server_;
    QByteArray mp3_;
    QByteArray aac_;
    QByteArray noise_;
    mutable std::mutex mutex_;
    QByteArray sent_;
    std::chrono::steady_clock::time_point started_;
    int requests_ = 0;
    std::atomic_bool stopping_ = false;
};
