#pragma once

#include "recording/recording_info.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

/// Records the playing station's stream to disk, one stream at a time, over its own
/// connection to the station's stream URL.
class StreamRecorder : public QObject {
    Q_OBJECT

public:
    /// `onChanged` runs after every change that the player views show.
    explicit StreamRecorder(std::function<void()> onChanged, QObject *parent = nullptr);

    /// The first request of a new recording is under way.
    [[nodiscard]] bool isConnecting() const { return connecting_; }
    /// A recording runs, from the moment its output is set up until it is finalized.
    [[nodiscard]] bool isRecording() const { return recording_; }
    /// A stopped recording is being closed and moved into place.
    [[nodiscard]] bool isFinalizing() const { return finalizing_; }
    /// Bytes of the running recording written so far.
    [[nodiscard]] std::int64_t bytesWritten() const { return bytesWritten_; }
    /// The text of the last failure while recording; cleared at each start.
    [[nodiscard]] const std::optional<QString> &lastError() const { return lastError_; }
    /// The last finished recording; cleared at each start.
    [[nodiscard]] const std::optional<RecordingInfo> &lastRecording() const {
        return lastRecording_;
    }
    /// Forgets the last recording (the controller does so when another station plays).
    void clearLastRecording();

    /// The stream proxy for the next recording; none for a direct connection.
    [[nodiscard]] const std::optional<QUrl> &proxy() const { return proxy_; }
    void setProxy(std::optional<QUrl> proxy);

    /// Completes once the recording has begun; fails when it cannot begin.
    QCoro::Task<> start(QString directory, QString stationId, QString stationName, QUrl uri);
    /// Ends the running recording with `reason`; none when nothing was recording.
    QCoro::Task<std::optional<RecordingInfo>> stop(QString reason = QStringLiteral("stopped"));
    /// Stops a running recording with the reason "app_closed", for the app's end.
    QCoro::Task<> close();

private:
    std::function<void()> onChanged_;
    bool connecting_ = false;
    bool recording_ = false;
    bool finalizing_ = false;
    std::int64_t bytesWritten_ = 0;
    std::optional<QString> lastError_;
    std::optional<RecordingInfo> lastRecording_;
    std::optional<QUrl> proxy_;
};
