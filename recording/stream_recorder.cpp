#include "recording/stream_recorder.h"

#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "platform/bilingual_text.h"
#include "platform/clock.h"
#include "platform/detached_task.h"
#include "platform/hls/hls_error.h"
#include "platform/latch.h"
#include "platform/net/http_cancelled_error.h"
#include "platform/net/http_client.h"
#include "platform/net/http_response.h"
#include "platform/net/proxy_http_server.h"
#include "platform/with_time_limit.h"
#include "recording/audio_frames.h"
#include "recording/cache_playlist.h"
#include "recording/hls_archive.h"
#include "recording/icy_audio_filter.h"
#include "recording/kit_mp3_encoding.h"
#include "recording/own_files.h"
#include "recording/recording_error.h"
#include "recording/recording_journal.h"
#include "recording/recording_library.h"
#include "recording/recording_recovery.h"
#include "recording/write_failure.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr auto kConnectTimeout = 15s;
constexpr auto kOpenTimeout = 15s;
constexpr auto kHeadTimeout = 20s;
// How often a direct recording takes what the stream has sent.
constexpr auto kReadPace = 250ms;
// Faster than any audio stream plays (320 kbit/s is 40 kB/s): a burst at the start or a stream
// thick with metadata, which the pace would hold back.
constexpr qint64 kFasterThanAudioBytesPerSecond = qint64{48} * 1024;

const QString kCompleted = QStringLiteral("completed");
const QString kInterrupted = QStringLiteral("interrupted");
const QString kSizeLimit = QStringLiteral("size_limit");

bool isHlsType(const QString &type) {
    return type == QLatin1String("application/vnd.apple.mpegurl") ||
           type == QLatin1String("application/x-mpegurl") ||
           type == QLatin1String("audio/mpegurl") || type == QLatin1String("audio/x-mpegurl");
}

std::optional<QString> directFormat(const QString &type) {
    if (type == QLatin1String("audio/mpeg") || type == QLatin1String("audio/mp3")) {
        return QStringLiteral("mp3");
    }
    if (type == QLatin1String("audio/aac") || type == QLatin1String("audio/aacp") ||
        type == QLatin1String("audio/x-aac")) {
        return QStringLiteral("aac");
    }
    return std::nullopt;
}

// The MIME type without parameters, in lower case; none without a Content-Type.
std::optional<QString> contentType(const HttpResponseHead &head) {
    const auto value = head.headers.value("Content-Type");
    if (!value) {
        return std::nullopt;
    }
    const QByteArray type = value->split(';').first().trimmed().toLower();
    return QString::fromLatin1(type);
}

// The text lastError shows: the app's own failures in the app language, the archive's in
// its own language pair, anything else as its message.
QString failureText(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HlsError &error) {
        return l10n::appText(error.chinese(), error.message());
    } catch (...) {
        return errorText(std::current_exception());
    }
}

bool isArchiveSizeLimit(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HlsError &error) {
        return error.kind() == HlsError::Kind::SizeLimit;
    } catch (...) {
        return false;
    }
}

std::filesystem::path fsPath(const QString &path) {
    return {QFile::encodeName(path).toStdString()};
}

// The system's reason for the last refused file operation (QFile's own text does not say
// "File too large" or "No space left on device").
std::error_code lastSystemError() {
    const int code = errno;
    return code != 0 ? std::error_code(code, std::generic_category())
                     : std::make_error_code(std::errc::io_error);
}

void renameFile(const QString &from, const QString &to) {
    std::filesystem::rename(fsPath(from), fsPath(to));
}

void writeFileFlushed(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString());
    }
    file.close();
}

// Cuts the audio file at `path` after its last whole frame; its size then, or none when it
// holds no whole frame (or is no plain file of ours).
std::optional<qint64> cutAtLastWholeFrame(const QString &path, const QString &format) {
    const int fd = ownfiles::openRegular(path, O_RDWR);
    if (fd < 0) {
        return std::nullopt;
    }
    const std::optional<qint64> size = cutAfterWholeAudioFrames(
        fd, format == QLatin1String("aac") ? AudioFrameFormat::Adts : AudioFrameFormat::Mpeg);
    ::close(fd);
    return size;
}

