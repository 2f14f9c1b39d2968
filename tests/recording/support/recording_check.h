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

/// Empty when the side file beside `info.path` describes `info` exactly (every key's value,
/// read with readSideFile), the audio file holds `info.bytes` bytes, and nothing half-written
/// (".part") lies anywhere below `root`; else what is wrong.
[[nodiscard]] QString sideFileProblem(const QString &root, const RecordingInfo &info);

/// The side files (".json") below `root`, sorted.
[[nodiscard]] QStringList sideFilesBelow(const QString &root);

/// The audio file of the one recording below `root`, when `root` holds that file and its side
/// file and nothing else; else empty.
[[nodiscard]] QString onlyRecordingBelow(const QString &root);

/// The recording a side file describes, read strictly: UTF-8, one JSON object in compact form
/// (no white space between tokens, no line feed after it) with exactly the keys "path",
/// "stationId", "stationName", "format", "reason", "startedAt", "bytes" and "seconds" in that
/// order, a known format and reason, non-negative integers, and "startedAt" as a valid local
/// time "yyyy-MM-ddTHH:mm:ss.zzz" with three more digits only when the microseconds are not
/// zero. None when it is anything else; `problem` then says what.
[[nodiscard]] std::optional<RecordingInfo> readSideFile(const QString &path,
                                                        QString *problem = nullptr);
/// readSideFile of a side file's text.
[[nodiscard]] std::optional<RecordingInfo> parseSideFile(const QByteArray &text,
                                                         QString *problem = nullptr);

/// Empty when the audio at `info.path` has `codec`, decodes cleanly and lasts `expectedSeconds`
/// within one second; else what is wrong.
[[nodiscard]] QString audioProblem(const RecordingInfo &info, const QString &codec,
                                   double expectedSeconds);

} // namespace recordingcheck
