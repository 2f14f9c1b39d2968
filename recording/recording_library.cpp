/*
 * Chooses the file path for a new recording, and lists, opens and deletes the saved ones. list()
 * builds each SavedRecording from the audio file and the JSON file beside it, keeping the path
 * both as text and as the file system's bytes. open() and deleteRecording() take such a value back
 * but do not rely on it: they resolve the path again and require it to lie below the resolved root
 * with an audio extension. Only open() waits for anything, the host's reply; the other coroutines
 * do their file work without suspending.
 */
#include "recording/recording_library.h"

#include "base/errors/app_errors.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "platform/bilingual_text.h"
#include "recording/recordings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

namespace {

constexpr int kMaxNameCodePoints = 80;
// File names are limited to 255 bytes. The longest name made from a station name is the side
// file's temporary one: name + "_HH-MM-SS" + "-n" + ".ext" + ".json.part".
constexpr qsizetype kMaxNameBytes = 255 - 9 - 6 - 4 - 10;
constexpr qint64 kMaxSideFileBytes = qint64{64} * 1024;
constexpr std::size_t kMaxSideFileDepth = 16;

const QString kFallbackName = QStringLiteral("电台");

// Goes through QFile's encoding in both directions, so that Qt and std::filesystem mean the same
// file by the same name.
std::filesystem::path fsPath(const QString &path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString qPath(const std::filesystem::path &path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

[[noreturn]] void throwFolderNotCreated(const QString &path, std::error_code code) {
    throw FileSystemFailure(QStringLiteral("无法创建录音文件夹"),
                            QStringLiteral("Cannot create the recordings folder"), path, code);
}

[[noreturn]] void throwNotDeleted(const QByteArray &path, std::error_code code) {
    throw FileSystemFailure(QStringLiteral("无法删除录音"),
                            QStringLiteral("Cannot delete the recording"), QFile::decodeName(path),
                            code);
}

bool isUnsafeChar(char32_t c) {
    switch (c) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        // The control characters, NUL and line breaks among them.
        return c <= 0x1f;
    }
}

QString fromCodePoints(const QList<uint> &codePoints) {
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()),
                             codePoints.size());
}

QString safeName(const QString &stationName) {
    // Handled as code points, so that neither the replacement nor the cuts below can split a
    // surrogate pair.
    QList<uint> codePoints = stationName.toUcs4();
    for (uint &c : codePoints) {
        if (isUnsafeChar(c)) {
            c = U'_';
        }
    }
    // Trimmed after the replacement, so a leading tab is kept as "_" while leading spaces go. A
    // name of slashes becomes underscores and does not reach the fallback.
    QString name = fromCodePoints(codePoints).trimmed();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        name = kFallbackName;
    }
    codePoints = name.toUcs4();
    codePoints.resize(std::min<qsizetype>(codePoints.size(), kMaxNameCodePoints));
    // A name of wide characters is cut further, so every file named after it can be created.
    while (fromCodePoints(codePoints).toUtf8().size() > kMaxNameBytes) {
        // kMaxNameBytes is 226. Eighty characters of three bytes take 240, so five go and 75
        // remain, at 225 bytes.
        codePoints.removeLast();
    }
    return fromCodePoints(codePoints);
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A dangling link still takes the name: writing through it would create a file elsewhere.
bool isTaken(const QString &path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool hasAudioExtension(const QString &path, Qt::CaseSensitivity sensitivity) {
    return path.endsWith(QStringLiteral(".mp3"), sensitivity) ||
           path.endsWith(QStringLiteral(".aac"), sensitivity);
}

// Only a regular file is read, opened without waiting and without following a link: a FIFO
// named like a side file would otherwise hold the listing until someone writes to it.
std::optional<QByteArray> readRegularFile(const QByteArray &path, qint64 maxBytes) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    struct stat info {};
    // Checked on the open descriptor, so the answer is about the file that will be read and not
    // about whatever the path names by now.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            // The file may have grown since fstat, so the limit is enforced again on the bytes
            // read; the extra byte shows that there was more.
            const QByteArray text = file.read(maxBytes + 1);
            if (text.size() <= maxBytes) {
                bytes = text;
            }
        }
    }
    ::close(fd);
    return bytes;
}