void writeSideFile(const QString &audioPath, const RecordingInfo &info) {
    const QString sidePart = audioPath + QStringLiteral(".json.part");
    writeFileFlushed(sidePart, info.toJsonText());
    renameFile(sidePart, audioPath + QStringLiteral(".json"));
}

QCoro::Task<std::int64_t> awaitCode(QFuture<std::int64_t> done) {
    co_return co_await done;
}

// Owns the encoder until the runner has taken the request.
QCoro::Task<> cancelAndDrop(std::unique_ptr<Mp3Encoding> encoding) {
    co_await encoding->cancel();
}

} // namespace

StreamRecorder::StreamRecorder(StreamRecorderSettings settings, QObject *parent)
    : QObject(parent), settings_(std::move(settings)) {
    if (!settings_.clock) {
        static Clock systemClock;
        settings_.clock = &systemClock;
    }
    durationTimer_.setObjectName(QStringLiteral("recordingDuration"));
    durationTimer_.setSingleShot(true);
    connect(&durationTimer_, &QTimer::timeout, this, [this] {
        runDetached(this, [](QPointer<StreamRecorder> self) -> QCoro::Task<> {
            if (self) {
                co_await self->stop(QStringLiteral("duration_limit"));
            }
        }(this));
    });
    connect(&sizePoll_, &QTimer::timeout, this, &StreamRecorder::pollSize);
}

StreamRecorder::StreamRecorder(QObject *parent)
    : StreamRecorder(StreamRecorderSettings{.createClient = defaultClientFactory()}, parent) {
}

StreamRecorder::~StreamRecorder() {
    // The app is ending without waiting for the writer (the controller closes the recorder
    // and is destroyed at once): finish a direct recording now, so it keeps its final name and
    // side file. Nothing is notified; the listener is going away.
    if (recording_ && output_.isOpen()) {
        if (!stopRequested_) {
            reason_ = QStringLiteral("app_closed");
        }
        stopRequested_ = true;
        finalizeDirect(false);
    }
    // Writers waiting on the connection resume later, find the recorder gone and end.
    if (archive_) {
        archive_->abort();
    }
    if (client_) {
        client_->close();
    }
    // A stop still waiting for the end hears of it now rather than never.
    if (finished_) {
        finished_->open();
    }
}

RecorderClientFactory StreamRecorder::defaultClientFactory() {
    return [](const std::optional<QUrl> &proxy) {
        HttpClientOptions options;
        options.connectTimeout = kConnectTimeout;
        if (proxy) {
            options.proxyRule = ProxyHttpServer::proxyRule(*proxy);
        }
        return std::make_unique<HttpClient>(options);
    };
}

void StreamRecorder::clearLastRecording() {
    lastRecording_.reset();
}

void StreamRecorder::setProxy(std::optional<QUrl> proxy) {
    proxy_ = std::move(proxy);
}

void StreamRecorder::changed() {
    emit stateChanged();
}

void StreamRecorder::closeClient() {
    if (archive_) {
        archive_->abort();
    }
    if (client_) {
        client_->close();
        client_.reset();
    }
}

QCoro::Task<> StreamRecorder::start(QString directory, QString stationId, QString stationName,
                                    QUrl uri) {
    if (recording_ || connecting_ || finalizing_) {
        throw StateError(QStringLiteral("已有录音任务"),
                         QStringLiteral("A recording is already in progress"));
    }
    const QString scheme = uri.scheme();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        uri.host().isEmpty() || !uri.userInfo().isEmpty()) {
        throw std::invalid_argument("Unsupported stream URL");
    }
    connecting_ = true;
    bytesWritten_ = 0;
    lastError_.reset();
    lastRecording_.reset();
    stopRequested_ = false;
    reason_ = kCompleted;
    changed();

    const QPointer<StreamRecorder> self(this);
    try {
        client_ = settings_.createClient(proxy_);
        co_await connectAndSetUp(std::move(directory), std::move(stationId), std::move(stationName),
                                 std::move(uri));
    } catch (...) {
        const auto failure = std::current_exception();
        if (self) {
            connecting_ = false;
            if (client_) {
                client_->close();
                client_.reset();
            }
            if (archive_) {
                archive_->deleteLater();
                archive_ = nullptr;
            }
            lastError_ = failureText(failure);
            changed();
        }
        throw;
    }
}

