/*
 * Forwards rewind steps to the rewind part and tells playback listeners only once a seek has
 * finished, so a seek that throws skips the notification.
 */
#include "core/radio_controller.h"

#include "base/errors/app_errors.h"
#include "core/playback/playback_session.h"
#include "core/rewind/live_rewind.h"

QCoro::Task<> RadioController::rewind(double secondsBehind) {
    co_await rewind_->rewind(secondsBehind);
    notifyPlayback();
}

QCoro::Task<> RadioController::backToLive() {
    co_await rewind_->backToLive();
    notifyPlayback();
}

QCoro::Task<RecordingInfo> RadioController::keepLast(int minutes) {
    const auto &station = playback_->station();
    if (!station) {
        throw StateError(QStringLiteral("请先播放一个电台"),
                         QStringLiteral("Play a station first."));
    }
    // The saved span carries the id and name of the station playing at the call.
    co_return co_await rewind_->keepLast(minutes, station->id(), station->name());
}
