// The catalogue's names on the front, and the steps where it meets playback and the account.
#include "core/radio_controller.h"

#include "core/account/account_document_store.h"
#include "core/catalogue/station_catalogue.h"
#include "core/playback/playback_session.h"
#include "recording/stream_recorder.h"

#include <QPointer>

const std::map<QString, Station> &RadioController::stationsById() const {
    return catalogue_->stationsById();
}

const QHash<QString, std::pair<QString, QString>> &RadioController::artworkCache() const {
    return catalogue_->artworkCache();
}

const QSet<QString> &RadioController::hiddenStationIds() const {
    return catalogue_->hiddenStationIds();
}

const QList<Station> &RadioController::stations() const {
    return catalogue_->stations();
}

const SearchFilters &RadioController::filters() const {
    return catalogue_->filters();
}

std::int64_t RadioController::total() const {
    return catalogue_->total();
}

bool RadioController::tooBroad() const {
    return catalogue_->tooBroad();
}

bool RadioController::needsCountrySelection() const {
    return catalogue_->needsCountrySelection();
}

const std::optional<LocalLocation> &RadioController::localLocation() const {
    return catalogue_->localLocation();
}

QString RadioController::localPlace() const {
    const auto &location = catalogue_->localLocation();
    return location ? location->label() : QString();
}

std::int64_t RadioController::browseGeneration() const {
    return catalogue_->browseGeneration();
}

QCoro::Task<> RadioController::search(SearchFilters filters, bool more) {
    co_await catalogue_->search(std::move(filters), more);
}

QCoro::Task<> RadioController::local(std::optional<QString> country, bool more) {
    co_await catalogue_->local(std::move(country), more);
}

QCoro::Task<> RadioController::hydrate() {
    co_await catalogue_->hydrate(documents_->referencedStationIds());
}

void RadioController::setLocalStationsBudget(std::chrono::milliseconds budget) {
    catalogue_->setLocalStationsBudget(budget);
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
