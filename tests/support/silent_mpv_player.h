#pragma once

#include "platform/mpv_audio_player.h"

#include <chrono>
#include <memory>

/// The real player with mpv's null audio output, so tests play on machines without sound.
std::unique_ptr<MpvAudioPlayer>
silentMpvPlayer(std::chrono::seconds networkTimeout = std::chrono::seconds(5));
