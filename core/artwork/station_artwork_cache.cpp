/*
 * Maps station-logo URLs to files on disk and downloads the ones not stored yet. fileFor() checks
 * the URL, joins a load from the in-flight map or starts one with runLoad(), and waits on its
 * latch. load() looks on disk first, then fetches, checks byte size and picture size, and writes
 * the file. It turns its failures into an empty result, so runLoad() gets to open the latch for
 * the waiters. The cache may be destroyed while a download is waiting, which is why runLoad() and
 * load() test a QPointer after their awaits and the load record is shared by pointer.
 */
#include "core/artwork/station_artwork_cache.h"

#include "base/errors/error_text.h"
#include "build_settings.h"
#include "core/model/station.h"
#include "platform/app_directories.h"
#include "platform/latch.h"
#include "platform/net/http_client.h"
#include "platform/net/network_error.h"
#include "platform/with_time_limit.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace {

constexpr auto kConnectLimit = std::chrono::seconds(10);
constexpr auto kHeadLimit = std::chrono::seconds(15);
// Applies to one chunk at a time, so a steady download may take longer than 15 seconds in all.
constexpr auto kChunkLimit = std::chrono::seconds(15);
const QString kLogoPathPrefix = QStringLiteral("/station-logos/");

int portOrDefault(const QUrl &url) {
    if (url.port() != -1) {
        return url.port();
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return 443;
    }
    if (scheme == QLatin1String("http")) {
        return 80;
    }
    return -1;
}

// A temporary file older than this belongs to a write that died: every write is synchronous,
// so one of ours never outlives its call, and another instance's takes far less.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(10);

// Temporaries of a killed process: the fixed ".img.tmp" name and the older ".img.tmp.<time>".
void sweepStaleTemporaries(const QString &root) {
    // At 12:00 a temporary last changed at 11:49 is removed and one from 11:55 stays. A root that
    // does not exist yet yields no entries.
    const QDateTime staleBefore =
        QDateTime::currentDateTimeUtc().addSecs(-std::chrono::seconds(kStaleTemporaryAge).count());
    QDirIterator it(root, {QStringLiteral("*.img.tmp"), QStringLiteral("*.img.tmp.*")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.lastModified() < staleBefore) {
            QFile::remove(file.filePath());
        }
    }
}

// The first frame must decode and fit; a declared size past the limit is refused before the
// pixels are decoded, so a tiny file cannot make us allocate a huge picture.
bool fitsLimits(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    // A format that declares no size passes this test and is judged by the decoded frame below. A
    // 5000x100 picture is refused here; 4096x4096 is still allowed.
    if (declared.isValid() && (declared.width() > StationArtworkCache::kMaxEdge ||
                               declared.height() > StationArtworkCache::kMaxEdge)) {
        return false;
    }
    const QImage frame = reader.read();
    // Unreadable data throws, while a picture that is too large returns false; load() ends both
    // without a file, but just the first is logged.
    if (frame.isNull()) {
        throw std::runtime_error("Cannot decode the image: " + reader.errorString().toStdString());
    }
    return frame.width() <= StationArtworkCache::kMaxEdge &&
           frame.height() <= StationArtworkCache::kMaxEdge;
}

// Written under a temporary name and renamed, so a reader never sees half a logo.
void writeAtomically(const QString &path, const QByteArray &bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw std::runtime_error("Cannot create the folder of " + path.toStdString());
    }
    // One fixed name per logo: a write after a killed one reuses the leftover instead of adding
    // another file.
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    try {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error("Cannot create " + temporary.toStdString() + ": " +
                                     file.errorString().toStdString());
        }
        // flush() comes before fsync(), which can only sync what Qt's own buffer has already
        // handed to the descriptor. Both come before the rename, so the final name is not given to
        // data that failed to reach the file.
        if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
            throw std::runtime_error("Cannot write " + temporary.toStdString() + ": " +
                                     file.errorString().toStdString());
        }
        file.close();
        // rename(2) replaces an existing file in one step; QFile::rename would refuse.
        if (std::rename(QFile::encodeName(temporary).constData(),
                        QFile::encodeName(path).constData()) != 0) {
            throw std::runtime_error("Cannot move " + temporary.toStdString() + " to " +
                                     path.toStdString());
        }
    } catch (...) {
        // The leftover goes away with the failure, and the rethrow lets load() report the cause.
        file.close();
        QFile::remove(temporary);
        throw;
    }
    // rename(2) reports success and does nothing when both names are links to the same file; the
    // temporary name would then still be there.
    if (QFile::exists(temporary)) {
        QFile::remove(temporary);
    }
}

} // namespace