nlohmann::ordered_json readSideData(const QByteArray &audioPath) {
    const std::optional<QByteArray> text =
        readRegularFile(audioPath + QByteArrayLiteral(".json"), kMaxSideFileBytes);
    if (!text) {
        return nlohmann::ordered_json::object();
    }
    try {
        const auto bounded = [](int depth, nlohmann::ordered_json::parse_event_t,
                                nlohmann::ordered_json &) {
            if (static_cast<std::size_t>(depth) > kMaxSideFileDepth) {
                // Throwing ends the parse at once. Returning false would only discard the value
                // and let the parser read on through the nesting.
                throw std::length_error("side file nested too deeply");
            }
            return true;
        };
        nlohmann::ordered_json data =
            nlohmann::ordered_json::parse(text->cbegin(), text->cend(), bounded);
        if (data.is_object()) {
            return data;
        }
    } catch (const std::exception &) {
    }
    // A side file that is missing, too large, malformed or no object gives an empty object, so
    // callers can look up keys without checking first and fall back field by field.
    return nlohmann::ordered_json::object();
}

// A side value as text, the way it would print: strings as they are, anything else as JSON.
std::optional<QString> sideText(const nlohmann::ordered_json &side, const char *key) {
    const auto value = side.find(key);
    // null is treated like a missing key, so the caller's fallback applies instead of the text
    // "null".
    if (value == side.end() || value->is_null()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->is_string() ? value->get<std::string>() : value->dump());
}

QDateTime parseStartedAt(const std::optional<QString> &text) {
    if (!text) {
        return {};
    }
    // Text without a zone, as recordingTimestamp() writes it, is read as local time; text with a
    // zone is converted to it below.
    const QDateTime time = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

SavedRecording savedRecording(const std::filesystem::path &path) {
    const QByteArray native = QByteArray::fromStdString(path.native());
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        // The file may vanish between being listed and being examined. The zeroed fields then give
        // a size of 0 and the epoch as its time.
        info = {};
    }
    const nlohmann::ordered_json side = readSideData(native);
    SavedRecording recording;
    recording.file = qPath(path);
    recording.nativeFile = native;
    recording.bytes = info.st_size;
    recording.startedAt = parseStartedAt(sideText(side, "startedAt"));
    // Without a usable side file the modification time stands in, cut to milliseconds: 5 s and
    // 234567890 ns give 5234. This leaves every listed recording with a valid time to sort by.
    if (!recording.startedAt.isValid()) {
        recording.startedAt = QDateTime::fromMSecsSinceEpoch(qint64{info.st_mtim.tv_sec} * 1000 +
                                                             info.st_mtim.tv_nsec / 1000000);
    }
    // The fallback is the audio file's own name, extension included.
    recording.stationName =
        sideText(side, "stationName")
            .value_or(QFile::decodeName(native.mid(native.lastIndexOf('/') + 1)));
    const auto seconds = side.find("seconds");
    // Only whole numbers count; 12.5 or "12" in quotes gives 0. An unsigned value above the signed
    // maximum is capped there, as converting it directly would make it negative.
    recording.seconds =
        seconds != side.end() && seconds->is_number_integer()
            ? (seconds->is_number_unsigned()
                   ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                         seconds->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                   : seconds->get<std::int64_t>())
            : 0;
    return recording;
}

QByteArray nativeFileOf(const SavedRecording &recording) {
    // The stored bytes come first, because a name that is not valid in the file system's encoding
    // would not survive the way to QString and back. The text serves a value that carries no
    // bytes.
    return recording.nativeFile.isEmpty() ? QFile::encodeName(recording.file)
                                          : recording.nativeFile;
}

