/*
 * Wraps one audio player and, load by load, decides whether it fetches a stream itself or from a
 * loopback server owned here. Playback calls pass straight to the inner player, and its signals
 * are re-emitted from this object. Only load() does more: it starts the server if needed,
 * registers the source, then loads the loopback URL.
 */
#include "platform/net/relay_audio_player.h"

#include "platform/net/proxy_http_server.h"

#include <QPointer>

RelayAudioPlayer::RelayAudioPlayer(std::unique_ptr<AudioPlayer> player, QObject *parent)
    : AudioPlayer(parent), player_(std::move(player)), relay_(new ProxyHttpServer(this)) {
    connect(player_.get(), &AudioPlayer::stateChanged, this, &AudioPlayer::stateChanged);
    connect(player_.get(), &AudioPlayer::errorOccurred, this, &AudioPlayer::errorOccurred);
    connect(player_.get(), &AudioPlayer::streamTitleChanged, this,
            &RelayAudioPlayer::reportStreamTitle);
}

// The inner player is a member and the relay a QObject child, so the player is destroyed first.
RelayAudioPlayer::~RelayAudioPlayer() = default;

void RelayAudioPlayer::setHttpProxy(const std::optional<QUrl> &proxy) {
    relay_->setHttpProxy(proxy);
}

QCoro::Task<> RelayAudioPlayer::load(const QUrl &url, const Headers &headers) {
    const QString scheme = url.scheme();
    const bool local = scheme == QLatin1String("asset") || scheme == QLatin1String("file");
    // With no proxy, an https URL without headers loads directly, but one header sends it through
    // the relay; a file URL loads directly even with a proxy.
    if (local || (headers.isEmpty() && !relay_->httpProxy())) {
        co_await player_->load(url, headers);
        co_return;
    }
    const QPointer guard(this);
    co_await relay_->ensureRunning();
    // This object may be destroyed during the wait, leaving relay_ and player_ dangling.
    if (!guard) {
        throw PlayerInterruptedError();
    }
    // Registering throws while the relay is stopped, hence the wait above.
    const QUrl relayed = relay_->addUriAudioSource(url, headers);
    co_await player_->load(relayed);
}

QCoro::Task<> RelayAudioPlayer::play() {
    // Handing back the inner task leaves no code here to resume, so no guard is needed.
    return player_->play();
}

QCoro::Task<> RelayAudioPlayer::pause() {
    return player_->pause();
}

QCoro::Task<> RelayAudioPlayer::stop() {
    return player_->stop();
}

PlayerState RelayAudioPlayer::state() const {
    return player_->state();
}

double RelayAudioPlayer::volume() const {
    return player_->volume();
}

QCoro::Task<> RelayAudioPlayer::setVolume(double volume) {
    return player_->setVolume(volume);
}

void RelayAudioPlayer::setBackBuffer(const BackBufferLimits &limits) {
    player_->setBackBuffer(limits);
}

std::optional<PlayerBuffer> RelayAudioPlayer::buffer() const {
    return player_->buffer();
}

QCoro::Task<> RelayAudioPlayer::seekTo(double position) {
    return player_->seekTo(position);
}

QCoro::Task<> RelayAudioPlayer::saveBuffer(double from, double to, QString file) {
    return player_->saveBuffer(from, to, std::move(file));
}

QCoro::Task<> RelayAudioPlayer::setAudioFilter(QString graph) {
    return player_->setAudioFilter(std::move(graph));
}

void RelayAudioPlayer::dispose() {
    player_->dispose();
    // stop() finishes at once; nothing is left to wait for.
    relay_->stop();
}
