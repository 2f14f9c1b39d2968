#pragma once

#include "recording/recording_info.h"

#include <QString>
#include <QStringList>

#include <optional>

/// Checks of what a recording left on disk, made with the real ffprobe and ffmpeg.
namespace recordingcheck {

/// What ffprobe and a full decode say about an audio file.
struct Probe {
    /// ffprobe's codec name of the first audio stream ("mp3", "aac"); empty when none.
    QString codec;
    /// Seconds of audio that ffmpeg decoded; negative when decoding failed.
    double decodedSeconds = -1;
    /// ffmpeg's complaints while decoding.
    QString errors;
};

[[nodiscard]] Probe probe(const QString &path);

/// Every file below `root`, relative to it, sorted.
[[nodiscard]] QStringList filesBelow(const QString &root);

/// Empty when the side file beside `info.path` holds exactly info.toJson() in compact form with
/// the keys in their order, a well-formed "startedAt", and nothing half-written (".part") lies
/// anywhere below `root`; else what is wrong.
[[nodiscard]] QString sideFileProblem(const QString &root, const RecordingInfo &info);

/// The side files (".json") below `root`, sorted.
[[nodiscard]] QStringList sideFilesBelow(const QString &root);

/// The recording a side file describes; none when it cannot be read as one.
[[nodiscard]] std::optional<RecordingInfo> readSideFile(const QString &path);

/// Empty when the audio at `info.path` has `codec`, decodes cleanly and lasts `expectedSeconds`
/// within one second; else what is wrong.
[[nodiscard]] QString audioProblem(const RecordingInfo &info, const QString &codec,
                                   double expectedSeconds);

} // namespace recordingcheck