bool hasAudioExtension(const QByteArray &path, Qt::CaseSensitivity sensitivity) {
    // Both extensions are four bytes long, so the last four decide. Working on bytes also covers
    // names that cannot be decoded.
    const QByteArray ending = path.right(4);
    const auto is = [&](const char *extension) {
        return sensitivity == Qt::CaseSensitive
                   ? ending == extension
                   : ending.compare(extension, Qt::CaseInsensitive) == 0;
    };
    return is(".mp3") || is(".aac");
}

// The path with every link resolved, as bytes; empty when it cannot be resolved.
QByteArray resolvedNative(const QByteArray &path) {
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::canonical(std::filesystem::path(path.toStdString()), error);
    return error ? QByteArray() : QByteArray::fromStdString(resolved.native());
}

// A root that could not be resolved (empty) holds nothing, rather than everything below "/".
bool isInsideRoot(const QByteArray &resolvedRoot, const QByteArray &resolvedFile) {
    // The added slash makes the match end at a folder boundary: with the root "/a/rec",
    // "/a/rec-old/x.mp3" stays outside.
    return !resolvedRoot.isEmpty() && resolvedFile.startsWith(resolvedRoot + '/');
}

StateError invalidPath() {
    return StateError(QStringLiteral("无效的录音路径"), QStringLiteral("Invalid recording path"));
}

} // namespace

QString recordingDate(const QDateTime &time) {
    const QDate date = time.toLocalTime().date();
    // Month and day are padded, the year is not, giving "2025-03-01". The journal's day folder
    // pattern has to keep accepting this form.
    return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) +
           QLatin1Char('-') + twoDigits(date.day());
}

QCoro::Task<QString> recordingPath(QString directory, QString stationName, QDateTime time,
                                   QString extension) {
    const QString name = safeName(stationName);
    const QDateTime local = time.toLocalTime();
    const QString dayFolder = directory + QLatin1Char('/') + recordingDate(local);
    // mkpath() also succeeds when the folder exists. It reports no cause, hence the general I/O
    // error.
    if (!QDir().mkpath(dayFolder)) {
        throwFolderNotCreated(dayFolder, std::make_error_code(std::errc::io_error));
    }
    // A day folder that is a link would put the recording wherever it points, outside the
    // recordings folder, where the library neither lists nor deletes it.
    struct stat day {};
    if (::lstat(QFile::encodeName(dayFolder).constData(), &day) != 0 || !S_ISDIR(day.st_mode)) {
        throwFolderNotCreated(dayFolder, std::make_error_code(std::errc::not_a_directory));
    }
    const QTime clock = local.time();
    const QString base = dayFolder + QLatin1Char('/') + name + QLatin1Char('_') +
                         twoDigits(clock.hour()) + QLatin1Char('-') + twoDigits(clock.minute()) +
                         QLatin1Char('-') + twoDigits(clock.second());
    QString candidate = base + QLatin1Char('.') + extension;
    // The first name has no number and the next ones count from 2: "Radio_14-05-09.mp3", then
    // "Radio_14-05-09-2.mp3". The ".part" name must be free too. Nothing is created here, so the
    // name is not reserved: until one of the two files exists, a second call in the same second
    // can return the same path.
    for (int n = 2; isTaken(candidate) || isTaken(candidate + QStringLiteral(".part")); ++n) {
        candidate = base + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + extension;
    }
    co_return candidate;
}

RecordingLibrary::RecordingLibrary(QString root, BinaryMessenger *messenger)
    : root_(std::move(root)), channel_(messenger, kChannel) {
}

QCoro::Task<RecordingLibrary> RecordingLibrary::local(BinaryMessenger *messenger) {
    co_return RecordingLibrary(
        recordingsFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)),
        messenger);
}

