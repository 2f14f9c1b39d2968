#include "tests/recording/support/recording_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

namespace recordingcheck {

namespace {

constexpr int kDecodeRate = 8000;
constexpr int kProcessLimitMs = 120000;

QByteArray run(const QString &program, const QStringList &arguments, QByteArray *errors) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kProcessLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (errors) {
            *errors = "exit " + QByteArray::number(process.exitCode()) + ": " +
                      process.readAllStandardError();
        }
        return {};
    }
    if (errors) {
        *errors = process.readAllStandardError();
    }
    return process.readAllStandardOutput();
}

} // namespace

Probe probe(const QString &path) {
    Probe result;
    result.codec =
        QString::fromUtf8(run(QStringLiteral("ffprobe"),
                              {QStringLiteral("-v"), QStringLiteral("error"),
                               QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                               QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
                               QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                              nullptr))
            .trimmed();
    // Decoding to 8 kHz mono 16-bit samples makes the duration a byte count.
    QByteArray errors;
    const QByteArray pcm = run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                path, QStringLiteral("-f"), QStringLiteral("s16le"),
                                QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                                QString::number(kDecodeRate), QStringLiteral("-")},
                               &errors);
    result.errors = QString::fromUtf8(errors).trimmed();
    if (!pcm.isEmpty()) {
        result.decodedSeconds = static_cast<double>(pcm.size()) / (2.0 * kDecodeRate);
    }
    return result;
}

QStringList filesBelow(const QString &root) {
    QStringList files;
    const QDir base(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << base.relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

QStringList sideFilesBelow(const QString &root) {
    QStringList sides;
    for (const QString &file : filesBelow(root)) {
        if (file.endsWith(QLatin1String(".json"))) {
            sides << QDir(root).filePath(file);
        }
    }
    return sides;
}

std::optional<RecordingInfo> readSideFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    RecordingInfo info;
    info.path = object.value(QStringLiteral("path")).toString();
    info.stationId = object.value(QStringLiteral("stationId")).toString();
    info.stationName = object.value(QStringLiteral("stationName")).toString();
    info.format = object.value(QStringLiteral("format")).toString();
    info.reason = object.value(QStringLiteral("reason")).toString();
    const QString stamp = object.value(QStringLiteral("startedAt")).toString();
    info.startedAt =
        QDateTime::fromString(stamp.left(23), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    info.startedAtMicros = stamp.size() == 26 ? stamp.mid(23).toInt() : 0;
    info.bytes = object.value(QStringLiteral("bytes")).toInteger();
    info.seconds = object.value(QStringLiteral("seconds")).toInteger();
    if (info.path.isEmpty() || !info.startedAt.isValid()) {
        return std::nullopt;
    }
    return info;
}

QString sideFileProblem(const QString &root, const RecordingInfo &info) {
    for (const QString &file : filesBelow(root)) {
        if (file.endsWith(QLatin1String(".part"))) {
            return QStringLiteral("half-written file left: ") + file;
        }
    }
    QFile side(info.path + QStringLiteral(".json"));
    if (!side.open(QIODevice::ReadOnly)) {
        return QStringLiteral("no side file beside ") + info.path;
    }
    const QByteArray text = side.readAll();
    if (text != info.toJsonText()) {
        return QStringLiteral("side file differs: ") + QString::fromUtf8(text);
    }
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    const QStringList keys{QStringLiteral("path"),        QStringLiteral("stationId"),
                           QStringLiteral("stationName"), QStringLiteral("format"),
                           QStringLiteral("reason"),      QStringLiteral("startedAt"),
                           QStringLiteral("bytes"),       QStringLiteral("seconds")};
    QStringList sortedKeys = keys;
    sortedKeys.sort();
    if (object.keys() != sortedKeys) {
        return QStringLiteral("side file keys: ") + object.keys().join(u',');
    }
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)"));
    if (!stamp.match(object.value(QStringLiteral("startedAt")).toString()).hasMatch()) {
        return QStringLiteral("startedAt malformed");
    }
    if (QFileInfo(info.path).size() != info.bytes) {
        return QStringLiteral("audio size is not the info's bytes");
    }
    return {};
}

QString audioProblem(const RecordingInfo &info, const QString &codec, double expectedSeconds) {
    const Probe result = probe(info.path);
    if (result.codec != codec) {
        return QStringLiteral("codec %1, expected %2").arg(result.codec, codec);
    }
    if (result.decodedSeconds < 0) {
        return QStringLiteral("does not decode: ") + result.errors;
    }
    if (std::abs(result.decodedSeconds - expectedSeconds) > 1.0) {
        return QStringLiteral("decodes to %1 s, expected %2 s")
            .arg(result.decodedSeconds)
            .arg(expectedSeconds);
    }
    return {};
}

} // namespace recordingcheck