QCoro::Task<> StreamRecorder::connectAndSetUp(QString directory, QString stationId,
                                              QString stationName, QUrl uri) {
    const QPointer<StreamRecorder> self(this);
    HttpRequest request;
    request.url = uri;
    request.followRedirects = true;
    request.headers.set("Icy-MetaData", "0");
    // The transfer rests while anything waits unread, so between two reads of a direct
    // recording the stream's packets gather in the socket without waking the app.
    request.bufferLimit = 1;
    std::unique_ptr<HttpResponse> response = client_->send(request);
    co_await withTimeLimit(response->connected(), kOpenTimeout);
    const HttpResponseHead head = co_await withTimeLimit(response->head(), kHeadTimeout);
    if (!self) {
        throw HttpCancelledError();
    }
    if (head.status != 200) {
        const QString message = QStringLiteral("Recording HTTP %1").arg(head.status);
        throw RecordingError(RecordingError::Kind::Http, message, message);
    }
    const std::optional<QString> type = contentType(head);
    const bool hls =
        uri.path().toLower().endsWith(QLatin1String(".m3u8")) || (type && isHlsType(*type));

    const std::optional<QString> format =
        hls ? QStringLiteral("mp3") : (type ? directFormat(*type) : std::nullopt);
    if (!format) {
        const QString shown = type.value_or(QStringLiteral("null"));
        throw RecordingError(RecordingError::Kind::Unsupported,
                             QStringLiteral("不支持录音类型 ") + shown +
                                 QStringLiteral("；支持 MP3/AAC/HLS"),
                             QStringLiteral("Unsupported recording type ") + shown +
                                 QStringLiteral("; MP3/AAC/HLS are supported"));
    }
    // Only a stream that will be recorded creates the folder.
    if (!QDir().mkpath(directory)) {
        throw FileSystemFailure(QStringLiteral("无法创建录音文件夹"),
                                QStringLiteral("Cannot create the recordings folder"), directory,
                                std::make_error_code(std::errc::io_error));
    }
    const std::int64_t micros = settings_.clock->now().toMSecsSinceEpoch() * 1000;

    if (!hls) {
        std::optional<IcyAudioFilter> filter =
            icyAudioFilterForHeaderValues(head.headers.values("icy-metaint"));
        startedAt_ = QDateTime::fromMSecsSinceEpoch(micros / 1000);
        startedAtMicros_ = static_cast<int>(micros % 1000);
        const QString path = co_await recordingPath(directory, stationName, startedAt_, *format);
        if (!self) {
            throw HttpCancelledError();
        }
        path_ = path;
        partPath_ = path_ + QStringLiteral(".part");
        output_.setFileName(partPath_);
        // Unbuffered, so a refused write shows at the write that caused it.
        errno = 0;
        if (!output_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            throw FileSystemFailure(QStringLiteral("无法创建录音文件"),
                                    QStringLiteral("Cannot create the recording file"), partPath_,
                                    lastSystemError());
        }
        stationId_ = stationId;
        stationName_ = stationName;
        format_ = *format;
        recording_ = true;
        connecting_ = false;
        noteInJournal(directory, {});
        startDurationTimer();
        renewFinishedLatch();
        runDetached(this, writeDirect(std::move(response), filter, finished_));
        changed();
        co_return;
    }

    startedAt_ = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    startedAtMicros_ = static_cast<int>(micros % 1000);
    cacheFolder_ = directory + QLatin1Char('/') + QString::number(micros) + QLatin1Char('-') +
                   QString::number(QRandomGenerator::system()->generate(), 16) +
                   QStringLiteral(".hls");
    HlsArchive::Settings archiveSettings;
    archiveSettings.maxTotalBytes = settings_.maxBytes;
    archiveSettings.idleTimeout = settings_.idleTimeout;
    auto *archive = new HlsArchive(
        [factory = settings_.createClient, proxy = proxy_] { return factory(proxy); }, cacheFolder_,
        [this] { return stopRequested_; }, [this](std::int64_t) { changed(); }, archiveSettings,
        this);
    archive_ = archive;
    encoding_.reset();
    const QString path =
        co_await recordingPath(directory, stationName, startedAt_, QStringLiteral("mp3"));
    if (!self) {
        throw HttpCancelledError();
    }
    path_ = path;
    partPath_ = path_ + QStringLiteral(".part");
    archive->setOnPlaylist([this](QString playlist) { return startEncoder(std::move(playlist)); });
    stationId_ = stationId;
    stationName_ = stationName;
    format_ = QStringLiteral("mp3");
    recording_ = true;
    connecting_ = false;
    noteInJournal(directory, QFileInfo(cacheFolder_).fileName());
    startDurationTimer();
    renewFinishedLatch();
    runDetached(this, driveHls(uri, std::move(response), finished_));
    changed();
}

