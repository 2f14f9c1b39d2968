#include "bench/support/standin_process.h"

#include "tools/standin/server/catalogue_generator.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

// The first start generates the media, which takes a while on a busy machine.
constexpr int kStartLimitMs = 120000;
constexpr int kStopLimitMs = 5000;

} // namespace

StandinProcess::StandinProcess() : catalogue_(CatalogueGenerator::generate()) {
    process_.setProgram(QCoreApplication::applicationDirPath() +
                        QStringLiteral("/quillon-standin"));
    // Port 0 makes the system choose a free port, so the real one must be read back from the
    // output.
    process_.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    process_.start();
    if (!process_.waitForReadyRead(kStartLimitMs)) {
        throw std::runtime_error("the stand-in did not start");
    }
    // "... listening on http://127.0.0.1:<port>"
    const QByteArray line = process_.readLine().trimmed();
    origin_ = QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
}

StandinProcess::~StandinProcess() {
    process_.terminate();
    process_.waitForFinished(kStopLimitMs);
}

QUrl StandinProcess::stream(StreamKind kind, const std::string &file) const {
    for (const auto &station : catalogue_.stations()) {
        if (station.kind == kind) {
            const std::string path =
                file.empty() ? Catalogue::streamPath(station) : "/hls/" + station.id + "/" + file;
            return QUrl(origin_ + QString::fromStdString(path));
        }
    }
    throw std::runtime_error("no such station");
}
