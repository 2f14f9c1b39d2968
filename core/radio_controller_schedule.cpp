// Recording schedules and loudness on the front: the steps that cross the schedules, the
// player, the play session and the recorder.
#include "core/radio_controller.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/playback/playback_session.h"
#include "core/schedule/recording_scheduler.h"
#include "core/settings/loudness_settings.h"
#include "platform/detached_task.h"
#include "recording/stream_recorder.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

#include <algorithm>

void RadioController::checkRecordingSchedules() {
    const QList<DueRecording> due = recordingSchedules_->takeDue();
    for (const DueRecording &recording : due) {
        // Each start runs on its own, so a slow or failing one does not hold up the next in the
        // list.
        runDetached(this, startScheduledRecording(recording));
    }
}

QCoro::Task<> RadioController::startSchedules() {
    // The controller can be destroyed while a wait is suspended. The guard is then null and must
    // be tested before disposed_, which is itself a member.
    const QPointer guard(this);
    co_await recordingSchedules_->reschedule();
    if (!guard || disposed_) {
        co_return;
    }
    const std::optional<DueRecording> launched = co_await recordingSchedules_->takeLaunch();
    if (!guard || disposed_ || !launched) {
        co_return;
    }
    co_await startScheduledRecording(*launched);
}

// Takes the entry by value: a detached run outlasts the caller's list, so a reference would dangle
// after the first wait.
QCoro::Task<> RadioController::startScheduledRecording(DueRecording due) {
    if (disposed_) {
        co_return;
    }
    const QPointer guard(this);
    const Station station = due.schedule.station;
    // Stays null unless a step throws; the check after the try block tells failure from success by
    // that.
    QString failure;
    try {
        if (!due.schedule.silent) {
            QList<Station> queue{station};
            co_await play(station, std::move(queue));
            if (!guard) {
                co_return;
            }
        }
        // A recording of this station that already runs is kept and only gets the planned end. One
        // of another station is stopped first, and the new one starts after that.
        const bool sameStation = recorder_->isRecording() && recorder_->stationId() == station.id();
        if (!sameStation) {
            if (recorder_->isRecording()) {
                co_await stopRecording(QStringLiteral("station_changed"));
                if (!guard) {
                    co_return;
                }
            }
            co_await recorder_->start(recordingsFolder(), station.id(), station.name(),
                                      QUrl(station.streamUrl()));
            if (!guard) {
                co_return;
            }
        }
        // Set only once the recorder runs, so that a failed start does not arm the stop for a
        // recording that never began.
        scheduledRecordingId_ = due.schedule.id;
        scheduledStationId_ = station.id();
        // Counts from now to the planned end, so a late start does not push the end back: with 55
        // minutes left the timer gets 3,300,000 ms. An end already past gives 0 rather than a
        // negative time.
        const qint64 left = std::max<qint64>(0, clock_->now().msecsTo(due.endsAt));
        clock_->start(scheduledRecordingStop_, std::chrono::milliseconds(left));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!guard || failure.isNull()) {
        co_return;
    }
    reportFailure(l10n::appText(QStringLiteral("定时录音失败：") + failure,
                                QStringLiteral("Scheduled recording failed: ") + failure));
}

void RadioController::endScheduledRecording() {
    // The id doubles as the mark that a planned stop is pending. It is cleared before anything
    // else, so a second call does nothing.
    if (!scheduledRecordingId_) {
        return;
    }
    scheduledRecordingId_.reset();
    // A recording the user started since, of another station, is not this one.
    if (!disposed_ && recorder_->isRecording() && !recorder_->isFinalizing() &&
        recorder_->stationId() == scheduledStationId_) {
        // The planned length has run: the recording is complete.
        runDetached(this, stopRecording(QStringLiteral("completed")));
    }
}

void RadioController::setLoudnessLevelling(bool on) {
    loudness_->setLevelling(on);
    if (const auto &current = playback_->station()) {
        runDetached(this, applyLoudness(current->id()));
    }
}

void RadioController::setStationVolumeOffset(const QString &stationId, int db) {
    loudness_->setOffsetDb(stationId, db);
    const auto &current = playback_->station();
    // Only the playing station has a filter to replace now; for another one the stored offset is
    // enough.
    if (current && current->id() == stationId) {
        runDetached(this, applyLoudness(stationId));
    }
}

// The id is a copy because both callers run this detached and their strings may be gone before it
// resumes.
QCoro::Task<> RadioController::applyLoudness(QString stationId) {
    try {
        co_await player_->setAudioFilter(loudness_->filterGraph(stationId));
    } catch (const std::exception &e) {
        // Playback goes on as the station sends it.
        qWarning() << "Loudness filter not applied:" << e.what();
    }
}
