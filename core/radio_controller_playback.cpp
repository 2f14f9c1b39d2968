// A play: the steps of the alarms, the account, the host and the recorder, then the play
// session, then the recent-play record; and the steps built on it.
#include "core/radio_controller.h"

#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/account/account_document_store.h"
#include "core/account/account_session.h"
#include "core/account/listening_time_tracker.h"
#include "core/alarms/alarm_scheduler.h"
#include "core/host/host_playback_bridge.h"
#include "core/playback/playback_session.h"
#include "recording/recordings_folder.h"
#include "recording/stream_recorder.h"

#include <QPointer>
#include <QUrl>

// Starts a station in a fixed order: alarm fade, audio, recorder, loudness, playback, then the
// history record. The controller can be destroyed during any wait, so `guard` is checked after
// each one before a member is touched.
QCoro::Task<> RadioController::play(Station station, QList<Station> queue, AlarmFade fade) {
    const QPointer guard(this);
    // `playAlarm` passes `Keep`, because it has just prepared the alarm volume and starts the fade
    // once this returns.
    if (fade == AlarmFade::End) {
        co_await alarms_->cancelAlarmFade();
        if (!guard) {
            co_return;
        }
    }
    listening_->playStarting();
    co_await host_->activateAudio();
    if (!guard) {
        co_return;
    }
    playback_->begin();
    co_await releaseRecorder(station.id());
    if (!guard) {
        co_return;
    }
    // Copied because `station` is moved into `start` below, while the id is still needed for the
    // history.
    const QString stationId = station.id();
    co_await applyLoudness(stationId);
    if (!guard) {
        co_return;
    }
    const auto started = co_await playback_->start(std::move(station), std::move(queue));
    // An overtaken start leaves without a history entry or a notification. Other results notify,
    // but only `Playing` is recorded.
    if (!guard || started == PlaybackSession::Start::Overtaken) {
        co_return;
    }
    if (started == PlaybackSession::Start::Playing) {
        co_await recordRecentPlay(stationId);
        if (!guard) {
            co_return;
        }
    }
    notifyPlayback();
}

// Ends a recording that belongs to another station. Replaying the current station leaves its
// recording running.
QCoro::Task<> RadioController::releaseRecorder(QString stationId) {
    // Checked before the station comparison, so even a replay of the current station is refused
    // while the recorder connects. The exception leaves `play` before `start` is reached.
    if (recorder_->isConnecting()) {
        throw StateError(QStringLiteral("录音连接中，请稍后切台"),
                         QStringLiteral("Recorder is connecting. Switch stations later."));
    }
    const auto &current = playback_->station();
    if (current && current->id() == stationId) {
        co_return;
    }
    if (recorder_->isRecording()) {
        const QPointer guard(this);
        co_await stopRecording(QStringLiteral("station_changed"));
        if (!guard) {
            co_return;
        }
    }
    recorder_->clearLastRecording();
}

// The station already plays by now, so a failed history write becomes a banner and does not fail
// the play. Without an account nothing is recorded.
QCoro::Task<> RadioController::recordRecentPlay(QString stationId) {
    if (!session_->account()) {
        co_return;
    }
    const QPointer guard(this);
    QString failure;
    try {
        co_await documents_->recordPlay(std::move(stationId));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // A null string means that nothing was caught.
    if (guard && !failure.isNull()) {
        showBanner(l10n::appText(QStringLiteral("播放中，但历史同步失败：") + failure,
                                 QStringLiteral("Playing, but history sync failed: ") + failure));
    }
}

QCoro::Task<> RadioController::stopRecording(QString reason) {
    co_await recorder_->stop(std::move(reason));
}

QCoro::Task<> RadioController::skip(int delta) {
    const std::optional<Station> target = playback_->skipTarget(delta);
    if (target) {
        co_await play(*target, playback_->queue());
    }
}

QCoro::Task<> RadioController::togglePlayback() {
    if (player_->playing()) {
        co_await playback_->pause();
        co_return;
    }
    if (!playback_->station()) {
        co_return;
    }
    const QPointer guard(this);
    co_await host_->activateAudio();
    // The station is checked again because it can be cleared during the wait, for example when
    // `refreshStationVisibility` drops a disabled one.
    if (!guard || !playback_->station()) {
        co_return;
    }
    // When the session cannot resume, the same station goes through the full `play` steps with its
    // queue kept.
    if (!playback_->resume()) {
        co_await play(*playback_->station(), playback_->queue());
    }
}

QString RadioController::recordingsFolder() const {
    // The leading `::` picks the free function; without it the name would find this member, which
    // takes no argument.
    return ::recordingsFolder(directories_.documents);
}

QCoro::Task<> RadioController::toggleRecording() {
    // Tested first, so a recording can be stopped even while the player is paused. Starting one
    // needs a station that is playing.
    if (recorder_->isRecording()) {
        co_await stopRecording(QStringLiteral("stopped"));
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
