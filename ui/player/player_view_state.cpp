/*
 * Takes a snapshot of the controller for the player views and compares two snapshots. of() folds
 * the recorder's overlapping flags into states the views can show directly, and
 * sameApartFromCounters() lets a caller tell a real change from a ticking counter.
 */
#include "ui/player/player_view_state.h"

#include "core/radio_controller.h"
#include "recording/stream_recorder.h"

PlayerViewState PlayerViewState::of(const RadioController &controller) {
    PlayerViewState view;
    view.station = controller.playback().station();
    view.playing = controller.player().playing();
    view.favorite = view.station && controller.documents().favorite(view.station->id());
    view.streamTitle = controller.titles().streamTitle(controller.playback().station());

    const StreamRecorder &recorder = controller.recorder();
    view.recorderConnecting = recorder.isConnecting();
    view.recorderFinalizing = recorder.isFinalizing();
    // The recorder still counts a recording that is being finalized as running; the views show
    // it as over: no stop button and no size line.
    view.recording = recorder.isRecording() && !view.recorderFinalizing;
    view.bytesWritten = recorder.bytesWritten();
    const bool idle = !view.recording && !view.recorderConnecting && !view.recorderFinalizing;
    // Requires a station, an idle recorder and a last recording with the same station id, so
    // switching to another station turns it off.
    view.finishedRecordingHere = idle && view.station && recorder.lastRecording() &&
                                 recorder.lastRecording()->stationId == view.station->id();
    // An empty message counts as none, so a view needs to test only has_value(); the controller's
    // error is treated likewise below.
    if (recorder.lastError() && !recorder.lastError()->isEmpty()) {
        view.recorderError = recorder.lastError();
    }

    if (controller.playback().sleepUntil()) {
        view.sleepCountdown = controller.playback().sleepCountdown();
    }
    if (controller.error() && !controller.error()->isEmpty()) {
        view.error = controller.error();
    }
    return view;
}

namespace {

bool sameStation(const std::optional<Station> &a, const std::optional<Station> &b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Two empty stations are equal. The id alone is not enough: a changed name or logo under the
    // same id must also count as a change.
    return !a ||
           (a->id() == b->id() && a->name() == b->name() && a->countryCode() == b->countryCode() &&
            a->language() == b->language() && a->localFavicon() == b->localFavicon());
}

} // namespace

// bytesWritten is left out and sleepCountdown counts only by its presence, so starting or stopping
// the timer is a change but a passing second is not. A new field belongs here unless it is a
// counter; otherwise PlayerSheet::onPlaybackTick() misses its changes.
bool PlayerViewState::sameApartFromCounters(const PlayerViewState &other) const {
    return sameStation(station, other.station) && playing == other.playing &&
           streamTitle == other.streamTitle && favorite == other.favorite &&
           recorderConnecting == other.recorderConnecting && recording == other.recording &&
           recorderFinalizing == other.recorderFinalizing &&
           finishedRecordingHere == other.finishedRecordingHere &&
           recorderError == other.recorderError &&
           sleepCountdown.has_value() == other.sleepCountdown.has_value() && error == other.error;
}
