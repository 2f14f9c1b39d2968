/*
 * Puts bus calls for playback through to the service: property reads come straight from its
 * current state, while each command method passes a fixed word to requestCommand(), which emits it
 * later from the event loop. It keeps no playback state.
 */
#include "host/mpris_player_adaptor.h"

#include "host/mpris_service.h"

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service), service_(service) {
}

QString MprisPlayerAdaptor::playbackStatus() const {
    return service_->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    return service_->metadata();
}

void MprisPlayerAdaptor::Play() {
    service_->requestCommand(QStringLiteral("play"));
}

void MprisPlayerAdaptor::Pause() {
    service_->requestCommand(QStringLiteral("pause"));
}

void MprisPlayerAdaptor::PlayPause() {
    service_->requestCommand(QStringLiteral("toggle"));
}

void MprisPlayerAdaptor::Previous() {
    service_->requestCommand(QStringLiteral("previous"));
}

void MprisPlayerAdaptor::Next() {
    service_->requestCommand(QStringLiteral("next"));
}
