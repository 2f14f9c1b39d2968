#include "recording/recording_recovery.h"

#include "recording/audio_frames.h"
#include "recording/cache_playlist.h"
#include "recording/kit_mp3_encoding.h"
#include "recording/own_files.h"
#include "recording/recording_journal.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace {

const QString kInterrupted = QStringLiteral("interrupted");
const QString kPlaylist = QStringLiteral("recording.m3u8");
// Seconds of the start of a part file that must decode for it to count as audio.
constexpr int kCheckedSeconds = 10;

QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}

// The file's status without following a link; none when there is nothing.
std::optional<struct stat> status(const QString &path) {
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

bool isRegular(const QString &path) {
    const auto info = status(path);
    return info && S_ISREG(info->st_mode);
}

bool isFolder(const QString &path) {
    const auto info = status(path);
    return info && S_ISDIR(info->st_mode);
}

qint64 sizeOf(const QString &path) {
    const auto info = status(path);
    return info ? qint64{info->st_size} : 0;
}

QDateTime modifiedAt(const QString &path) {
    const auto info = status(path);
    return info ? QDateTime::fromMSecsSinceEpoch(qint64{info->st_mtim.tv_sec} * 1000 +
                                                 info->st_mtim.tv_nsec / 1000000)
                : QDateTime::currentDateTime();
}

void removeRegular(const QString &path) {
    if (isRegular(path)) {
        QFile::remove(path);
    }
}

// Only a real folder below the root is removed; a link in its place is left as it is.
void removeFolder(const QString &path) {
    if (isFolder(path)) {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(native(path).toStdString()), error);
    }
}

bool isTaken(const QString &path) {
    return status(path).has_value();
}

// The audio path itself, or the next numbered one when something took it meanwhile. The
// recording's own part file does not take it.
QString freeAudioPath(const QString &audio) {
    if (!isTaken(audio)) {
        return audio;
    }
    const qsizetype dot = audio.lastIndexOf(QLatin1Char('.'));
    const QString base = audio.left(dot);
    const QString extension = audio.mid(dot);
    QString candidate;
    for (int n = 2;; ++n) {
        candidate = base + QLatin1Char('-') + QString::number(n) + extension;
        if (!isTaken(candidate) && !isTaken(candidate + QStringLiteral(".part"))) {
            return candidate;
        }
    }
}

// Throws when the side file cannot be written (a full disk); its temporary never stays behind,
// since no later start would know to remove it.
void writeSideFile(const RecordingInfo &info) {
    const QString side = info.path + QStringLiteral(".json");
    const QString part = side + QStringLiteral(".part");
    removeRegular(part);
    QFile file(part);
    const QByteArray text = info.toJsonText();
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                         file.write(text) == text.size() && file.flush();
    // Closing keeps the error of a failed write, and reports its own.
    file.close();
    std::error_code renamed;
    if (written && file.error() == QFileDevice::NoError) {
        std::filesystem::rename(native(part).toStdString(), native(side).toStdString(), renamed);
        if (!renamed) {
            return;
        }
    }
    const std::string reason = renamed ? renamed.message() : file.errorString().toStdString();
    removeRegular(part);
    throw std::runtime_error(reason);
}

RecordingInfo interruptedInfo(const JournalEntry &entry, const QString &audio,
                              const QDateTime &endedAt) {
    RecordingInfo info;
    info.path = audio;
    info.stationId = entry.stationId;
    info.stationName = entry.stationName;
    info.format = entry.format;
    info.reason = kInterrupted;
    info.startedAt = entry.startedAt;
    info.startedAtMicros = entry.startedAtMicros;
    info.bytes = sizeOf(audio);
    info.seconds = std::max<qint64>(0, entry.startedAt.secsTo(endedAt));
    return info;
}

// Moves the part file to a free audio path; returns that path.
QString moveToAudioPath(const QString &audio, const QString &part) {
    QString target = freeAudioPath(audio);
    std::filesystem::rename(native(part).toStdString(), native(target).toStdString());
    return target;
}

RecordingInfo withSideFile(const JournalEntry &entry, const QString &audio,
                           const QDateTime &endedAt) {
    RecordingInfo info = interruptedInfo(entry, audio, endedAt);
    writeSideFile(info);
    return info;
}

