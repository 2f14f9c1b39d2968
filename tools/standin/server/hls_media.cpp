/*
 * Produces the fragmented MP4 media and holds it in memory. On first use prepare has ffmpeg cut
 * the fragments into a folder under the data directory; later runs find the finished folder and
 * skip ffmpeg. Either way load then reads the initialization section, the playlist and each listed
 * fragment. An empty file named "complete", written last, tells a finished set from a partial one.
 * Failures surface as std::runtime_error.
 */
#include "tools/standin/server/hls_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <stdexcept>

namespace {

// Raise when the fragments change, so old folders are not reused.
constexpr char kFolder[] = "hls-fmp4-v1";
constexpr int kFfmpegTimeoutMs = 120000;

std::string readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll().toStdString();
}

// A short write counts as a failure too, so a full disk does not pass for success.
void writeFile(const QString &path, const std::string &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// Writes the source audio, runs ffmpeg on it and marks the folder complete. ffmpeg runs inside the
// folder with bare file names, which keeps paths out of the playlist that load reads later.
void cutFragments(const QString &folder, const MediaLibrary &media) {
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("cannot create " + folder.toStdString());
    }
    writeFile(folder + QStringLiteral("/source.aac"), media.aac(0).bytes);
    QProcess ffmpeg;
    // Joins error output to standard output, so the exception below can quote what ffmpeg
    // reported.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.setWorkingDirectory(folder);
    // The audio is copied, not encoded again. The bitstream filter turns the ADTS headers of raw
    // AAC into the form MP4 needs. Cuts aim at 2 seconds, but real lengths vary, so load takes
    // them from the playlist.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"),
                                            QStringLiteral("-nostdin"),
                                            QStringLiteral("-loglevel"),
                                            QStringLiteral("error"),
                                            QStringLiteral("-y"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("source.aac"),
                                            QStringLiteral("-c:a"),
                                            QStringLiteral("copy"),
                                            QStringLiteral("-bsf:a"),
                                            QStringLiteral("aac_adtstoasc"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("hls"),
                                            QStringLiteral("-hls_time"),
                                            QStringLiteral("2"),
                                            QStringLiteral("-hls_segment_type"),
                                            QStringLiteral("fmp4"),
                                            QStringLiteral("-hls_fmp4_init_filename"),
                                            QStringLiteral("init.mp4"),
                                            QStringLiteral("-hls_segment_filename"),
                                            QStringLiteral("frag-%d.m4s"),
                                            QStringLiteral("-hls_playlist_type"),
                                            QStringLiteral("vod"),
                                            QStringLiteral("index.m3u8")});
    // The wait also returns false when ffmpeg could not be started or ran past the time limit.
    if (!ffmpeg.waitForFinished(kFfmpegTimeoutMs) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        throw std::runtime_error("ffmpeg failed: " +
                                 QString::fromUtf8(ffmpeg.readAll()).toStdString());
    }
    // Must stay the last step: prepare takes this file as proof that everything else is in place.
    writeFile(folder + QStringLiteral("/complete"), {});
}

} // namespace

// Looks for the marker, not just the folder, before reusing a set. The staging name holds the
// process id and a random number, so processes starting together do not write into each other's
// folder.
std::unique_ptr<HlsMedia> HlsMedia::prepare(const QString &dataDir, const MediaLibrary &media) {
    const QString folder = dataDir + QLatin1Char('/') + QLatin1String(kFolder);
    if (!QFile::exists(folder + QStringLiteral("/complete"))) {
        // Cut under a private name and renamed, so a second process never reads half a set.
        const QString staging = QStringLiteral("%1.partial-%2-%3")
                                    .arg(folder)
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QRandomGenerator::system()->generate());
        try {
            cutFragments(staging, media);
        } catch (...) {
            // Removes the half-made set before passing the error on, so failed attempts do not
            // pile up.
            QDir(staging).removeRecursively();
            throw;
        }
        // The rename can fail because another process put its set there first. That set serves
        // just as well if it is complete, so only a missing marker is an error.
        if (!QDir().rename(staging, folder)) {
            QDir(staging).removeRecursively();
            if (!QFile::exists(folder + QStringLiteral("/complete"))) {
                throw std::runtime_error("cannot move the fragments into " + folder.toStdString());
            }
        }
    }
    auto hlsMedia = std::unique_ptr<HlsMedia>(new HlsMedia());
    hlsMedia->load(folder);
    return hlsMedia;
}

// Reads everything up front, so serving needs no disk access. Fragments keep the playlist's order,
// and their position becomes the number in the "frag-<n>.m4s" addresses served to clients.
void HlsMedia::load(const QString &folder) {
    init_ = readFile(folder + QStringLiteral("/init.mp4"));
    const QString index = QString::fromStdString(readFile(folder + QStringLiteral("/index.m3u8")));
    // Holds the length from the last "#EXTINF:" line until its file name follows; -1 means none is
    // waiting.
    double pending = -1;
    for (const QString &raw : index.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            // Skips the 8 characters of the tag and reads up to the comma: "#EXTINF:2.005," gives
            // 2.005.
            pending = line.mid(8).section(QLatin1Char(','), 0, 0).toDouble();
        } else if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')) && pending >= 0) {
            // ffmpeg names the fragments itself; nothing but those plain names is read.
            if (line.contains(QLatin1Char('/'))) {
                throw std::runtime_error("unexpected fragment name");
            }
            fragments_.push_back({readFile(folder + QLatin1Char('/') + line), pending});
            // Each length serves one name only, so a name without its own "#EXTINF:" line is
            // passed over.
            pending = -1;
        }
    }
    // An empty set is refused here, so a prepared object holds at least one fragment.
    if (fragments_.empty()) {
        throw std::runtime_error("no fMP4 fragments in " + folder.toStdString());
    }
}
