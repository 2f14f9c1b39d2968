/*
 * Reads back what a recording left on disk and compares it with what the recorder reported.
 * ffprobe and ffmpeg run as child processes for the audio, and a strict parser reads the side
 * file, whose name is the audio file's name plus ".json". The problem functions stop at the first
 * difference and return it as text, so an empty string means that nothing differed. filesBelow()
 * is the base of the folder checks: its sorted relative paths are searched or compared whole.
 */
#include "tests/recording/support/recording_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

namespace recordingcheck {

namespace {

constexpr int kDecodeRate = 8000;
// The longest wait in milliseconds for one run of a program: 120000 is two minutes.
constexpr int kProcessLimitMs = 120000;

// Returns the program's standard output, or nothing when it does not start, overruns the limit,
// crashes or exits with another code than 0. An empty result can therefore also come from a run
// that succeeded and printed nothing. `errors` may be null; after a failure its text begins with
// the exit code.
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

// Two independent runs: ffprobe names the codec, then ffmpeg decodes the whole file to raw samples
// on its standard output. A failed first run leaves the codec empty and does not prevent the
// second.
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
    // Each sample takes two bytes, so 48000 bytes are 48000 / (2 * 8000) = 3 seconds. With no
    // output the field keeps its -1, which callers read as a failed decode.
    if (!pcm.isEmpty()) {
        result.decodedSeconds = static_cast<double>(pcm.size()) / (2.0 * kDecodeRate);
    }
    return result;
}

QStringList filesBelow(const QString &root) {
    QStringList files;
    const QDir base(root);
    // Hidden and system files are listed too, so that a leftover cannot escape the checks by its
    // name or kind.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << base.relativeFilePath(it.next());
    }
    // The directory iterator promises no order; callers compare and report these lists, so they
    // need a fixed one.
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

QString onlyRecordingBelow(const QString &root) {
    const QStringList sides = sideFilesBelow(root);
    if (sides.size() != 1) {
        return {};
    }
    // Takes off the five characters of ".json": "a.mp3.json" gives "a.mp3".
    const QString audio = sides.first().chopped(5);
    const QDir folder(root);
    // The order matters, since the list is compared with the sorted one: the audio name is a
    // prefix of its side file's name and so sorts before it.
    const QStringList expected{folder.relativeFilePath(audio),
                               folder.relativeFilePath(sides.first())};
    return filesBelow(root) == expected ? audio : QString();
}

// Checks from the outside in: encoding, JSON, exact form, then the values that a pattern cannot
// judge. The first failed check fills `problem`, if there is one, and ends the parse.
std::optional<RecordingInfo> parseSideFile(const QByteArray &text, QString *problem) {
    const auto fail = [problem](const QString &what) -> std::optional<RecordingInfo> {
        if (problem) {
            *problem = what;
        }
        return std::nullopt;
    };
    // The exact shape: keys in order, compact, no trailing line feed.
    static const QRegularExpression shape(QString::fromLatin1(
        R"re(^\{"path":("(?:[^"\\]|\\.)*"),"stationId":("(?:[^"\\]|\\.)*"),)re"
        R"re("stationName":("(?:[^"\\]|\\.)*"),"format":"(mp3|aac)",)re"
        R"re("reason":"(completed|stopped|station_changed|station_disabled|sleep_timer|)re"
        R"re(duration_limit|app_closed|size_limit|interrupted|encoding_error)",)re"
        R"re("startedAt":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})(\d{3})?",)re"
        R"re("bytes":(0|[1-9]\d*),"seconds":(0|[1-9]\d*)\}\z)re"));
    const QString decoded = QString::fromUtf8(text);
    // Invalid bytes turn into replacement characters when decoded, so encoding the text again no
    // longer gives the same bytes.
    if (decoded.toUtf8() != text) {
        return fail(QStringLiteral("not UTF-8"));
    }
    // Comes before the pattern so that text which is no JSON object gets its own message.
    if (!QJsonDocument::fromJson(text).isObject()) {
        return fail(QStringLiteral("not one JSON object: ") + decoded);
    }
    const QRegularExpressionMatch match = shape.match(decoded);
    if (!match.hasMatch()) {
        return fail(QStringLiteral("keys, order, types or form differ: ") + decoded);
    }
    // Decodes the escapes of a captured string, whose quotes are part of the capture. The brackets
    // make it a one-element array, because a document is parsed here from an array or object and
    // not from a bare string.
    const auto string = [&match](int group) {
        const QByteArray json = "[" + match.captured(group).toUtf8() + "]";
        return QJsonDocument::fromJson(json).array().first().toString();
    };
    RecordingInfo info;
    info.path = string(1);
    info.stationId = string(2);
    info.stationName = string(3);
    info.format = match.captured(4);
    info.reason = match.captured(5);
    info.startedAt =
        QDateTime::fromString(match.captured(6), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    // The pattern checks only digits and separators, so a month 13 gets this far and is refused
    // here.
    if (!info.startedAt.isValid()) {
        return fail(QStringLiteral("startedAt is no valid time: ") + match.captured(6));
    }
    // Zero microseconds have one permitted form, which is to leave the digits out.
    if (match.captured(7) == QLatin1String("000")) {
        return fail(QStringLiteral("startedAt has zero microseconds written out"));
    }
    // The last three digits stand apart because QDateTime keeps milliseconds: "12:00:00.123042"
    // gives a time ending in .123 and 42 here.
    info.startedAtMicros = match.captured(7).isEmpty() ? 0 : match.captured(7).toInt();
    bool ok = false;
    info.bytes = match.captured(8).toLongLong(&ok);
    // The pattern sets no limit on the number of digits, so a value beyond 64 bits shows up only
    // in this conversion.
    if (!ok) {
        return fail(QStringLiteral("bytes out of range"));
    }
    info.seconds = match.captured(9).toLongLong(&ok);
    if (!ok) {
        return fail(QStringLiteral("seconds out of range"));
    }
    return info;
}

