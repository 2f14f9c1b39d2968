/*
 * Supplies what players share, state subscriptions and the stream title, and the defaults for a
 * player without a back buffer or filters. With those defaults buffer() is empty, and seekTo() and
 * saveBuffer() fail to match. Limits and filter graphs are ignored instead, so callers may set
 * them on any player.
 */
#include "platform/audio_player.h"

QString processingStateName(ProcessingState state) {
    switch (state) {
    case ProcessingState::Idle:
        return QStringLiteral("idle");
    case ProcessingState::Loading:
        return QStringLiteral("loading");
    case ProcessingState::Buffering:
        return QStringLiteral("buffering");
    case ProcessingState::Ready:
        return QStringLiteral("ready");
    case ProcessingState::Completed:
        return QStringLiteral("completed");
    }
    return QStringLiteral("idle");
}

QMetaObject::Connection AudioPlayer::subscribeState(QObject *context,
                                                    std::function<void(PlayerState)> onState) {
    // Has to run before the connection below, which moves onState away.
    onState(state());
    return connect(this, &AudioPlayer::stateChanged, context, std::move(onState));
}

void AudioPlayer::reportStreamTitle(const QString &title) {
    if (title == streamTitle_) {
        return;
    }
    streamTitle_ = title;
    emit streamTitleChanged(streamTitle_);
}

void AudioPlayer::setBackBuffer(const BackBufferLimits &) {
}

std::optional<PlayerBuffer> AudioPlayer::buffer() const {
    return std::nullopt;
}

namespace {

PlayerFailure noBuffer() {
    return {2, QStringLiteral("没有可回放的缓冲"),
            QStringLiteral("Nothing buffered to play again")};
}

} // namespace

QCoro::Task<> AudioPlayer::seekTo(double) {
    throw noBuffer();
    // Never reached, but it makes the function a coroutine: the failure then surfaces where the
    // task is awaited, not at the call.
    co_return;
}

QCoro::Task<> AudioPlayer::saveBuffer(double, double, QString) {
    throw noBuffer();
    co_return;
}

QCoro::Task<> AudioPlayer::setAudioFilter(QString graph) {
    Q_UNUSED(graph);
    co_return;
}
