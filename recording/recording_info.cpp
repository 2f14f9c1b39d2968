/*
 * Writes a finished recording as compact JSON, its start as zoneless local time.
 */
#include "recording/recording_info.h"

QString recordingTimestamp(const QDateTime &time, int micros) {
    QString text = time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (micros != 0) {
        // Padded to three digits so they extend the milliseconds: 123 ms and 7 µs end in
        // ".123007", not ".1237".
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    return text;
}

nlohmann::ordered_json RecordingInfo::toJson() const {
    // The ordered type keeps keys as inserted, so the order of these assignments is the order in
    // the file.
    nlohmann::ordered_json json;
    json["path"] = path.toStdString();
    json["stationId"] = stationId.toStdString();
    json["stationName"] = stationName.toStdString();
    json["format"] = format.toStdString();
    json["reason"] = reason.toStdString();
    json["startedAt"] = recordingTimestamp(startedAt, startedAtMicros).toStdString();
    json["bytes"] = bytes;
    json["seconds"] = seconds;
    return json;
}

QByteArray RecordingInfo::toJsonText() const {
    // Invalid UTF-8 cannot come from a QString; replace rather than throw all the same.
    return QByteArray::fromStdString(
        toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
