/*
 * Builds the player with "null" as its output and the caller's timeout.
 */
#include "tests/support/silent_mpv_player.h"

std::unique_ptr<MpvAudioPlayer> silentMpvPlayer(std::chrono::seconds networkTimeout) {
    return std::make_unique<MpvAudioPlayer>(
        MpvAudioPlayer::Options{QStringLiteral("null"), networkTimeout});
}
