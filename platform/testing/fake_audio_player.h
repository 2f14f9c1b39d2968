#pragma once

#include "platform/audio_player.h"

#include <QList>
#include <QStringList>

#include <memory>

class Latch;

/// An AudioPlayer that does nothing by itself: it records every call and lets the test decide
/// when a load completes or fails, which state is reported and which error arrives. A newer
/// load, stop() and dispose() interrupt an unfinished load, as the real player does.
class FakeAudioPlayer : public AudioPlayer {
    Q_OBJECT

public:
    struct Load {
        QUrl url;
        Headers headers;
    };

    explicit FakeAudioPlayer(QObject *parent = nullptr);
    ~FakeAudioPlayer() override;

    QCoro::Task<> load(const QUrl &url, const Headers &headers = {}) override;
    /// Fails when play failure is armed or no source was loaded; else reports playing at once.
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;

    [[nodiscard]] PlayerState state() const override { return state_; }
    [[nodiscard]] double volume() const override { return volume_; }
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setAudioFilter(QString graph) override;
    /// Every filter graph set, in order.
    [[nodiscard]] const QStringList &audioFilters() const { return audioFilters_; }
    void dispose() override;
    /// The buffer set with setBuffer(); seekTo() moves its position.
    [[nodiscard]] std::optional<PlayerBuffer> buffer() const override { return buffer_; }
    QCoro::Task<> seekTo(double position) override;

    // What was called, in order per kind.
    [[nodiscard]] const QList<Load> &loads() const { return loads_; }
    [[nodiscard]] QList<QUrl> loadedUrls() const;
    [[nodiscard]] int playCount() const { return playCount_; }
    [[nodiscard]] int pauseCount() const { return pauseCount_; }
    [[nodiscard]] int stopCount() const { return stopCount_; }
    [[nodiscard]] const QList<double> &volumes() const { return volumes_; }
    [[nodiscard]] bool disposed() const { return disposed_; }

    // Driving the player.
    [[nodiscard]] bool hasPendingLoad() const;
    /// The pending load completes; the state becomes ready (not playing) first.
    void completeLoad();
    /// The pending load fails with PlayerFailure(code, message); the state returns to idle.
    void failLoad(int code, const QString &message);
    /// When set, every load completes at once as if completeLoad() had been called.
    void setLoadsCompleteAtOnce(bool atOnce) { loadsCompleteAtOnce_ = atOnce; }
    /// Every later play() fails with PlayerFailure(code, message) until clearPlayFailure().
    void failPlays(int code, const QString &message);
    void clearPlayFailure();
    /// Reports `state`; stateChanged is emitted only when it differs from the current one.
    void setState(PlayerState state);
    void emitError(int code, const std::optional<QString> &message = std::nullopt);
    /// The source announces `title` (already sanitized, as the real player hands it on).
    void announceTitle(const QString &title);
    /// A back buffer to report, as a player that keeps one would.
    void setBuffer(std::optional<PlayerBuffer> buffer) { buffer_ = std::move(buffer); }

private:
    struct PendingLoad;

    void settlePending(std::exception_ptr error);

    PlayerState state_;
    double volume_ = 1.0;
    bool hasSource_ = false;
    bool loadsCompleteAtOnce_ = false;
    std::optional<std::pair<int, QString>> playFailure_;
    std::shared_ptr<PendingLoad> pending_;

    QList<Load> loads_;
    int playCount_ = 0;
    int pauseCount_ = 0;
    int stopCount_ = 0;
    QList<double> volumes_;
    QStringList audioFilters_;
    bool disposed_ = false;
    std::optional<PlayerBuffer> buffer_;
};
