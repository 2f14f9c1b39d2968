#include "platform/audio_session.h"

// Desktop systems have no per-app audio session category to set: the sound server mixes every
// client and does not pause one for another, so there is nothing to configure.
QCoro::Task<> AudioSession::configureForMusic() {
    co_return;
}