// The run's return code; none when FFmpeg could not be started at all.
QCoro::Task<std::optional<std::int64_t>> runToEnd(const Mp3EncoderStarter &runFfmpeg,
                                                  QStringList arguments) {
    std::unique_ptr<Mp3Encoding> run;
    try {
        run = co_await runFfmpeg(std::move(arguments));
    } catch (...) {
        co_return std::nullopt;
    }
    if (!run) {
        co_return std::nullopt;
    }
    std::int64_t code = -1;
    try {
        code = co_await run->done();
    } catch (...) {
    }
    co_return code;
}

// Whether the start of `part` decodes as `format`: FFmpeg must decode it into some samples.
// None when FFmpeg could not be run.
QCoro::Task<std::optional<bool>> decodes(const Mp3EncoderStarter &runFfmpeg, QString part,
                                         QString format) {
    QTemporaryFile samples(QDir::tempPath() + QStringLiteral("/quillon-check-XXXXXX.raw"));
    if (!samples.open()) {
        co_return std::nullopt;
    }
    samples.close();
    QStringList arguments{QStringLiteral("-hide_banner"),
                          QStringLiteral("-loglevel"),
                          QStringLiteral("error"),
                          QStringLiteral("-protocol_whitelist"),
                          QStringLiteral("file"),
                          QStringLiteral("-f"),
                          format,
                          QStringLiteral("-i"),
                          part,
                          QStringLiteral("-map"),
                          QStringLiteral("0:a:0"),
                          QStringLiteral("-t"),
                          QString::number(kCheckedSeconds),
                          QStringLiteral("-ac"),
                          QStringLiteral("1"),
                          QStringLiteral("-ar"),
                          QStringLiteral("8000"),
                          QStringLiteral("-f"),
                          QStringLiteral("s16le"),
                          QStringLiteral("-y"),
                          samples.fileName()};
    const std::optional<std::int64_t> code = co_await runToEnd(runFfmpeg, std::move(arguments));
    if (!code) {
        co_return std::nullopt;
    }
    co_return *code == 0 && QFileInfo(samples.fileName()).size() > 0;
}

enum class Outcome { Done, Retry };

AudioFrameFormat frameFormat(const QString &format) {
    return format == QLatin1String("aac") ? AudioFrameFormat::Adts : AudioFrameFormat::Mpeg;
}

// Cuts the audio at `path` after its last whole frame, through a descriptor of the file that was
// checked. False when `path` is no regular file of its own (a link, a FIFO, a second name of a
// file elsewhere): it is then not the recorder's and stays untouched. A file without whole
// frames stays as it is.
bool cutAtLastWholeFrame(const QString &path, const QString &format) {
    const int fd = ownfiles::openRegular(path, O_RDWR);
    if (fd < 0) {
        return false;
    }
    (void)cutAfterWholeAudioFrames(fd, frameFormat(format));
    ::close(fd);
    return true;
}

// Cut off between the rename and the side file: only the side file is missing.
void addSideFile(const JournalEntry &entry, const QString &audio, QList<RecordingInfo> &recovered) {
    if (isTaken(audio + QStringLiteral(".json"))) {
        return;
    }
    const QDateTime endedAt = modifiedAt(audio);
    if (!cutAtLastWholeFrame(audio, entry.format)) {
        return;
    }
    const RecordingInfo info = interruptedInfo(entry, audio, endedAt);
    writeSideFile(info);
    recovered.append(info);
}

QCoro::Task<Outcome> recoverDirect(const JournalEntry &entry, QString audio,
                                   const Mp3EncoderStarter &runFfmpeg,
                                   QList<RecordingInfo> &recovered) {
    const QString part = audio + QStringLiteral(".part");
    if (!isTaken(part)) {
        if (isRegular(audio)) {
            addSideFile(entry, audio, recovered);
        }
        co_return Outcome::Done;
    }
    if (!ownfiles::isSoleRegular(part)) {
        co_return Outcome::Done;
    }
    if (sizeOf(part) == 0) {
        removeRegular(part);
        co_return Outcome::Done;
    }
    const std::optional<bool> audible = co_await decodes(runFfmpeg, part, entry.format);
    if (!audible) {
        co_return Outcome::Retry;
    }
    if (!*audible) {
        removeRegular(part);
        co_return Outcome::Done;
    }
    const QDateTime endedAt = modifiedAt(part);
    if (cutAtLastWholeFrame(part, entry.format)) {
        recovered.append(withSideFile(entry, moveToAudioPath(audio, part), endedAt));
    }
    co_return Outcome::Done;
}

// Whether every file the playlist names is a regular file directly in the cache folder.
bool namesOnlyOwnFiles(const QString &cache, const CachePlaylist &playlist) {
    return std::all_of(playlist.files.cbegin(), playlist.files.cend(), [&](const QString &file) {
        return isRegular(cache + QLatin1Char('/') + file);
    });
}

