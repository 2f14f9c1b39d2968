#include "tools/standin/server/media_library.h"

#include "tools/standin/server/catalogue_generator.h"
#include "tools/standin/server/media_generator.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <stdexcept>

namespace {

// Raise when the generated media change, so old folders are not reused.
constexpr char kLayoutVersion[] = "v3-quiet-tune";
// ffmpeg leaves a sliver of a segment at the end of a clip; a player would only stutter on it.
constexpr double kShortestSegment = 0.5;

std::string readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    // toStdString() copies by length, so zero bytes inside audio or images survive.
    return file.readAll().toStdString();
}

QString cacheKey(const std::vector<CatalogueStation> &stations) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto &station : stations) {
        // Ids, logo paths and their order all feed the digest; adding, renaming or reordering a
        // station therefore leads to a new folder.
        hash.addData(QByteArray::fromStdString(station.id + "|" + station.logoPath + "\n"));
    }
    return QStringLiteral("%1-%2").arg(QLatin1String(kLayoutVersion),
                                       QString::fromLatin1(hash.result().toHex().left(12)));
}

} // namespace

QString MediaLibrary::defaultDataDir() {
    return QDir::tempPath() + QStringLiteral("/quillon-standin");
}

std::unique_ptr<MediaLibrary> MediaLibrary::prepare(const QString &dataDir,
                                                    const std::vector<CatalogueStation> &stations) {
    const QString root = dataDir + QLatin1Char('/') + cacheKey(stations);
    const QString marker = root + QStringLiteral("/complete");
    if (!QFile::exists(marker)) {
        // Made under a private name and renamed at the end, so a second process sharing the
        // folder never reads a half-made set.
        const QString staging = QStringLiteral("%1.partial-%2-%3")
                                    .arg(root)
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QRandomGenerator::system()->generate());
        try {
            MediaGenerator::generate(staging, stations);
            // The marker is made after generate() has returned, so its presence means that the
            // whole set was written.
            QFile done(staging + QStringLiteral("/complete"));
            if (!done.open(QIODevice::WriteOnly)) {
                throw std::runtime_error("cannot write " + done.fileName().toStdString());
            }
        } catch (...) {
            QDir(staging).removeRecursively();
            throw;
        }
        // The rename fails when another process has already put its folder there. That is fine if
        // the folder has its marker: this copy is dropped and the other one loaded.
        if (!QDir().rename(staging, root)) {
            QDir(staging).removeRecursively();
            if (!QFile::exists(marker)) {
                throw std::runtime_error("cannot move the media into " + root.toStdString());
            }
        }
    }
    auto library = std::unique_ptr<MediaLibrary>(new MediaLibrary());
    library->load(root, stations);
    return library;
}

void MediaLibrary::load(const QString &root, const std::vector<CatalogueStation> &stations) {
    // Tunes are appended in rising order because mp3(), aac() and segments() use the tune number
    // as the vector index.
    for (int tune = 0; tune < CatalogueGenerator::kTuneCount; ++tune) {
        const QString audio = QStringLiteral("%1/audio/tune-%2").arg(root).arg(tune);
        const double seconds = MediaGenerator::kClipSeconds;
        for (const int kbps : kMp3Kbps) {
            mp3_[kbps].push_back({readFile(audio + MediaGenerator::mp3Suffix(kbps)), seconds});
        }
        aac_.push_back({readFile(audio + QStringLiteral(".aac")), seconds});

        const QString hls = QStringLiteral("%1/hls/tune-%2/").arg(root).arg(tune);
        std::vector<Segment> segments;
        const QString list = QString::fromStdString(readFile(hls + QStringLiteral("list.csv")));
        for (const QString &line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char(','));
            if (fields.size() < 3) {
                continue;
            }
            // Fields are name, start and end: "a.ts,8.0,12.0" gives 4 seconds. Text that is no
            // number reads as 0, so a row without times falls under the minimum and is skipped.
            const double duration = fields[2].toDouble() - fields[1].toDouble();
            if (duration < kShortestSegment || fields[0].contains(QLatin1Char('/'))) {
                continue;
            }
            segments.push_back({readFile(hls + fields[0]), duration});
        }
        if (segments.empty()) {
            throw std::runtime_error("no HLS segments in " + hls.toStdString());
        }
        segments_.push_back(std::move(segments));
    }
    for (const auto &station : stations) {
        // Stations without a logo get no entry. Two stations sharing a path read the same file
        // twice and keep one entry.
        if (!station.logoPath.empty()) {
            logos_[station.logoPath] = readFile(root + QStringLiteral("/logos/") +
                                                QString::fromStdString(station.logoPath));
        }
    }
}

// The pointer leads into logos_, so it is valid as long as the library lives.
const std::string *MediaLibrary::logo(const std::string &path) const {
    const auto it = logos_.find(path);
    return it == logos_.end() ? nullptr : &it->second;
}
