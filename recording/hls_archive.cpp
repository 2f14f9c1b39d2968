/*
 * Copies an HLS stream into a folder together with a playlist that names the local copies. run()
 * drives loadAll(), which loads playlists in a loop and passes each segment to archiveSegment();
 * that gets key, map and media through asset(), appends the segment's lines to the entries and
 * calls save(). Sets and maps kept between loads make a reload add only what is new. The object
 * may be destroyed while a coroutine waits, so a QPointer is tested after an await before members
 * are used again. The steps expect to run one after another.
 */
#include "recording/hls_archive.h"

#include "platform/hls/hls_error.h"
#include "platform/hls/hls_media_parser.h"
#include "platform/hls/hls_playlist.h"
#include "platform/latch.h"
#include "platform/net/http_cancelled_error.h"
#include "platform/net/http_client.h"
#include "platform/net/http_response.h"
#include "platform/with_time_limit.h"
#include "recording/write_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <utility>

namespace {

// Counts every step from a master playlist to its choice during one run; without it, a master
// playlist that names itself would be loaded forever.
constexpr int kMaxNesting = 8;
constexpr auto kOpenTimeout = std::chrono::seconds(15);
constexpr auto kHeadTimeout = std::chrono::seconds(20);
constexpr qint64 kAesKeyBytes = 16;

[[noreturn]] void fileSystemError(const QString &message) {
    throw HlsError(HlsError::Kind::FileSystem, message);
}

// A refused write of `path`: a full disk is told as such (in the app's words), anything else
// as the archive's own file-system failure. Reads errno first.
[[noreturn]] void writeError(const QString &path, const QString &reason) {
    // Callers set errno to 0 before the write, so an older code is not taken for the cause of this
    // failure.
    const int code = errno;
    if (code == ENOSPC || code == EDQUOT) {
        throwWriteFailure({}, {}, path, std::error_code(code, std::generic_category()));
    }
    fileSystemError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
}

// The archive was destroyed while a step waited; nothing of it may be touched any more.
void ensureAlive(const QPointer<HlsArchive> &self) {
    if (!self) {
        throw HttpCancelledError();
    }
}

// rename() replaces an existing target in one step, so a reader of the local playlist finds either
// the old text or the new one. Both names lie in the same folder, so no copy across file systems
// is needed.
void moveReplacing(const QString &from, const QString &to) {
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(),
                            QFile::encodeName(to).toStdString(), error);
    if (error) {
        fileSystemError(QStringLiteral("Cannot move %1: %2")
                            .arg(from, QString::fromStdString(error.message())));
    }
}

QString requiredUri(const HlsAttributes &attributes, const char *what) {
    const auto uri = attributes.constFind(QStringLiteral("URI"));
    if (uri == attributes.cend()) {
        throw HlsError(HlsError::Kind::Format,
                       QStringLiteral("HLS %1 without URI").arg(QLatin1String(what)));
    }
    return *uri;
}

} // namespace

HlsArchive::HlsArchive(const ClientFactory &clientFactory, QString directory,
                       std::function<bool()> isStopped,
                       std::function<void(std::int64_t)> onProgress, Settings settings,
                       QObject *parent)
    : QObject(parent), client_(clientFactory()), directory_(std::move(directory)),
      isStopped_(std::move(isStopped)), onProgress_(std::move(onProgress)), settings_(settings),
      stopSignal_(new Latch(this)) {
    // Calling an empty std::function throws, so defaults stand in and the later calls need no
    // test.
    if (!isStopped_) {
        isStopped_ = [] { return false; };
    }
    if (!onProgress_) {
        onProgress_ = [](std::int64_t) {};
    }
}

HlsArchive::HlsArchive(const ClientFactory &clientFactory, QString directory,
                       std::function<bool()> isStopped,
                       std::function<void(std::int64_t)> onProgress, QObject *parent)
    : HlsArchive(clientFactory, std::move(directory), std::move(isStopped), std::move(onProgress),
                 Settings{}, parent) {
}

HlsArchive::~HlsArchive() {
    if (client_) {
        client_->close();
    }
}

void HlsArchive::setOnPlaylist(PlaylistCallback callback) {
    onPlaylist_ = std::move(callback);
}

// Only opens the latch, which waitForReload() and loadAll() look at. A download under way goes on
// until its own stop test or abort().
void HlsArchive::interrupt() {
    stopSignal_->open();
}

void HlsArchive::abort() {
    client_->close();
}

