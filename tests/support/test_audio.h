#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Audio made by the ffmpeg program for tests: a sine tone, so any decoder can play it, or noise.
namespace testaudio {

/// Writes `seconds` of tone to `path`, encoded by the ffmpeg output options `encoding`, and
/// returns the file's bytes. Throws std::runtime_error when ffmpeg fails.
QByteArray makeTone(const QString &path, int seconds, const QStringList &encoding);

/// Writes `seconds` of tone as a 128 kb/s MP3 file at `path` and returns its bytes. Throws
/// std::runtime_error when ffmpeg fails.
QByteArray makeMp3(const QString &path, int seconds);

/// Writes `seconds` of white noise as a 128 kb/s MP3 file at `path` and returns its bytes: no
/// stretch of it repeats, so a piece of the file shows where in it it came from. Throws
/// std::runtime_error when ffmpeg fails.
QByteArray makeNoiseMp3(const QString &path, int seconds);

/// Writes an HLS stream of `seconds` into `folder`: the playlist "index.m3u8" and MPEG-TS
/// segments "segNNN.ts" of `segmentSeconds` each, listed by relative paths.
void makeHls(const QString &folder, int seconds, int segmentSeconds = 1);

} // namespace testaudio
