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
    onState(state());
    return connect(this, &AudioPlayer::stateChanged, context, std::move(onState));
}

QCoro::Task<> AudioPlayer::setAudioFilter(QString graph) {
    Q_UNUSED(graph);
    co_return;
}
