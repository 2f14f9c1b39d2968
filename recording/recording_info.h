#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

/// What a finished recording reports.
struct RecordingInfo {
    QString path;
    QString stationId;
    QString stationName;
    QString format;
    QString reason;
    QDateTime startedAt;
    std::int64_t bytes = 0;
    std::int64_t seconds = 0;
};
