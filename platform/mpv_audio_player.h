#pragma once

#include "platform/audio_player.h"

#include <QList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

/// The AudioPlayer on libmpv. libmpv is loaded and the player created by the first load(), so
/// an app that has not played yet never maps it. mpv reports from its own thread; every report
/// is handled on the thread that owns this object, through its event loop.
class MpvAudioPlayer : public AudioPlayer {
    Q_OBJECT

public:
    struct Options {
        /// mpv's audio output; empty for the system default, "null" to play silently (tests).
        QString audioOutput;
        /// How long a stalled connection may stay silent before mpv gives up on it.
        std::chrono::seconds networkTimeout{15};
        /// The libmpv to load at the first load().
        QString library = QStringLiteral("libmpv.so.2");
        /// Further mpv options, set after the player's own: a benchmark's output that plays as
        /// fast as the source arrives ("ao-null-untimed"), for one.
        QList<std::pair<QString, QString>> extraOptions;
        /// How often a back buffer's size and file are looked at once the stream's rate is
        /// known: each look wakes the app's thread.
        std::chrono::milliseconds bufferCheckInterval{10'000};
    };

    /// The most a back buffer may take in memory, by mpv's count; a larger one goes to disk.
    /// mpv keeps more bookkeeping than audio for every small packet (an MP3 frame is about
    /// 400 bytes), so in memory ten minutes at 128 kbit/s would cost some 18 MiB, and on disk
    /// about 5.
    static constexpr std::int64_t kMemoryBufferLimit = std::int64_t(12) << 20;
    /// The most audio read ahead of the playing moment, however fast the server sends.
    static constexpr int kReadAheadSeconds = 10;
    /// The stream rate a back buffer is sized for until the stream's own is measured:
    /// 320 kbit/s, and what the player keeps for every packet.
    static constexpr std::int64_t kAssumedBytesPerSecond = 48'000;

    /// Codes of our own next to mpv's, which are all negative.
    static constexpr int kStreamEndedCode = 1; ///< A live stream ended by itself.
    static constexpr int kNoSourceCode = 2;    ///< Nothing loaded, or the player was released.
    static constexpr int kNoLibraryCode = 3;   ///< libmpv is missing or unusable.

    explicit MpvAudioPlayer(QObject *parent = nullptr);
    explicit MpvAudioPlayer(Options options, QObject *parent = nullptr);
    ~MpvAudioPlayer() override;

    /// Fails with kNoLibraryCode, naming the library, when libmpv cannot be loaded.
    QCoro::Task<> load(const QUrl &url, const Headers &headers = {}) override;
    QCoro::Task<> play() override;
    /// Also completes a play() that was still waiting for playback to get under way.
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;

    [[nodiscard]] PlayerState state() const override;
    [[nodiscard]] double volume() const override;
    QCoro::Task<> setVolume(double volume) override;
    /// Sized for the first seconds on an assumed rate, then on the rate the stream turns out
    /// to have; on disk in `diskFolder` when the minutes at the assumed rate outgrow
    /// kMemoryBufferLimit.
    void setBackBuffer(const BackBufferLimits &limits) override;
    /// Its end is the live moment: the newest audio received less what ran ahead of the
    /// playing moment while the listener last listened live.
    [[nodiscard]] std::optional<PlayerBuffer> buffer() const override;
    QCoro::Task<> seekTo(double position) override;
    QCoro::Task<> saveBuffer(double from, double to, QString file) override;
    /// The bytes the back buffer may hold now, by mpv's count (packets with what it keeps for
    /// each); 0 without one.
    [[nodiscard]] std::int64_t backBufferBytes() const;
    /// Whether the current back buffer is kept on disk.
    [[nodiscard]] bool backBufferOnDisk() const;
    /// Fails with PlayerFailure when mpv cannot build the graph; the previous one stays.
    QCoro::Task<> setAudioFilter(QString graph) override;

    void dispose() override;

private:
    struct Private;

    /// Loads libmpv and creates the player unless done; throws PlayerFailure.
    void ensurePlayer();
    static void wakeUp(void *player);
    void drainEvents();
    void updateState();
    /// The buffer as mpv holds it, its end the newest audio received.
    [[nodiscard]] std::optional<PlayerBuffer> receivedBuffer() const;
    /// The received buffer with its end moved back to the live moment.
    [[nodiscard]] PlayerBuffer liveBuffer(PlayerBuffer received) const;
    /// Follows the titles of an HLS source that mpv itself reports only the first of.
    void watchHlsTitles();

    std::unique_ptr<Private> d_;
};
