#pragma once

#include "recording/recording_info.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

class AudioPlayer;

/// What keepBuffer() saves: the player's buffered audio of one station, from `from` to `to` on
/// the player's time line.
struct BufferedSpan {
    QString stationId;
    QString stationName;
    double from = 0;
    double to = 0;
    /// When `to` played (now, for what has just been heard).
    QDateTime heardAt;
};

/// Saves a span of the player's back buffer as a recording like the recorder's: the audio in
/// its own codec in the day folder under `directory`, with its side file, so the recordings
/// page lists it. The audio is written in `workFolder` first and moved in whole. Throws
/// StateError for a codec a recording cannot hold (MP3 and AAC can), PlayerFailure when the
/// player cannot write the span, and std::filesystem::filesystem_error for the folders.
QCoro::Task<RecordingInfo> keepBuffer(AudioPlayer &player, BufferedSpan span, QString directory,
                                      QString workFolder);
