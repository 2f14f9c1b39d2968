/*
 * Runs ffmpeg as child processes to synthesise the tunes, and paints the logos with Qt, handing
 * ffmpeg those in other formats than PNG and JPEG. Starting and waiting are separate steps: the
 * start functions return at once with a process, and finish() later waits for it and turns a
 * failure into an exception. So the tunes are encoded while the logos are painted, and are waited
 * for last.
 */
#include "tools/standin/server/media_generator.h"

#include "tools/standin/server/catalogue_generator.h"
#include "tools/standin/server/logo_painter.h"
#include "tools/standin/server/media_library.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

// Applies to each wait separately, for the start and for the end of a process.
constexpr int kFfmpegTimeoutMs = 120000;
// Images per ffmpeg run: one run per image would cost a process start each.
constexpr int kImagesPerRun = 40;

// The base is the frequency of the root note in hertz; the amplitude is the peak at the start of a
// note.
struct Tune {
    double base;
    double notesPerSecond;
    double amplitude;
};

// Loops seamlessly: each tune plays a whole number of four-note arpeggios in a clip. The last
// is 12 dB quieter than the others, a station mastered low for loudness levelling to even out.
constexpr std::array<Tune, CatalogueGenerator::kTuneCount> kTunes{
    {{220.0, 2.0, 0.3}, {261.63, 3.0, 0.3}, {196.0, 4.0, 0.3}, {293.66, 1.6, 0.0754}}};

QString tuneExpression(const Tune &tune) {
    // Number of the current note within the arpeggio, 0 to 3.
    const QString note = QStringLiteral("floor(mod(t*%1,4))").arg(tune.notesPerSecond);
    // A plucked major arpeggio: root, third, fifth, octave.
    return QStringLiteral("%4*(1-mod(t*%1,1))*sin(2*PI*t*%2*pow(2,(4*%3-gte(%3,2)+eq(%3,3))/12))")
        .arg(tune.notesPerSecond)
        .arg(tune.base)
        .arg(note)
        .arg(tune.amplitude);
}

// Does not wait, so a missing ffmpeg shows up in finish(). Error output is merged into standard
// output because finish() reads one channel for its message. The -y option overwrites existing
// files, as nobody is there to answer a prompt.
std::unique_ptr<QProcess> startFfmpeg(const QStringList &arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral("ffmpeg"),
                   QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                               QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-y")} +
                       arguments);
    return process;
}

void finish(QProcess &process) {
    if (!process.waitForStarted(kFfmpegTimeoutMs)) {
        throw std::runtime_error("ffmpeg could not be started: " +
                                 process.errorString().toStdString());
    }
    // A timeout, a crash and a non-zero exit code all count as failure; the text ffmpeg printed
    // becomes the message.
    if (!process.waitForFinished(kFfmpegTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error("ffmpeg failed: " +
                                 QString::fromUtf8(process.readAll()).toStdString());
    }
}

// A folder that already exists counts as success, so callers need not check first.
void makeFolder(const QString &path) {
    if (!QDir().mkpath(path)) {
        throw std::runtime_error("cannot create " + path.toStdString());
    }
}

// One process generates the tune once and writes all its outputs. The audio folder must exist
// beforehand; the segment folder is made here. The index must lie within kTunes.
std::unique_ptr<QProcess> startTune(const QString &folder, int index) {
    const QString hls = QStringLiteral("%1/hls/tune-%2").arg(folder).arg(index);
    makeFolder(hls);
    const QString audio = QStringLiteral("%1/audio/tune-%2").arg(folder).arg(index);
    const QString source = QStringLiteral("aevalsrc=exprs='%1':sample_rate=44100:duration=%2")
                               .arg(tuneExpression(kTunes[static_cast<std::size_t>(index)]))
                               .arg(MediaGenerator::kClipSeconds);
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          source};
    // Options given to ffmpeg apply to the next output file alone, so each file repeats its codec
    // and bit rate.
    for (const int kbps : MediaLibrary::kMp3Kbps) {
        // MP3 without ID3 or Xing headers, so the clip can be repeated byte for byte.
        arguments << QStringLiteral("-c:a") << QStringLiteral("libmp3lame")
                  << QStringLiteral("-b:a") << QStringLiteral("%1k").arg(kbps)
                  << QStringLiteral("-write_xing") << QStringLiteral("0")
                  << QStringLiteral("-id3v2_version") << QStringLiteral("0")
                  << audio + MediaGenerator::mp3Suffix(kbps);
    }
    // Two more outputs: the whole clip as ADTS, then the same tune cut into transport stream
    // segments with a CSV list of their times. The segment name is joined on rather than filled in
    // with arg(), so %03d reaches ffmpeg, which numbers the files.
    return startFfmpeg(arguments + QStringList{
                                       QStringLiteral("-c:a"),
                                       QStringLiteral("aac"),
                                       QStringLiteral("-b:a"),
                                       QStringLiteral("64k"),
                                       QStringLiteral("-f"),
                                       QStringLiteral("adts"),
                                       audio + QStringLiteral(".aac"),
                                       QStringLiteral("-c:a"),
                                       QStringLiteral("aac"),
                                       QStringLiteral("-b:a"),
                                       QStringLiteral("64k"),
                                       QStringLiteral("-f"),
                                       QStringLiteral("segment"),
                                       QStringLiteral("-segment_time"),
                                       QString::number(MediaGenerator::kSegmentSeconds),
                                       QStringLiteral("-segment_format"),
                                       QStringLiteral("mpegts"),
                                       QStringLiteral("-segment_list"),
                                       hls + QStringLiteral("/list.csv"),
                                       QStringLiteral("-segment_list_type"),
                                       QStringLiteral("csv"),
                                       hls + QStringLiteral("/seg-%03d.ts"),
                                   });
}

