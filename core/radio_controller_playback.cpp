#include "core/radio_controller.h"

#include "base/errors/app_errors.h"
#include "core/account/account_session.h"
#include "core/alarms/alarm_scheduler.h"
#include "core/playback/playback_session.h"
#include "recording/stream_recorder.h"

#include <QPointer>
#include <QUrl>

QCoro::Task<> RadioController::play(Station station, QList<Station> queue) {
    co_await playback_->play(std::move(station), std::move(queue));
}

QCoro::Task<> RadioController::skip(int delta) {
    co_await playback_->skip(delta);
}

QCoro::Task<> RadioController::togglePlayback() {
    co_await playback_->togglePlayback();
}

void RadioController::sleep(int minutes) {
    playback_->sleep(minutes);
}

QString RadioController::sleepCountdown() const {
    return playback_->sleepCountdown();
}

QString RadioController::sleepCountdownText(std::chrono::milliseconds remaining) {
    return PlaybackSession::sleepCountdownText(remaining);
}

const std::optional<Station> &RadioController::station() const {
    return playback_->station();
}

const QList<Station> &RadioController::queue() const {
    return playback_->queue();
}

const std::optional<QDateTime> &RadioController::sleepUntil() const {
    return playback_->sleepUntil();
}

bool RadioController::playbackWanted() const {
    return playback_->playbackWanted();
}

int RadioController::reconnectAttempts() const {
    return playback_->reconnectAttempts();
}

std::int64_t RadioController::playbackGeneration() const {
    return playback_->playbackGeneration();
}

QCoro::Task<> RadioController::beforePlay() {
    const QPointer guard(this);
    if (!alarms_->starting()) {
        co_await alarms_->cancelAlarmFade();
        if (!guard) {
            co_return;
        }
    }
    account_->playStarting();
}

QString RadioController::recordingsFolder() const {
    return directories_.documents + QStringLiteral("/recordings");
}

QCoro::Task<> RadioController::toggleRecording() {
    if (recorder_->isRecording()) {
        co_await recorder_->stop();
        co_return;
    }
    const auto &station = playback_->station();
    if (station && player_->playing()) {
        co_await recorder_->start(recordingsFolder(), station->id(), station->name(),
                                  QUrl(station->streamUrl()));
        co_return;
    }
    throw StateError(QStringLiteral("请先播放一个电台"), QStringLiteral("Play a station first."));
}
