#include "core/radio_controller.h"

#include "core/login_required_exception.h"

// Accounts are not loaded yet, so there is never a sync engine: nothing to sync, no play to
// stage and no favorite to time.

QCoro::Task<> RadioController::refreshState() {
    if (!syncEngine_) {
        throw LoginRequiredException();
    }
    co_return;
}

QCoro::Task<> RadioController::stageRecentHistory(QString) {
    co_return;
}

void RadioController::observeFavoritePlayback(PlayerState) {
}

void RadioController::accrueFavoritePlayback() {
}

void RadioController::queueFavoritePlaybackCheckpoint() {
}

void RadioController::resetFavoritePlaybackTracking() {
    timedFavoriteId_.reset();
    timedSince_.reset();
}
