/*
 * Makes test audio by running ffmpeg and, except for HLS, reading back the file it wrote. Each
 * maker puts its encoder options between the input and the output path, because ffmpeg applies
 * options to the next file named. Every run goes through runFfmpeg(), which turns a failure into
 * an exception.
 */
#include "tests/support/test_audio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <stdexcept>

namespace {

void runFfmpeg(const QStringList &arguments) {
    QProcess ffmpeg;
    // Joins stderr to stdout, so that readAll() below picks up ffmpeg's error text.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")} +
                     arguments);
    // A program that could not start also makes waitForFinished() return false, so a missing
    // ffmpeg throws too. The exit status is tested before the code, which means nothing after a
    // crash. The limit is 60 s.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        throw std::runtime_error("ffmpeg failed: " + ffmpeg.readAll().toStdString());
    }
}

QStringList toneInput(int seconds) {
    // "lavfi" makes -i name a generated source instead of a file. Two seconds give 88200 samples.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
}

} // namespace

namespace testaudio {

QByteArray makeTone(const QString &path, int seconds, const QStringList &encoding) {
    runFfmpeg(toneInput(seconds) + encoding + QStringList{path});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

QByteArray makeMp3(const QString &path, int seconds) {
    // 128 kbit/s is 16000 bytes a second, so 3 s make roughly 48000 bytes.
    return makeTone(path, seconds,
                    {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                     QStringLiteral("128k")});
}

QByteArray makeNoiseMp3(const QString &path, int seconds) {
    // A fixed seed: the same noise on every run.
    runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("anoisesrc=color=white:sample_rate=44100:amplitude=0.3:seed=7:"
                              "duration=%1")
                   .arg(seconds),
               QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
               QStringLiteral("128k"), path});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

void makeHls(const QString &folder, int seconds, int segmentSeconds) {
    const QDir dir(folder);
    // List size 0 keeps every segment in the playlist instead of the last few. Nothing here
    // creates `folder`, so it must exist.
    runFfmpeg(toneInput(seconds) +
              QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                          QStringLiteral("64k"), QStringLiteral("-f"), QStringLiteral("hls"),
                          QStringLiteral("-hls_time"), QString::number(segmentSeconds),
                          QStringLiteral("-hls_list_size"), QStringLiteral("0"),
                          QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"),
                          QStringLiteral("-hls_segment_filename"),
                          dir.filePath(QStringLiteral("seg%03d.ts")),
                          dir.filePath(QStringLiteral("index.m3u8"))});
}

} // namespace testaudio
