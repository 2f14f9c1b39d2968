#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>

/// What a finished recording reports; also the content of its side file.
struct RecordingInfo {
    QString path;
    QString stationId;
    QString stationName;
    /// "mp3" or "aac".
    QString format;
    /// The stop reason ("completed", "stopped", "size_limit", ...).
    QString reason;
    /// Local time, to the millisecond.
    QDateTime startedAt;
    /// Microseconds below the millisecond of startedAt (0 to 999).
    int startedAtMicros = 0;
    std::int64_t bytes = 0;
    std::int64_t seconds = 0;

    /// The side file's object: path, stationId, stationName, format, reason, startedAt, bytes,
    /// seconds, in that order.
    [[nodiscard]] nlohmann::ordered_json toJson() const;
    /// toJson() in compact form, UTF-8.
    [[nodiscard]] QByteArray toJsonText() const;
};

/// Local time without a zone: "2025-03-01T14:05:09.123", with three more digits of
/// microseconds only when they are not zero.
[[nodiscard]] QString recordingTimestamp(const QDateTime &time, int micros);