std::chrono::seconds HlsArchive::pollDelay(std::int64_t targetDuration) {
    // Integer halving comes first: 1 gives 0 and is raised to 1, 7 gives 3, and 30 gives 15 and is
    // lowered to 10.
    return std::chrono::seconds(std::clamp<std::int64_t>(targetDuration / 2, 1, 10));
}

QCoro::Task<> HlsArchive::run(QUrl uri, std::unique_ptr<HttpResponse> response) {
    QPointer<HlsArchive> self(this);
    if (!QDir().mkpath(directory_)) {
        fileSystemError(QStringLiteral("Cannot create %1").arg(directory_));
    }
    // co_await is not allowed inside a catch handler, so the failure is stored and the final save
    // runs after the handler.
    std::exception_ptr failure;
    try {
        co_await loadAll(std::move(uri), std::move(response));
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the object there is nothing left to save; only locals may be used here.
    if (!self) {
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    if (!failure) {
        // With no earlier failure, a failure of this save becomes the run's own.
        co_await save(true);
        co_return;
    }
    try {
        co_await save(true);
    } catch (...) {
        // The failure that ended the run is the one to report.
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> HlsArchive::loadAll(QUrl uri, std::unique_ptr<HttpResponse> response) {
    QPointer<HlsArchive> self(this);
    QUrl current = std::move(uri);
    int nesting = 0;
    for (;;) {
        if (isStopped_()) {
            co_return;
        }
        const auto head = co_await response->head();
        ensureAlive(self);
        // Relative names count from where the playlist was really found: if "/a/list.m3u8" leads
        // to "/b/list.m3u8", then "1.ts" means "/b/1.ts". Later reloads also go straight to the
        // new place.
        if (head.redirectCount > 0) {
            current = hlsResolve(current, head.finalUrl.toString(QUrl::FullyEncoded));
        }
        const QByteArray body = co_await text(*response);
        ensureAlive(self);
        response.reset();
        const QStringList lines = hlsPlaylistLines(body);

        if (const auto choice = hlsVariantChoice(lines)) {
            if (++nesting > kMaxNesting) {
                throw HlsError(HlsError::Kind::Format, QStringLiteral("HLS nesting too deep"));
            }
            current = hlsResolve(current, *choice);
            response = co_await fetch(current, std::nullopt);
            ensureAlive(self);
            continue;
        }

        // The parser starts afresh with each load; `seen_` and `lastSequence_` are what link one
        // load to the next.
        HlsMediaParser parser(current);
        for (const QString &line : lines) {
            if (isStopped_()) {
                break;
            }
            const auto segment = parser.feed(line);
            // Only ever grows, so a reload with a smaller value cannot put the header below
            // segments already listed.
            targetDuration_ = std::max(targetDuration_, parser.targetDuration().value_or(1));
            if (segment) {
                co_await archiveSegment(*segment, current);
                ensureAlive(self);
            }
        }
        if (parser.hasEndList() || isStopped_()) {
            co_return;
        }
        co_await waitForReload();
        ensureAlive(self);
        // A fired stop signal ends the run even without the stop test, rather than reloading
        // at once over and over.
        if (isStopped_() || stopSignal_->isOpen()) {
            co_return;
        }
        response = co_await fetch(current, std::nullopt);
        ensureAlive(self);
    }
}

// Waits for the poll delay or the stop signal, whichever comes first, by joining both into one
// local latch. The test at the top is needed because a signal sent before the connection would be
// missed. After the wait no member is touched, so the caller does the check for a destroyed
// archive.
QCoro::Task<> HlsArchive::waitForReload() {
    if (stopSignal_->isOpen()) {
        co_return;
    }
    Latch wake;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &wake, &Latch::open);
    connect(stopSignal_, &Latch::opened, &wake, &Latch::open);
    timer.start(pollDelay(targetDuration_));
    co_await wake.wait();
}

QCoro::Task<> HlsArchive::archiveSegment(const HlsSegmentLine &segment, QUrl current) {
    QPointer<HlsArchive> self(this);
    // Successive loads of a live playlist overlap, so most segments may have been archived
    // already.
    if (seen_.contains(segment.identity)) {
        co_return;
    }
    QStringList lines;
    // After 41, 42 follows on, while 45 or a lower number is a gap. The first segment has no
    // predecessor and so no gap. The test for the maximum comes first, since adding 1 to it would
    // overflow.
    const bool gap = lastSequence_ && (*lastSequence_ == std::numeric_limits<std::int64_t>::max() ||
                                       segment.sequence != *lastSequence_ + 1);
    if (segment.discontinuity || gap) {
        lines << QStringLiteral("#EXT-X-DISCONTINUITY");
    }

    if (segment.key) {
        const QString written = requiredUri(*segment.key, "key");
        const QUrl keyUri = hlsResolve(current, written);
        // The sequence number is part of the identity, so the key is fetched anew for each
        // segment, even under an unchanged URI: 41 and 42 give two key files. A key replaced
        // behind the same address is thus picked up.
        const QString name = co_await asset(
            keyUri, QStringLiteral("key"),
            QStringLiteral("key-%1|%2").arg(QString::number(segment.sequence), written),
            std::nullopt);
        ensureAlive(self);
        // An AES-128 key is exactly 16 bytes; an error page sent with status 200 usually fails
        // here.
        if (QFileInfo(directory_ + QLatin1Char('/') + name).size() != kAesKeyBytes) {
            throw HlsError(HlsError::Kind::Format, QStringLiteral("Invalid AES-128 HLS key"));
        }
        // The IV is always written out. Without one, a reader would derive it from the local
        // sequence number, which starts at 0, whereas the segment may have been number 41 in the
        // stream.
        const auto iv = segment.key->constFind(QStringLiteral("IV"));
        lines << QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"%1\",IV=%2")
                     .arg(name, iv != segment.key->cend() ? hlsCheckedIv(*iv)
                                                          : hlsSequenceIv(segment.sequence));
    } else {
        // A key tag holds for the segments after it until the next one, so a clear segment must
        // cancel it explicitly.
        lines << QStringLiteral("#EXT-X-KEY:METHOD=NONE");
    }

    if (segment.map) {
        if (segment.key && !segment.key->contains(QStringLiteral("IV"))) {
            throw HlsError(HlsError::Kind::Unsupported,
                           QStringLiteral("Encrypted HLS map needs explicit IV"));
        }
        const QUrl mapUri = hlsResolve(current, requiredUri(*segment.map, "map"));
        std::optional<QString> range;
        const auto byteRange = segment.map->constFind(QStringLiteral("BYTERANGE"));
        if (byteRange != segment.map->cend()) {
            range = hlsRange(*byteRange, 0).header;
        }
        // Without an identity, asset() goes by address and range, so an initialization section
        // shared by many segments is downloaded once, while two ranges of one file become two
        // local files.
        const QString name = co_await asset(mapUri, QStringLiteral("mp4"), std::nullopt, range);
        ensureAlive(self);
        lines << QStringLiteral("#EXT-X-MAP:URI=\"%1\"").arg(name);
    }

    const QString name =
        co_await asset(segment.uri, segment.map ? QStringLiteral("m4s") : QStringLiteral("ts"),
                       segment.identity, segment.range);
    ensureAlive(self);
    // The target duration must cover the segments listed, whatever the stream's own tag said.
    targetDuration_ = std::max(targetDuration_, hlsDurationCeiling(segment.duration));
    // Checked as a number above, so only surrounding white space is dropped here.
    lines << QStringLiteral("#EXTINF:%1,").arg(segment.duration.trimmed()) << name;

    // Reached only when every file of the segment is in place, so the playlist names no file whose
    // download failed, and a failed segment is not marked as seen.
    entries_ << lines;
    entriesText_ += lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    seen_.insert(segment.identity);
    lastSequence_ = segment.sequence;
    ++segments_;
    co_await save(false);
}

QCoro::Task<> HlsArchive::save(bool finalizing) {
    // With no segment there is no playlist: nothing is written and the callback is not called.
    if (segments_ == 0) {
        co_return;
    }
    const QString path = directory_ + QStringLiteral("/recording.m3u8");
    playlistPath_ = path;
    // The whole text is built again on each save, because the target duration in the header may
    // have grown. The entries start at local number 0 whatever the stream's numbering.
    QByteArray text =
        "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:" + QByteArray::number(targetDuration_) +
        "\n#EXT-X-MEDIA-SEQUENCE:0\n" + entriesText_;
    if (finalizing) {
        text += "#EXT-X-ENDLIST\n";
    }
    const QString partPath = path + QStringLiteral(".part");
    QFile file(partPath);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        // Closing and removing the file may change errno and the error text, so both are kept, and
        // errno is put back for writeError().
        const int code = errno;
        const QString reason = file.errorString();
        file.close();
        QFile::remove(partPath);
        errno = code;
        writeError(partPath, reason);
    }
    file.close();
    moveReplacing(partPath, path);
    // Copied, so the callback may clear itself while it runs.
    const PlaylistCallback callback = onPlaylist_;
    if (callback) {
        // The next segment waits until the callback is done. No member is used after it, so the
        // archive may be gone by then.
        co_await callback(path);
    }
}

// Returns the local name for a resource, downloading it only on first use. The data goes to a
// ".part" file that gets its final name once complete.
QCoro::Task<QString> HlsArchive::asset(QUrl uri, QString extension, std::optional<QString> identity,
                                       std::optional<QString> range) {
    QPointer<HlsArchive> self(this);
    const QString key = identity.value_or(QStringLiteral("%1|%2").arg(
        uri.toString(QUrl::FullyEncoded), range.value_or(QStringLiteral("null"))));
    if (const auto known = assets_.find(key); known != assets_.end()) {
        // A copy: the task's return would move out of the map's entry.
        QString name = known->second;
        co_return name;
    }
    // The number is the count of finished assets, so a first key and segment become "asset-0.key"
    // and "asset-1.ts". Two downloads at once would take the same number; calls must not overlap.
    const QString name = QStringLiteral("asset-%1.%2").arg(assets_.size()).arg(extension);
    auto response = co_await fetch(uri, range);
    ensureAlive(self);
    const QString finalPath = directory_ + QLatin1Char('/') + name;
    const QString partPath = finalPath + QStringLiteral(".part");
    const auto idleTimeout = settings_.idleTimeout;
    QFile file(partPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fileSystemError(QStringLiteral("Cannot write %1: %2").arg(partPath, file.errorString()));
    }
    // Every failure in the loop, also that of a destroyed archive, passes through here so that the
    // file is closed and the part removed. That clean-up uses locals only.
    std::exception_ptr failure;
    try {
        for (;;) {
            const auto chunk = co_await withTimeLimit(response->readChunk(), idleTimeout);
            ensureAlive(self);
            if (!chunk) {
                break;
            }
            // A stop in mid-download is raised as a failure, so that the cut file is removed and
            // its segment never listed.
            if (isStopped_()) {
                throw HlsError(HlsError::Kind::Http, QStringLiteral("HLS recording stopped"));
            }
            // Tested before the write, over all files together. With a limit of 100 and 90 bytes
            // held, a chunk of 10 still fits and one of 11 fails.
            if (totalBytes_ + chunk->size() > settings_.maxTotalBytes) {
                throw HlsError(HlsError::Kind::SizeLimit,
                               QStringLiteral("HLS recording size limit"));
            }
            errno = 0;
            if (file.write(*chunk) != chunk->size()) {
                writeError(partPath, file.errorString());
            }
            totalBytes_ += chunk->size();
            onProgress_(totalBytes_);
        }
        // QFile buffers its writes, so a full disk may show only at this flush.
        errno = 0;
        if (!file.flush()) {
            writeError(partPath, file.errorString());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    file.close();
    if (failure) {
        QFile::remove(partPath);
        std::rethrow_exception(failure);
    }
    moveReplacing(partPath, finalPath);
    // Entered only after the move, so a name found in the map stands for a whole file.
    assets_.emplace(key, name);
    co_return name;
}

// Returns the response once its status is known, with the body still to be read. Connecting and
// the head have separate limits, so this can take up to 35 seconds. No member is used after the
// first await, which is why there is no guard here.
QCoro::Task<std::unique_ptr<HttpResponse>> HlsArchive::fetch(QUrl uri,
                                                             std::optional<QString> range) {
    HttpRequest request;
    request.url = std::move(uri);
    request.followRedirects = true;
    if (range) {
        request.headers.set("Range", range->toLatin1());
    }
    auto response = client_->send(request);
    co_await withTimeLimit(response->connected(), kOpenTimeout);
    const auto head = co_await withTimeLimit(response->head(), kHeadTimeout);
    // A server that ignores the range answers 200 with the whole file, which must not be stored as
    // the piece asked for.
    const int expected = range ? 206 : 200;
    if (head.status != expected) {
        throw HlsError(HlsError::Kind::Http, QStringLiteral("HLS HTTP %1").arg(head.status));
    }
    co_return response;
}

QCoro::Task<QByteArray> HlsArchive::text(HttpResponse &response) {
    // Copied before the first await, since the loop does not check whether the archive still
    // exists. The response is held by reference and must outlive this task.
    const auto idleTimeout = settings_.idleTimeout;
    QByteArray body;
    for (;;) {
        const auto chunk = co_await withTimeLimit(response.readChunk(), idleTimeout);
        if (!chunk) {
            break;
        }
        // Tested before appending, so the body never grows past the limit.
        if (body.size() + chunk->size() > kHlsMaxPlaylistBytes) {
            throw HlsError(HlsError::Kind::Format, QStringLiteral("HLS playlist too large"));
        }
        body += *chunk;
    }
    co_return body;
}
