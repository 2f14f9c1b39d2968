/*
 * Passes notifications on as changed() until disposal, which also disconnects every listener.
 */
#include "core/playback/playback_ui_notifier.h"

void PlaybackUiNotifier::notifyListeners() {
    if (disposed_) {
        return;
    }
    emit changed();
}

void PlaybackUiNotifier::dispose() {
    disposed_ = true;
    disconnect(this, &PlaybackUiNotifier::changed, nullptr, nullptr);
}