QCoro::Task<QList<SavedRecording>> RecordingLibrary::list() const {
    QList<SavedRecording> recordings;
    const std::filesystem::path root = fsPath(root_);
    // A root that does not exist yet is an empty library, not an error; the iterator below would
    // throw on it.
    if (!std::filesystem::exists(std::filesystem::symlink_status(root))) {
        co_return recordings;
    }
    // Links are neither followed nor listed, so nothing outside the root is reached.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::filesystem::file_status status = entry.symlink_status();
        if (!std::filesystem::is_regular_file(status)) {
            continue;
        }
        const QString path = qPath(entry.path());
        const QString below = qPath(entry.path().lexically_relative(root));
        // The extension must come last, so ".mp3.part" and ".mp3.json" files are passed over.
        // Audio inside a folder ending in ".hls" is skipped too. That test sees only the path
        // below the root, so a ".hls" folder above the root does not hide everything.
        if (!hasAudioExtension(path, Qt::CaseInsensitive) ||
            (QLatin1Char('/') + below).contains(QStringLiteral(".hls/"))) {
            continue;
        }
        recordings.append(savedRecording(entry.path()));
    }
    // Newest first; recordings with equal times keep the order in which they were found.
    std::stable_sort(
        recordings.begin(), recordings.end(),
        [](const SavedRecording &a, const SavedRecording &b) { return a.startedAt > b.startedAt; });
    co_return recordings;
}

QCoro::Task<> RecordingLibrary::open(SavedRecording recording) const {
    const QByteArray native = nativeFileOf(recording);
    struct stat info {};
    // Tested before the path is resolved, since resolving a missing file gives an empty path and
    // would report it as invalid instead of not found.
    if (::stat(native.constData(), &info) != 0) {
        throw StateError(QStringLiteral("录音文件不存在"),
                         QStringLiteral("Recording file not found"));
    }
    const QByteArray resolvedFile = resolvedNative(native);
    // The host gets the path as text; a name that text cannot spell would open another file.
    if (!isInsideRoot(resolvedNative(QFile::encodeName(root_)), resolvedFile) ||
        !hasAudioExtension(resolvedFile, Qt::CaseInsensitive) ||
        QFile::encodeName(recording.file) != native) {
        throw invalidPath();
    }
    // A copy in the coroutine frame, so the call does not reach through this while it is
    // suspended.
    const MethodChannel channel = channel_;
    try {
        co_await channel.invokeMethod(QStringLiteral("open"), recording.file.toStdString());
    } catch (const MissingPluginException &) {
        throw StateError(QStringLiteral("此平台暂未接入系统播放器"),
                         QStringLiteral("The system player is not available on this platform"));
    } catch (const PlatformException &error) {
        // The host's message comes in one language and is used for both; the general advice serves
        // when it sent none.
        if (!error.message().isEmpty()) {
            throw StateError(error.message(), error.message());
        }
        throw StateError(
            QStringLiteral("无法打开录音，请安装支持此格式的播放器"),
            QStringLiteral("Could not open the recording. Install a player that supports this "
                           "format."));
    }
}

QCoro::Task<> RecordingLibrary::deleteRecording(SavedRecording recording) const {
    const QByteArray native = nativeFileOf(recording);
    // These overloads throw, so a missing root or recording ends the call before anything is
    // deleted.
    const std::filesystem::path resolvedRoot = std::filesystem::canonical(fsPath(root_));
    const std::filesystem::path resolvedFile =
        std::filesystem::canonical(std::filesystem::path(native.toStdString()));
    if (!isInsideRoot(QByteArray::fromStdString(resolvedRoot.native()),
                      QByteArray::fromStdString(resolvedFile.native())) ||
        !hasAudioExtension(QByteArray::fromStdString(resolvedFile.native()), Qt::CaseSensitive)) {
        throw invalidPath();
    }
    // The audio goes first: if that fails, the exception leaves the side file in place and the
    // recording keeps its name and time.
    for (const QByteArray &path : {native, native + QByteArrayLiteral(".json")}) {
        const std::filesystem::path target(path.toStdString());
        std::error_code error;
        const bool removed = std::filesystem::remove(target, error);
        if (error) {
            throwNotDeleted(path, error);
        }
        // remove() returns false without an error when there was nothing to delete. That is normal
        // for the side file, which a recording may lack, but a failure for the audio file itself.
        if (!removed && path == native) {
            throwNotDeleted(path, std::make_error_code(std::errc::no_such_file_or_directory));
        }
    }
    co_return;
}
