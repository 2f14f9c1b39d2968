#include "core/radio_controller.h"

// Accounts are not loaded yet, so there is never a sync engine: no favorite is timed, no play
// is staged and there is nothing to sync.

QCoro::Task<> RadioController::refreshState() {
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