std::optional<RecordingInfo> readSideFile(const QString &path, QString *problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (problem) {
            *problem = QStringLiteral("cannot read ") + path;
        }
        return std::nullopt;
    }
    return parseSideFile(file.readAll(), problem);
}

// Looks for ".part" files first, then compares the side file key by key, and last the audio file's
// real size. Reading through readSideFile() means that a wrong form is reported before any wrong
// value.
QString sideFileProblem(const QString &root, const RecordingInfo &info) {
    for (const QString &file : filesBelow(root)) {
        if (file.endsWith(QLatin1String(".part"))) {
            return QStringLiteral("half-written file left: ") + file;
        }
    }
    QString problem;
    const std::optional<RecordingInfo> side =
        readSideFile(info.path + QStringLiteral(".json"), &problem);
    if (!side) {
        return problem;
    }
    const auto differs = [](const char *key, const QString &found, const QString &expected) {
        return QStringLiteral("%1 is \"%2\", expected \"%3\"")
            .arg(QLatin1String(key), found, expected);
    };
    if (side->path != info.path) {
        return differs("path", side->path, info.path);
    }
    if (side->stationId != info.stationId) {
        return differs("stationId", side->stationId, info.stationId);
    }
    if (side->stationName != info.stationName) {
        return differs("stationName", side->stationName, info.stationName);
    }
    if (side->format != info.format) {
        return differs("format", side->format, info.format);
    }
    if (side->reason != info.reason) {
        return differs("reason", side->reason, info.reason);
    }
    // The side file's time was parsed as local time, so the expected one is converted for the
    // message to show both in one zone. Microseconds are compared separately because QDateTime
    // does not hold them.
    if (side->startedAt != info.startedAt.toLocalTime() ||
        side->startedAtMicros != info.startedAtMicros) {
        return differs("startedAt", side->startedAt.toString(Qt::ISODateWithMs),
                       info.startedAt.toLocalTime().toString(Qt::ISODateWithMs));
    }
    if (side->bytes != info.bytes || side->seconds != info.seconds) {
        return QStringLiteral("bytes/seconds are %1/%2, expected %3/%4")
            .arg(side->bytes)
            .arg(side->seconds)
            .arg(info.bytes)
            .arg(info.seconds);
    }
    // The side file agrees with `info` by now, so a difference here lies in the audio file itself.
    if (QFileInfo(info.path).size() != info.bytes) {
        return QStringLiteral("audio file holds %1 bytes, the side file says %2")
            .arg(QFileInfo(info.path).size())
            .arg(info.bytes);
    }
    return {};
}

QString audioProblem(const RecordingInfo &info, const QString &codec, double expectedSeconds) {
    const Probe result = probe(info.path);
    // A file that ffprobe cannot read has an empty codec and is already reported here.
    if (result.codec != codec) {
        return QStringLiteral("codec %1, expected %2").arg(result.codec, codec);
    }
    if (result.decodedSeconds < 0) {
        return QStringLiteral("does not decode: ") + result.errors;
    }
    // One second of tolerance either way: with 10 expected, 9.2 and 11.0 pass and 11.1 does not.
    if (std::abs(result.decodedSeconds - expectedSeconds) > 1.0) {
        return QStringLiteral("decodes to %1 s, expected %2 s")
            .arg(result.decodedSeconds)
            .arg(expectedSeconds);
    }
    return {};
}

} // namespace recordingcheck