QCoro::Task<Outcome> recoverHls(const JournalEntry &entry, QString root, QString audio,
                                const Mp3EncoderStarter &runFfmpeg,
                                QList<RecordingInfo> &recovered) {
    const QString part = audio + QStringLiteral(".part");
    const QString cache = root + QLatin1Char('/') + entry.cacheFolder;
    const QString playlist = cache + QLatin1Char('/') + kPlaylist;
    if (isRegular(audio)) {
        // Cut off after the MP3 got its name.
        addSideFile(entry, audio, recovered);
        co_return Outcome::Done;
    }
    if (isTaken(part) && !ownfiles::isSoleRegular(part)) {
        co_return Outcome::Done;
    }
    if (!isFolder(cache) || !isRegular(playlist)) {
        // The archive never saved a segment: there is nothing to encode.
        removeRegular(part);
        removeFolder(cache);
        co_return Outcome::Done;
    }
    const QDateTime endedAt = modifiedAt(playlist);
    const std::optional<QByteArray> text = ownfiles::readRegular(playlist, kMaxCachePlaylistBytes);
    const std::optional<CachePlaylist> checked = text ? checkedCachePlaylist(*text) : std::nullopt;
    if (!checked || !namesOnlyOwnFiles(cache, *checked)) {
        // Not what the archive writes: FFmpeg would read whatever it names.
        qDebug().noquote() << QStringLiteral("HLS cache left as it is, its playlist is not the "
                                             "archive's: ") +
                                  cache;
        co_return Outcome::Done;
    }
    if (checked->segments == 0) {
        removeRegular(part);
        removeFolder(cache);
        co_return Outcome::Done;
    }
    // Ended, so that FFmpeg reads it to its end rather than waiting for more segments.
    if (!ownfiles::replace(playlist, checked->text)) {
        co_return Outcome::Retry;
    }
    // The killed encoder's part file stays until the new run replaces it: without a run it
    // is all there is. A new one is made here, so that FFmpeg finds a plain file of ours.
    if (!isTaken(part)) {
        const int fd = ::open(native(part).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            co_return Outcome::Retry;
        }
        ::close(fd);
    }
    const std::optional<std::int64_t> code =
        co_await runToEnd(runFfmpeg, realtimeMp3Arguments(playlist, part));
    if (!code) {
        co_return Outcome::Retry;
    }
    if (!ownfiles::isSoleRegular(part)) {
        co_return Outcome::Done;
    }
    if (sizeOf(part) > 0 && cutAtLastWholeFrame(part, entry.format)) {
        const QString target = moveToAudioPath(audio, part);
        // Before the side file, which a full disk may refuse: the next start sees only the MP3.
        if (*code == 0) {
            removeFolder(cache);
        }
        recovered.append(withSideFile(entry, target, endedAt));
    } else {
        removeRegular(part);
        removeFolder(cache);
    }
    co_return Outcome::Done;
}

} // namespace

QCoro::Task<QList<RecordingInfo>>
recoverInterruptedRecordings(QString root, Mp3EncoderStarter runFfmpeg, QString runningPath) {
    RecordingJournal journal(root);
    // Read once, before any wait: a recording that begins meanwhile is not one to recover.
    const QList<JournalEntry> entries = journal.entries();
    QList<RecordingInfo> recovered;
    for (const JournalEntry &entry : entries) {
        const QString audio = root + QLatin1Char('/') + entry.path;
        if (audio == runningPath) {
            continue;
        }
        Outcome outcome = Outcome::Done;
        try {
            // A day folder that is a link or no folder is not ours to touch.
            if (isFolder(QFileInfo(audio).path()) && entry.cacheFolder.isEmpty()) {
                outcome = co_await recoverDirect(entry, audio, runFfmpeg, recovered);
            } else if (isFolder(QFileInfo(audio).path())) {
                outcome = co_await recoverHls(entry, root, audio, runFfmpeg, recovered);
            } else if (!entry.cacheFolder.isEmpty()) {
                removeFolder(root + QLatin1Char('/') + entry.cacheFolder);
            }
        } catch (const std::exception &error) {
            // A full disk, say: the next start tries again.
            qDebug().noquote() << QStringLiteral("Interrupted recording not recovered yet: ") +
                                      QString::fromUtf8(error.what());
            outcome = Outcome::Retry;
        }
        if (outcome == Outcome::Done) {
            journal.remove(entry.path);
        }
    }
    co_return recovered;
}
