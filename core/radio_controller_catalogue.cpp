// The steps where the catalogue meets playback and the account.
#include "core/radio_controller.h"

#include "core/account/account_document_store.h"
#include "core/catalogue/station_catalogue.h"
#include "core/playback/playback_session.h"
#include "recording/stream_recorder.h"

#include <QPointer>

QCoro::Task<> RadioController::hydrate() {
    co_await catalogue_->hydrate(documents_->referencedStationIds());
}

QCoro::Task<bool> RadioController::refreshStationVisibility(bool force) {
    if (disposed_) {
        co_return false;
    }
    if (!force && catalogue_->empty() && !playback_->station()) {
        co_return false;
    }
    const QPointer guard(this);
    const bool changed = co_await catalogue_->refreshStationVisibility();
    if (!guard || disposed_ || !changed) {
        co_return false;
    }
    // A disabled station that plays stops, its recording ends, and no reconnect brings it back.
    if (playback_->dropStations(catalogue_->hiddenStationIds())) {
        if (recorder_->isRecording()) {
            co_await stopRecording(QStringLiteral("station_disabled"));
            if (!guard) {
                co_return true;
            }
        }
        co_await playback_->clearStation();
        if (!guard) {
            co_return true;
        }
    }
    if (ready_) {
        // Leaves the disabled stations' alarms out of the host's schedule.
        refreshAlarmSchedule();
    }
    notifyParts(kCatalogue | kPlayback);
    co_return true;
}