void StreamRecorder::renewFinishedLatch() {
    // Nobody waits for the last recording's latch any more: stops wait only while recording.
    if (finished_) {
        finished_->deleteLater();
    }
    finished_ = new Latch(this);
}

void StreamRecorder::startDurationTimer() {
    settings_.clock->start(durationTimer_, settings_.maxDuration);
}

QCoro::Task<std::optional<RecordingInfo>> StreamRecorder::stop(QString reason) {
    if (connecting_) {
        throw StateError(QStringLiteral("录音连接中，请稍候"),
                         QStringLiteral("Recorder is connecting. Please wait."));
    }
    if (recording_) {
        finalizing_ = true;
        stopRequested_ = true;
        reason_ = std::move(reason);

        if (archive_) {
            archive_->interrupt();
        }
        changed();
        closeClient();
        const QPointer<StreamRecorder> self(this);
        const QPointer<Latch> finished = finished_;
        if (finished) {
            co_await finished->wait();
        }
        if (!self) {
            co_return std::nullopt;
        }
    }
    // A copy: GCC moves from a member named in co_return.
    std::optional<RecordingInfo> result = lastRecording_;
    co_return result;
}

QCoro::Task<> StreamRecorder::close() {
    if (connecting_) {
        if (client_) {
            client_->close();
        }
        co_return;
    }
    co_await stop(QStringLiteral("app_closed"));
}

QCoro::Task<> StreamRecorder::recoverInterrupted(QString directory) {
    if (!settings_.startEncoder) {
        co_return;
    }
    // Named before the wait: GCC 12 releases the result of a conditional expression twice when
    // it stands in the co_await's own expression, which freed the running recording's path.
    QString runningPath;
    if (recording_) {
        runningPath = path_;
    }
    co_await recoverInterruptedRecordings(std::move(directory), settings_.startEncoder,
                                          std::move(runningPath));
}

void StreamRecorder::noteInJournal(const QString &directory, const QString &cacheFolder) {
    JournalEntry entry;
    entry.path = path_.mid(directory.size() + 1);
    entry.stationId = stationId_;
    entry.stationName = stationName_;
    entry.format = format_;
    entry.startedAt = startedAt_;
    entry.startedAtMicros = startedAtMicros_;
    entry.cacheFolder = cacheFolder;
    // Without the note the recording still runs; only a crash would leave it unfinished.
    journalRoot_ = RecordingJournal(directory).add(entry) ? directory : QString();
}

void StreamRecorder::clearFromJournal() {
    if (!journalRoot_.isEmpty()) {
        RecordingJournal(journalRoot_).remove(path_.mid(journalRoot_.size() + 1));
        journalRoot_.clear();
    }
}

