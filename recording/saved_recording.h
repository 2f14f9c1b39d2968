#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

/// One recording as the recording library listed it.
struct SavedRecording {
    /// The audio file, by the path under which it was listed.
    QString file;
    /// From the side file's "startedAt", else the file's modification time; local time.
    QDateTime startedAt;
    /// From the side file's "stationName", else the file's name.
    QString stationName;
    /// The audio file's size on disk.
    std::int64_t bytes = 0;
    /// From the side file's "seconds" when it is an integer, else 0.
    std::int64_t seconds = 0;
    /// `file` byte for byte as the file system names it. As text, a name that is not UTF-8
    /// shows replacement characters and would name another file, so opening and deleting go by
    /// these bytes. Empty for a recording that was not listed; `file` counts then.
    QByteArray nativeFile;
};