// One running load, shared by runLoad() and the fileFor() calls waiting for it. `file` is set
// before `done` opens and stays empty when the logo is unavailable.
struct StationArtworkCache::PendingLoad {
    Latch done;
    std::optional<QString> file;
};

StationArtworkCache::StationArtworkCache(QUrl logoBase, RootProvider root, FetchBytes fetchBytes,
                                         QObject *parent)
    : QObject(parent), logoBase_(std::move(logoBase)) {
    // Goes through the setters so that empty functions are replaced by the defaults and load() can
    // call both members without a check.
    setRootProvider(std::move(root));
    setFetchBytes(std::move(fetchBytes));
}

StationArtworkCache::~StationArtworkCache() = default;

QUrl StationArtworkCache::defaultLogoBase() {
    return QUrl(QString::fromUtf8(kStationLogoBase));
}

bool StationArtworkCache::validUrl(const QString &text) {
    static const QUrl base = defaultLogoBase();
    return validUrl(text, base);
}

bool StationArtworkCache::validUrl(const QString &text, const QUrl &logoBase) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !logoBase.isValid() || url.isRelative() || url.host().isEmpty()) {
        return false;
    }
    // Just the scheme, host and effective port of the base count. Its path plays no part, because
    // the logo folder is fixed by kLogoPathPrefix.
    if (url.scheme().toLower() != logoBase.scheme().toLower() ||
        url.host().toLower() != logoBase.host().toLower() ||
        portOrDefault(url) != portOrDefault(logoBase)) {
        return false;
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        return false;
    }
    // The encoded path: "%2e%2e" or an escaped slash must not pass as a logo path.
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(kLogoPathPrefix)) {
        return false;
    }
    // The rest after the prefix is judged by the model's rule for logo paths:
    // "/station-logos/a.png" hands over "a.png".
    return validStationLogoPath(path.mid(kLogoPathPrefix.size()));
}

bool StationArtworkCache::accepts(const QString &text) const {
    return validUrl(text, logoBase_);
}

// A digest starting "ab12" is stored as <root>/ab/ab12….img. The hash covers the URL text exactly
// as given, so two spellings of one address, such as with and without ":443", get separate files.
QString StationArtworkCache::pathFor(const QString &root, const QString &url) {
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
    return root + QLatin1Char('/') + digest.left(2) + QLatin1Char('/') + digest +
           QStringLiteral(".img");
}

int StationArtworkCache::inFlightCount() const {
    return static_cast<int>(inFlight_.size());
}

// A new provider counts from the next load() on; if it names a different folder, that load also
// sweeps the folder for stale temporaries.
void StationArtworkCache::setRootProvider(RootProvider root) {
    root_ = root ? std::move(root) : RootProvider(&StationArtworkCache::defaultRoot);
}

void StationArtworkCache::setFetchBytes(FetchBytes fetchBytes) {
    fetchBytes_ = fetchBytes ? std::move(fetchBytes) : FetchBytes(&defaultFetchBytes);
}

QString StationArtworkCache::defaultRoot() {
    return AppDirectories::system().applicationSupport + QStringLiteral("/station-artwork/v1");
}

QCoro::Task<std::optional<QString>> StationArtworkCache::fileFor(QString url) {
    if (!accepts(url)) {
        co_return std::nullopt;
    }
    std::shared_ptr<PendingLoad> pending = inFlight_.value(url);
    if (!pending) {
        pending = std::make_shared<PendingLoad>();
        // In the map before the load starts: a load that ends without waiting removes itself.
        inFlight_.insert(url, pending);
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle, and the result arrives through `pending`.
        runLoad(url, pending);
    }
    // Past this wait only the local `pending` is used, so the cache itself may be gone by then.
    co_await pending->done.wait();
    // A copy: QCoro 0.8 moves from an lvalue given to co_return, which would empty the shared
    // result for every later waiter.
    co_return std::optional<QString>(pending->file);
}