void StreamRecorder::removeEmptyCache() {
    struct stat status {};
    if (::lstat(QFile::encodeName(cacheFolder_).constData(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        std::error_code ignored;
        std::filesystem::remove_all(fsPath(cacheFolder_), ignored);
    }
}

RecordingInfo StreamRecorder::info(QString format) const {
    RecordingInfo info;
    info.path = path_;
    info.stationId = stationId_;
    info.stationName = stationName_;
    info.format = std::move(format);
    info.reason = reason_;
    info.startedAt = startedAt_;
    info.startedAtMicros = startedAtMicros_;
    info.bytes = bytesWritten_;
    const auto startedUs = startedAt_.toMSecsSinceEpoch() * 1000 + startedAtMicros_;
    const std::int64_t nowUs = settings_.clock->now().toMSecsSinceEpoch() * 1000;
    info.seconds = std::max<std::int64_t>(0, (nowUs - startedUs) / 1000000);
    return info;
}

QCoro::Task<> StreamRecorder::writeDirect(std::unique_ptr<HttpResponse> response,
                                          std::optional<IcyAudioFilter> filter,
                                          QPointer<Latch> finished) {
    const QPointer<StreamRecorder> self(this);
    writeFailed_ = false;
    noSpace_ = false;
    std::exception_ptr failure;
    // One timer for the whole stream: a chunk only notes the time, and the timer, when it
    // fires early, waits out the rest of the limit from the last chunk.
    QElapsedTimer sinceData;
    sinceData.start();
    bool idled = false;
    QTimer idle;
    idle.setSingleShot(true);
    const auto limit = settings_.idleTimeout;
    QObject::connect(&idle, &QTimer::timeout, &idle, [&] {
        const auto left = limit - std::chrono::milliseconds(sinceData.elapsed());
        if (left > std::chrono::milliseconds::zero()) {
            idle.start(left);
            return;
        }
        idled = true;
        response->cancel();
    });
    idle.start(limit);
    try {
        for (;;) {
            std::optional<QByteArray> chunk = co_await response->readChunk();
            if (!self) {
                co_return;
            }
            const qint64 gapMs = std::max<qint64>(1, sinceData.restart());
            if (!chunk || stopRequested_) {
                break;
            }
            const qsizetype received = chunk->size();
            const QByteArray audio = filter ? filter->add(*chunk) : std::move(*chunk);
            if (bytesWritten_ + audio.size() > settings_.maxBytes) {
                reason_ = kSizeLimit;
                break;
            }
            errno = 0;
            if (!audio.isEmpty() && output_.write(audio) != audio.size()) {
                writeFailed_ = true;
                throwWriteFailure(QStringLiteral("无法写入录音文件"),
                                  QStringLiteral("Cannot write the recording file"), partPath_,
                                  lastSystemError());
            }
            bytesWritten_ += audio.size();
            changed();
            // The stream's bytes gather in between, so a stream of many small packets costs a
            // few reads, writes and view updates a second rather than one per packet. A stream
            // that sends faster than audio plays is read at once.
            if (received * 1000 < kFasterThanAudioBytesPerSecond * gapMs) {
                co_await QCoro::sleepFor(kReadPace);
                if (!self) {
                    co_return;
                }
            }
        }
    } catch (...) {
        failure = idled ? std::make_exception_ptr(TimeoutError(limit)) : std::current_exception();
    }
    idle.stop();
    if (!self) {
        co_return;
    }
    response.reset();
    if (failure && !stopRequested_) {
        lastError_ = failureText(failure);
        reason_ = kInterrupted;
        noSpace_ = isNoSpaceFailure(failure);
    }
    finalizeDirect(true);
    if (finished) {
        finished->open();
    }
}

void StreamRecorder::finalizeDirect(bool notify) {
    durationTimer_.stop();
    closeClient();
    bool finished = true;
    try {
        const bool flushed = output_.flush();
        const QString flushError = output_.errorString();
        output_.close();
        if (!flushed && !writeFailed_) {
            throw std::runtime_error(flushError.toStdString());
        }
        if (writeFailed_ && bytesWritten_ > 0) {
            // The refused write may have left a frame cut short. What came before it is kept
            // like an interrupted recording's; without a whole frame nothing is worth keeping.
            bytesWritten_ = cutAtLastWholeFrame(partPath_, format_).value_or(0);
        }
        if (bytesWritten_ > 0) {
            renameFile(partPath_, path_);
            lastRecording_ = info(format_);
            writeSideFile(path_, *lastRecording_);
        } else {
            QFile::remove(partPath_);
        }
    } catch (...) {
        finished = false;
        // On a full disk the side file often fails too; the full disk is the news.
        if (!noSpace_) {
            lastError_ = l10n::appText(QStringLiteral("录音文件保存失败："),
                                       QStringLiteral("Failed to save recording file: ")) +
                         failureText(std::current_exception());
        }
    }
    if (output_.isOpen()) {
        output_.close();
    }
    // A recording left unfinished on disk stays in the journal: the next start finishes it.
    if (!finished && (QFileInfo::exists(path_) || QFileInfo::exists(partPath_))) {
        journalRoot_.clear();
    } else {
        clearFromJournal();
    }
    recording_ = false;
    finalizing_ = false;
    if (notify) {
        changed();
    }
}

QCoro::Task<> StreamRecorder::driveHls(QUrl uri, std::unique_ptr<HttpResponse> response,
                                       QPointer<Latch> finished) {
    const QPointer<StreamRecorder> self(this);
    hlsActive_ = true;
    noSpace_ = false;
    std::exception_ptr failure;
    try {
        co_await archive_->run(std::move(uri), std::move(response));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure && !stopRequested_) {
        lastError_ = failureText(failure);
        reason_ = isArchiveSizeLimit(failure) ? kSizeLimit : kInterrupted;
        noSpace_ = isNoSpaceFailure(failure);
    }
    co_await finalizeHls();
    if (self && finished) {
        finished->open();
    }
}

QCoro::Task<> StreamRecorder::finalizeHls() {
    const QPointer<StreamRecorder> self(this);
    hlsActive_ = false;
    durationTimer_.stop();
    closeClient();
    if (encoding_) {
        try {
            const QFuture<std::int64_t> done = encoding_->done();
            std::optional<std::int64_t> code;
            try {
                code = co_await withTimeLimit(awaitCode(done), settings_.encoderWait);
            } catch (const TimeoutError &) {
            }
            if (!code) {
                if (!self) {
                    co_return;
                }
                co_await encoding_->cancel();
                code = co_await withTimeLimit(awaitCode(done), settings_.encoderCancelWait);
            }
            if (!self) {
                co_return;
            }
            const QFileInfo part(partPath_);
            if (part.exists() && part.size() > 0) {
                bytesWritten_ = part.size();
                if (noSpace_) {
                    // FFmpeg's last write may have been cut short.
                    bytesWritten_ = cutAtLastWholeFrame(partPath_, QStringLiteral("mp3"))
                                        .value_or(bytesWritten_);
                }
                renameFile(partPath_, path_);
                // On a full disk the MP3 is what is kept: a cache that nothing lists would
                // only go on taking the room.
                if (*code == 0 || noSpace_) {
                    std::filesystem::remove_all(fsPath(cacheFolder_));
                } else {
                    lastError_ =
                        l10n::appText(QStringLiteral("MP3 编码未正常结束（%1），已保留已录 MP3 和 "
                                                     "HLS 缓存")
                                          .arg(*code),
                                      QStringLiteral("MP3 encoding ended abnormally (%1); partial "
                                                     "MP3 and HLS cache were kept")
                                          .arg(*code));
                }
                lastRecording_ = info(QStringLiteral("mp3"));
                // Under a temporary name like every side file, so none is ever half-written.
                writeSideFile(path_, *lastRecording_);
            } else if (noSpace_) {
                // An empty part file is no recording; the next start encodes the cache.
                QFile::remove(partPath_);
            } else {
                lastError_ =
                    l10n::appText(QStringLiteral("未生成 MP3，已保留 HLS 缓存"),
                                  QStringLiteral("No MP3 was generated; HLS cache was kept"));
            }
        } catch (...) {
            const QString text = failureText(std::current_exception());
            if (!self) {
                co_return;
            }
            if (!noSpace_) {
                lastError_ = l10n::appText(QStringLiteral("录音保存失败："),
                                           QStringLiteral("Failed to save recording: ")) +
                             text +
                             l10n::appText(QStringLiteral("；HLS 缓存位于 "),
                                           QStringLiteral("; HLS cache is at ")) +
                             cacheFolder_;
            }
            if (encoding_) {
                runDetached(this, cancelAndDrop(std::move(encoding_)));
            }
        }
    }
    if (!self) {
        co_return;
    }
    sizePoll_.stop();
    encoding_.reset();
    // What a full disk kept from being finished (segments without their MP3, an MP3 without
    // its side file) is finished at the next start, once there is room again.
    const bool leftForNextStart = noSpace_ && archive_ && archive_->segments() > 0 &&
                                  !QFileInfo::exists(path_ + QStringLiteral(".json"));
    if (archive_) {
        // A cache folder without a segment holds nothing to play and nothing lists it.
        if (archive_->segments() == 0) {
            removeEmptyCache();
        }
        archive_->deleteLater();
        archive_ = nullptr;
    }
    if (leftForNextStart) {
        journalRoot_.clear();
    } else {
        clearFromJournal();
    }
    recording_ = false;
    finalizing_ = false;
    changed();
}

QCoro::Task<> StreamRecorder::startEncoder(QString playlist) {
    if (encoding_) {
        co_return;
    }
    if (archive_) {
        archive_->setOnPlaylist({});
    }
    if (!settings_.startEncoder) {
        throw StateError(QStringLiteral("MP3 encoder did not create a session"),
                         QStringLiteral("MP3 encoder did not create a session"));
    }
    // The cache folder may be shared: FFmpeg reads the playlist only as the archive writes it,
    // naming nothing but the folder's own files.
    const std::optional<QByteArray> text = ownfiles::readRegular(playlist, kMaxCachePlaylistBytes);
    if (!text || !checkedCachePlaylist(*text)) {
        throw HlsError(HlsError::Kind::Format, QStringLiteral("Invalid HLS playlist"));
    }
    const QPointer<StreamRecorder> self(this);
    std::unique_ptr<Mp3Encoding> encoding =
        co_await settings_.startEncoder(realtimeMp3Arguments(playlist, partPath_));
    if (!self) {
        if (encoding) {
            runDetached(nullptr, cancelAndDrop(std::move(encoding)));
        }
        throw HttpCancelledError();
    }
    encoding_ = std::move(encoding);
    sizePoll_.start(settings_.sizePollInterval);
    runDetached(this, watchEncoder(encoding_->done()));
}

QCoro::Task<> StreamRecorder::watchEncoder(QFuture<std::int64_t> done) {
    const QPointer<StreamRecorder> self(this);
    std::int64_t code = 0;
    try {
        code = co_await done;
    } catch (...) {
        // Without a code the finalization's bounded waits decide.
        co_return;
    }
    if (!self || !hlsActive_ || stopRequested_) {
        co_return;
    }
    if (code != 0 && hasNoRoomLeft(partPath_)) {
        // FFmpeg's own failure comes without its reason; a full disk is the likely one.
        noSpace_ = true;
        lastError_ = errorText(std::make_exception_ptr(
            FileSystemFailure(QStringLiteral("磁盘已满，录音已停止"),
                              QStringLiteral("The disk is full; the recording stopped"), partPath_,
                              std::make_error_code(std::errc::no_space_on_device))));
    } else if (code != 0) {
        lastError_ = l10n::appText(
            QStringLiteral("实时 MP3 编码失败（%1），保留 HLS 缓存").arg(code),
            QStringLiteral("Live MP3 encoding failed (%1); HLS cache was kept").arg(code));
    }
    reason_ = noSpace_ ? kInterrupted : code != 0 ? QStringLiteral("encoding_error") : kSizeLimit;
    stopRequested_ = true;
    if (archive_) {
        archive_->interrupt();
    }
    closeClient();
}

void StreamRecorder::pollSize() {
    const QFileInfo part(partPath_);
    if (part.exists()) {
        bytesWritten_ = part.size();
    }
    changed();
}
