#pragma once

#include "recording/mp3_encoding.h"
#include "recording/recording_info.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class HlsArchive;
class HttpClient;
class HttpResponse;
class IcyAudioFilter;
class Latch;

/// Makes the recorder's HTTP client: a plain one without a proxy, else one whose every request
/// goes through that HTTP, SOCKS4 or SOCKS5 proxy.
using RecorderClientFactory =
    std::function<std::unique_ptr<HttpClient>(const std::optional<QUrl> &proxy)>;

/// The recorder's settings, fixed at construction.
struct StreamRecorderSettings {
    static constexpr std::int64_t kMaxBytes = 536870912;

    /// Required: the connection of each recording.
    RecorderClientFactory createClient;
    /// Required for HLS streams: starts the live MP3 encoder (KitMp3Encoding::starter).
    Mp3EncoderStarter startEncoder;
    /// A direct recording holds at most this many audio bytes; an HLS archive at most this
    /// many downloaded bytes.
    std::int64_t maxBytes = kMaxBytes;
    /// A recording ends with "duration_limit" after this long.
    std::chrono::milliseconds maxDuration = std::chrono::hours(6);
    /// A stream that sends nothing for this long ends the recording as "interrupted".
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(30);
    /// How often the HLS path reads the size of the MP3 being encoded.
    std::chrono::milliseconds sizePollInterval = std::chrono::milliseconds(500);
    /// How long the end of an HLS recording waits for the encoder's return code, and then
    /// once more after cancelling it.
    std::chrono::milliseconds encoderWait = std::chrono::seconds(20);
    std::chrono::milliseconds encoderCancelWait = std::chrono::seconds(10);
    /// The time of a recording's start and length, and the duration timer (named
    /// "recordingDuration"); the system's clock when none. It outlives the recorder.
    Clock *clock = nullptr;
};

/// Records the playing station's stream to disk, one stream at a time, over its own connection
/// to the station's stream URL. MP3 and AAC streams are copied with ICY metadata removed; HLS
/// streams are archived segment by segment and encoded live into one MP3 by FFmpeg. Files are
/// written under ".part" names and renamed when complete; a finished recording gets a JSON side
/// file beside it.
class StreamRecorder : public QObject {
    Q_OBJECT

public:
    explicit StreamRecorder(StreamRecorderSettings settings, QObject *parent = nullptr);
    /// With the default client factory and limits, and no MP3 encoder (HLS streams then end
    /// without a recording).
    explicit StreamRecorder(QObject *parent = nullptr);
    ~StreamRecorder() override;

    /// A client factory with a 15-second connection time-out, through `proxy` when given.
    [[nodiscard]] static RecorderClientFactory defaultClientFactory();

    /// The first request of a new recording is under way.
    [[nodiscard]] bool isConnecting() const { return connecting_; }
    /// A recording runs, from the moment its output is set up until it is finalized.
    [[nodiscard]] bool isRecording() const { return recording_; }
    /// A stop was asked for and the recording is being finalized.
    [[nodiscard]] bool isFinalizing() const { return finalizing_; }
    /// The station of the running or last recording.
    [[nodiscard]] const QString &stationId() const { return stationId_; }
    /// Direct: audio bytes written; HLS: size of the MP3 being encoded, as last polled.
    [[nodiscard]] std::int64_t bytesWritten() const { return bytesWritten_; }
    /// The text of the last failure of the current or last recording.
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

    /// Completes once the recording has begun (output set up, writer running); fails when it
    /// cannot begin. Throws StateError while a recording connects, runs or finalizes, and
    /// std::invalid_argument "Unsupported stream URL" for anything but a plain http(s) URL;
    /// neither changes anything. Later failures also land in lastError().
    QCoro::Task<> start(QString directory, QString stationId, QString stationName, QUrl uri);
    /// Ends the running recording with `reason` and completes after its finalization; returns
    /// lastRecording(). Throws StateError while connecting.
    QCoro::Task<std::optional<RecordingInfo>> stop(QString reason = QStringLiteral("stopped"));
    /// For the app's end: aborts a connecting start, or stops with "app_closed".
    QCoro::Task<> close();

    /// Finishes or removes what recordings that a crash or a kill cut off left in `directory`
    /// (recoverInterruptedRecordings), with this recorder's encoder; the running recording is
    /// left alone. Without an encoder it does nothing.
    QCoro::Task<> recoverInterrupted(QString directory);

signals:
    /// A change that the player views show.
    void stateChanged();

private:
    QCoro::Task<> connectAndSetUp(QString directory, QString stationId, QString stationName,
                                  QUrl uri);
    QCoro::Task<> writeDirect(std::unique_ptr<HttpResponse> response,
                              std::optional<IcyAudioFilter> filter, QPointer<Latch> finished);
    /// `notify`: call onChanged at the end (not from the destructor).
    void finalizeDirect(bool notify);
    QCoro::Task<> driveHls(QUrl uri, std::unique_ptr<HttpResponse> response,
                           QPointer<Latch> finished);
    QCoro::Task<> finalizeHls();
    QCoro::Task<> startEncoder(QString playlist);
    QCoro::Task<> watchEncoder(QFuture<std::int64_t> done);
    void pollSize();
    void startDurationTimer();
    void renewFinishedLatch();
    void closeClient();
    void changed();
    /// Names the recording that has just begun in the recordings folder's journal, and takes it
    /// out again when it has been finalized.
    void noteInJournal(const QString &directory, const QString &cacheFolder);
    void clearFromJournal();
    /// Removes the cache folder of an HLS recording that archived nothing.
    void removeEmptyCache();
    [[nodiscard]] RecordingInfo info(QString format) const;

    StreamRecorderSettings settings_;

    bool connecting_ = false;
    bool recording_ = false;
    bool finalizing_ = false;
    std::int64_t bytesWritten_ = 0;
    std::optional<QString> lastError_;
    std::optional<RecordingInfo> lastRecording_;
    std::optional<QUrl> proxy_;

    bool stopRequested_ = false;
    QString reason_ = QStringLiteral("completed");
    std::unique_ptr<HttpClient> client_;
    QPointer<HlsArchive> archive_;
    std::unique_ptr<Mp3Encoding> encoding_;
    QTimer sizePoll_;
    bool hlsActive_ = false;
    QFile output_;
    /// Set by a refused write: what was written is then cut after its last whole frame.
    bool writeFailed_ = false;
    /// The recording ended for want of room on the disk.
    bool noSpace_ = false;
    /// Opens when the running writer or HLS driver has finalized.
    QPointer<Latch> finished_;
    QTimer durationTimer_;
    QDateTime startedAt_;
    int startedAtMicros_ = 0;
    QString path_;
    QString partPath_;
    QString cacheFolder_;
    /// The recordings folder whose journal names the running recording; empty when none does.
    QString journalRoot_;
    QString stationId_;
    QString stationName_;
    QString format_;
};
