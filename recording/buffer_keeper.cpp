/*
 * Turns a span of the player's back buffer into a finished recording with a side file. The codec
 * is checked before anything touches the disk; the player then writes the span to a uniquely named
 * work file, which is moved to the path that recordingPath() gives. The side file comes last,
 * because the path and byte count in the info are known only after the move.
 */
#include "recording/buffer_keeper.h"

#include "base/errors/app_errors.h"
#include "platform/audio_player.h"
#include "recording/recording_library.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

std::filesystem::path fsPath(const QString &path) {
    return {QFile::encodeName(path).toStdString()};
}

// The work folder may sit on another file system than the recordings.
void moveFile(const QString &from, const QString &to) {
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (!error) {
        return;
    }
    // Reached after any failed rename. copy_file() throws when the target exists, and the source
    // is removed only once the copy is complete.
    std::filesystem::copy_file(fsPath(from), fsPath(to));
    std::filesystem::remove(fsPath(from));
}

void writeSideFile(const QString &audioPath, const RecordingInfo &info) {
    // Written under another name and renamed at the end, so the ".json" name never stands for a
    // half-written file.
    const QString part = audioPath + QStringLiteral(".json.part");
    QFile file(part);
    const QByteArray bytes = info.toJsonText();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::filesystem::filesystem_error(file.errorString().toStdString(), fsPath(part),
                                                std::make_error_code(std::errc::io_error));
    }
    file.close();
    std::filesystem::rename(fsPath(part), fsPath(audioPath + QStringLiteral(".json")));
}

} // namespace

QCoro::Task<RecordingInfo> keepBuffer(AudioPlayer &player, BufferedSpan span, QString directory,
                                      QString workFolder) {
    // No buffer gives an empty codec, which the next test refuses like an unsupported one.
    const auto held = player.buffer();
    const QString codec = held ? held->codec : QString();
    if (codec != QStringLiteral("mp3") && codec != QStringLiteral("aac")) {
        throw StateError(QStringLiteral("该电台的音频无法保存"),
                         QStringLiteral("This station's audio cannot be kept"));
    }
    if (!QDir().mkpath(workFolder)) {
        throw std::filesystem::filesystem_error("cannot create the folder", fsPath(workFolder),
                                                std::make_error_code(std::errc::io_error));
    }
    const QString work = workFolder + QStringLiteral("/keep-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') +
                         codec;
    try {
        co_await player.saveBuffer(span.from, span.to, work);
    } catch (...) {
        QFile::remove(work);
        throw;
    }
    const auto seconds = static_cast<std::int64_t>(std::llround(span.to - span.from));
    RecordingInfo info;
    // `heardAt` belongs to the end of the span, so the start lies its length earlier: from 100.0
    // to 160.4 goes back 60400 ms, while `seconds` is rounded to 60.
    info.startedAt = span.heardAt.addMSecs(-std::llround((span.to - span.from) * 1000));
    info.stationId = span.stationId;
    info.stationName = span.stationName;
    info.format = codec;
    info.reason = QStringLiteral("completed");
    info.seconds = seconds;
    try {
        info.path = co_await recordingPath(directory, span.stationName, info.startedAt, codec);
        moveFile(work, info.path);
    } catch (...) {
        QFile::remove(work);
        throw;
    }
    info.bytes = static_cast<std::int64_t>(std::filesystem::file_size(fsPath(info.path)));
    writeSideFile(info.path, info);
    co_return info;
}
