#pragma once

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class HttpClient;
class HttpResponse;
class Latch;
struct HlsSegmentLine;

/// Records an HLS station into a cache folder: follows a master playlist to one media playlist,
/// reloads it while the station plays, downloads every new segment with its AES-128 key file
/// and initialization section, and keeps a local playlist "recording.m3u8" listing them in
/// order. Decrypts nothing. Every local file name is made here ("asset-<n>.<ext>"); nothing
/// from the stream reaches a path.
///
/// Failures are HlsError (format, unsupported, HTTP, file system; a write refused for want of
/// room is a FileSystemFailure that says the disk is full), the HTTP layer's
/// NetworkError and HttpCancelledError, and TimeoutError.
class HlsArchive : public QObject {
    Q_OBJECT

public:
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;
    using PlaylistCallback = std::function<QCoro::Task<>(QString)>;

    static constexpr std::int64_t kMaxTotalBytes = 536870912;

    struct Settings {
        /// All downloaded files together hold at most this many bytes.
        std::int64_t maxTotalBytes = kMaxTotalBytes;
        /// A body that sends nothing for this long fails with TimeoutError.
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(30);
    };

    /// `clientFactory` makes the client of every load (the recorder's carries the user's
    /// proxy); `isStopped` is asked before every line, load and chunk; `onProgress` gets the
    /// byte count of all downloads after each chunk.
    HlsArchive(const ClientFactory &clientFactory, QString directory,
               std::function<bool()> isStopped, std::function<void(std::int64_t)> onProgress,
               Settings settings, QObject *parent = nullptr);
    HlsArchive(const ClientFactory &clientFactory, QString directory,
               std::function<bool()> isStopped, std::function<void(std::int64_t)> onProgress,
               QObject *parent = nullptr);
    ~HlsArchive() override;

    /// Awaited with the local playlist's path after each save that writes it; its failure is
    /// the save's failure. An empty callback clears it; it may be cleared from inside itself.
    void setOnPlaylist(PlaylistCallback callback);

    /// Archives from `uri`, whose response is already open (status 200, body unread). Completes
    /// at "#EXT-X-ENDLIST" or a stop, after a final save; fails with the failure that ended it,
    /// also after a final save (the local playlist then ends with "#EXT-X-ENDLIST").
    QCoro::Task<> run(QUrl uri, std::unique_ptr<HttpResponse> response);

    /// Ends the wait between playlist loads; the run then ends as stopped.
    void interrupt();
    /// Aborts the download in flight (the run then fails, silently for a stopping recorder).
    void abort();

    [[nodiscard]] QString directory() const { return directory_; }
    /// The local playlist's path, once a save has written it.
    [[nodiscard]] std::optional<QString> playlistPath() const { return playlistPath_; }
    [[nodiscard]] std::int64_t totalBytes() const { return totalBytes_; }
    [[nodiscard]] int segments() const { return segments_; }
    [[nodiscard]] std::int64_t targetDuration() const { return targetDuration_; }
    /// The local playlist's lines below its header.
    [[nodiscard]] const QStringList &entries() const { return entries_; }

    /// Half the target duration, at least 1 and at most 10 seconds.
    [[nodiscard]] static std::chrono::seconds pollDelay(std::int64_t targetDuration);

private:
    QCoro::Task<> loadAll(QUrl uri, std::unique_ptr<HttpResponse> response);
    QCoro::Task<> archiveSegment(const HlsSegmentLine &segment, QUrl current);
    QCoro::Task<> waitForReload();
    QCoro::Task<> save(bool finalizing);
    QCoro::Task<QString> asset(QUrl uri, QString extension, std::optional<QString> identity,
                               std::optional<QString> range);
    QCoro::Task<std::unique_ptr<HttpResponse>> fetch(QUrl uri, std::optional<QString> range);
    QCoro::Task<QByteArray> text(HttpResponse &response);

    std::unique_ptr<HttpClient> client_;
    QString directory_;
    std::function<bool()> isStopped_;
    std::function<void(std::int64_t)> onProgress_;
    Settings settings_;
    PlaylistCallback onPlaylist_;
    Latch *stopSignal_;

    QStringList entries_;
    QByteArray entriesText_;
    QSet<QString> seen_;
    std::map<QString, QString> assets_;
    std::int64_t totalBytes_ = 0;
    int segments_ = 0;
    std::int64_t targetDuration_ = 1;
    std::optional<std::int64_t> lastSequence_;
    std::optional<QString> playlistPath_;
};