struct Conversion {
    QString source;
    QString target;
    QString codec;
};

// All inputs come first, then all outputs; -map ties output i to input i. Without it ffmpeg would
// choose the source itself, and several outputs could get the same picture.
std::unique_ptr<QProcess> startConversions(const std::vector<Conversion> &batch) {
    QStringList arguments;
    for (const auto &conversion : batch) {
        arguments << QStringLiteral("-i") << conversion.source;
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        arguments << QStringLiteral("-map") << QString::number(i) << QStringLiteral("-frames:v")
                  << QStringLiteral("1") << QStringLiteral("-c:v") << batch[i].codec
                  << batch[i].target;
    }
    return startFfmpeg(arguments);
}

// PNG and JPEG files are written straight to their targets. Other formats are first saved as PNG
// in a staging folder, then converted in batches. Stations without a logo path are skipped.
void paintLogos(const QString &folder, const std::vector<CatalogueStation> &stations) {
    const QString staging = folder + QStringLiteral("/logo-sources");
    makeFolder(staging);
    std::vector<Conversion> conversions;
    for (const auto &station : stations) {
        if (station.logoPath.empty()) {
            continue;
        }
        const QString target =
            folder + QStringLiteral("/logos/") + QString::fromStdString(station.logoPath);
        // Logo paths contain a subfolder, which has to exist before Qt or ffmpeg can write into
        // it.
        makeFolder(QFileInfo(target).path());
        const QImage image = LogoPainter::paint(station);
        const QString suffix = QFileInfo(target).suffix();
        if (suffix == QStringLiteral("png") || suffix == QStringLiteral("jpg")) {
            if (!image.save(target, suffix == QStringLiteral("png") ? "PNG" : "JPG", 85)) {
                throw std::runtime_error("cannot write " + target.toStdString());
            }
            continue;
        }
        // Qt writes neither WebP nor GIF here; ffmpeg converts these afterwards.
        const QString source = QStringLiteral("%1/%2.png").arg(staging).arg(conversions.size());
        if (!image.save(source, "PNG")) {
            throw std::runtime_error("cannot write " + source.toStdString());
        }
        conversions.push_back(
            {source, target,
             suffix == QStringLiteral("gif") ? QStringLiteral("gif") : QStringLiteral("libwebp")});
    }
    std::vector<std::unique_ptr<QProcess>> runs;
    for (std::size_t first = 0; first < conversions.size(); first += kImagesPerRun) {
        // The last batch may be smaller: 90 images give runs of 40, 40 and 10.
        const auto last = std::min(conversions.size(), first + kImagesPerRun);
        runs.push_back(startConversions({conversions.begin() + static_cast<long>(first),
                                         conversions.begin() + static_cast<long>(last)}));
    }
    // Waiting starts only after every batch has been started, so the batches run side by side.
    for (auto &run : runs) {
        finish(*run);
    }
    // Must come after the waits, since ffmpeg reads its sources from this folder.
    QDir(staging).removeRecursively();
}

} // namespace

QString MediaGenerator::mp3Suffix(int kbps) {
    return kbps == MediaLibrary::kMp3Kbps[0] ? QStringLiteral(".mp3")
                                             : QStringLiteral("-%1.mp3").arg(kbps);
}

void MediaGenerator::generate(const QString &folder,
                              const std::vector<CatalogueStation> &stations) {
    // Needed before the first tune starts, because ffmpeg does not create folders for its outputs.
    makeFolder(folder + QStringLiteral("/audio"));
    std::vector<std::unique_ptr<QProcess>> tunes;
    tunes.reserve(CatalogueGenerator::kTuneCount);
    for (int i = 0; i < CatalogueGenerator::kTuneCount; ++i) {
        tunes.push_back(startTune(folder, i));
    }
    // Runs while ffmpeg works on the tunes. If it throws, destroying the vector also ends the tune
    // processes, since a QProcess kills its child when it is destroyed.
    paintLogos(folder, stations);
    for (auto &tune : tunes) {
        finish(*tune);
    }
}