QCoro::Task<> StationArtworkCache::runLoad(QString url, std::shared_ptr<PendingLoad> pending) {
    QPointer<StationArtworkCache> self(this);
    // load() catches its own exceptions. One that escaped here would skip done.open() and leave
    // the waiters hanging.
    pending->file = co_await load(url);
    // Removed before the latch opens, so a waiter that asks again after a failure starts a fresh
    // load instead of joining the finished one. The comparison keeps this load from removing a
    // record that is not its own.
    if (self && inFlight_.value(url) == pending) {
        inFlight_.remove(url);
    }
    pending->done.open();
}

QCoro::Task<std::optional<QString>> StationArtworkCache::load(QString url) {
    QPointer<StationArtworkCache> self(this);
    try {
        const QString root = root_();
        if (root != sweptRoot_) {
            sweptRoot_ = root;
            sweepStaleTemporaries(root);
        }
        const QString path = pathFor(root, url);
        const QFileInfo cached(path);
        if (cached.exists()) {
            // A hit is judged by type and size alone and is not decoded again. An empty file or
            // one above 4 MiB is deleted and downloaded anew.
            if (cached.isFile() && cached.size() >= 1 && cached.size() <= kMaxBytes) {
                co_return path;
            }
            QFile::remove(path);
        }

        // A copy, because setFetchBytes() may replace the member, or the cache may be destroyed,
        // while the download started from it is still running.
        const FetchBytes fetch = fetchBytes_;
        const QByteArray bytes = co_await fetch(QUrl(url));
        if (!self) {
            co_return std::nullopt;
        }
        // Repeated here although the default download has its own limit, since an injected
        // FetchBytes need not have one.
        if (bytes.isEmpty() || bytes.size() > kMaxBytes) {
            co_return std::nullopt;
        }
        if (!fitsLimits(bytes)) {
            co_return std::nullopt;
        }
        writeAtomically(path, bytes);
        co_return path;
    } catch (...) {
        // Failed folders, writes, downloads and decodes all land here, and this line is their one
        // trace. The failure is not remembered, so the next fileFor() for the URL tries again.
        qDebug().noquote() << QStringLiteral("Station artwork unavailable: ") +
                                  errorText(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<QByteArray> StationArtworkCache::defaultFetchBytes(QUrl url) {
    // A client of its own, never given the user's proxy.
    HttpClient client(HttpClientOptions{.connectTimeout = kConnectLimit, .proxyRule = {}});
    std::unique_ptr<HttpResponse> response;
    try {
        HttpRequest request;
        request.url = url;
        // A redirect could lead away from the address that validUrl() accepted; unfollowed, its
        // 3xx status fails the test for 200 below.
        request.followRedirects = false;
        response = client.send(request);
        co_await withTimeLimit(response->connected(), kConnectLimit);
        const HttpResponseHead head = co_await withTimeLimit(response->head(), kHeadLimit);
        const std::optional<QByteArray> length = head.headers.value("Content-Length");
        bool lengthOk = false;
        // A missing or malformed Content-Length is no error; the running count in the loop then
        // enforces the limit alone.
        const qint64 declared = length ? length->trimmed().toLongLong(&lengthOk) : 0;
        if (head.status != 200 || (lengthOk && declared > kMaxBytes)) {
            throw HttpProtocolError("Invalid artwork response");
        }
        QByteArray bytes;
        while (true) {
            const std::optional<QByteArray> chunk =
                co_await withTimeLimit(response->readChunk(), kChunkLimit);
            if (!chunk) {
                break;
            }
            // Tested before appending, so the buffer never grows past the limit: with 4,194,300
            // bytes held, a chunk of 10 would make 4,194,310, above 4,194,304, and ends the
            // download.
            if (bytes.size() + chunk->size() > kMaxBytes) {
                throw HttpProtocolError("Artwork exceeds size limit");
            }
            bytes.append(*chunk);
        }
        response.reset();
        client.close();
        co_return bytes;
    } catch (...) {
        // Still null when send() itself threw; otherwise the transfer is stopped before the client
        // closes.
        if (response) {
            response->cancel();
        }
        response.reset();
        client.close();
        throw;
    }
}
