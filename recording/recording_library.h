#pragma once

#include "embedding/method_channel.h"
#include "recording/saved_recording.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

class BinaryMessenger;

/// The day folder name of a recording started at `time` (local): year without leading zeros,
/// month and day with two digits, joined by "-" (2025-03-01).
[[nodiscard]] QString recordingDate(const QDateTime &time);

/// A free path for a new audio file of `stationName` started at `time`, in the day folder under
/// `directory`, which is created with its parents. The station name is made safe for a file
/// name; a path is free when neither it nor it followed by ".part" exists. Throws
/// std::filesystem::filesystem_error when the day folder cannot be created.
QCoro::Task<QString> recordingPath(QString directory, QString stationName, QDateTime time,
                                   QString extension);

/// The recordings folder: lists, opens and deletes the saved recordings in it. Keeps no state
/// but its root and its channel to the host; every operation reads the disk anew.
class RecordingLibrary {
public:
    /// The channel whose host side opens a recording in the system's default player.
    static inline const QString kChannel = QStringLiteral("lumetide/recordings");

    /// `messenger` carries the channel to the host; it may be gone by the time of open().
    RecordingLibrary(QString root, BinaryMessenger *messenger);

    /// The library in "recordings" under the application documents folder (which need not
    /// exist yet).
    static QCoro::Task<RecordingLibrary> local(BinaryMessenger *messenger);

    [[nodiscard]] const QString &root() const { return root_; }

    /// The saved ".mp3" and ".aac" recordings below the root, newest first; none when the root
    /// does not exist. Files in ".hls" cache folders, part files and links are left out. Throws
    /// std::filesystem::filesystem_error when a folder cannot be read.
    QCoro::Task<QList<SavedRecording>> list() const;

    /// Asks the host to open the recording in the system's default player. Throws StateError
    /// with a text for the user: file not found, a path outside the root, no player on this
    /// platform, or the host's own message.
    QCoro::Task<> open(SavedRecording recording) const;

    /// Deletes the audio file and its ".json" side file. Throws StateError for a path outside
    /// the root or an extension other than ".mp3" or ".aac" in lower case, and
    /// std::filesystem::filesystem_error when the file is gone or cannot be deleted.
    QCoro::Task<> deleteRecording(SavedRecording recording) const;

private:
    QString root_;
    MethodChannel channel_;
};
