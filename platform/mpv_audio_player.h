#pragma once

#include "platform/audio_player.h"

#include <chrono>
#include <memory>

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
        /// Further mpv options by name, set last (a tool writing the output to a file).
        QList<std::pair<QByteArray, QString>> extraOptions;
    };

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

    std::unique_ptr<Private> d_;
};
