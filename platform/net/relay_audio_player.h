#pragma once

#include "platform/audio_player.h"

#include <QUrl>

#include <memory>
#include <optional>

class ProxyHttpServer;

/// The app's streaming player: a platform player together with the loopback relay that carries
/// its requests through the stream proxy, which the platform player cannot use itself. While a
/// proxy is set, network loads go to the relay's URL; otherwise the player fetches the stream.
class RelayAudioPlayer : public AudioPlayer {
    Q_OBJECT

public:
    explicit RelayAudioPlayer(std::unique_ptr<AudioPlayer> player, QObject *parent = nullptr);
    ~RelayAudioPlayer() override;

    /// Used by every load from now on; a load already under way keeps its connection.
    void setHttpProxy(const std::optional<QUrl> &proxy);
    [[nodiscard]] ProxyHttpServer &relay() const { return *relay_; }

    /// Loads through the relay when the source is on the network and has request headers or a
    /// proxy is set; the relay then adds the headers itself.
    QCoro::Task<> load(const QUrl &url, const Headers &headers = {}) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;

    [[nodiscard]] PlayerState state() const override;
    [[nodiscard]] double volume() const override;
    QCoro::Task<> setVolume(double volume) override;
    void setBackBuffer(const BackBufferLimits &limits) override;
    [[nodiscard]] std::optional<PlayerBuffer> buffer() const override;
    QCoro::Task<> seekTo(double position) override;
    QCoro::Task<> saveBuffer(double from, double to, QString file) override;
    QCoro::Task<> setAudioFilter(QString graph) override;

    /// Releases the platform player, then stops the relay.
    void dispose() override;

private:
    std::unique_ptr<AudioPlayer> player_;
    ProxyHttpServer *relay_ = nullptr;
};
