#pragma once

#include <QCoroTask>

/// The system's audio session, set up for music playback before the first play.
class AudioSession {
public:
    QCoro::Task<> configureForMusic();
};
