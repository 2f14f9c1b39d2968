// Memory of the player's back buffer (live rewind): a stand-in MP3 station at 128 or 320 kbit/s
// plays until the buffer holds the minutes asked for, each run in a fresh process.
//
// `bench_back_buffer --fill <url> <minutes> <seconds>` is the child: it plays the URL with a back
// buffer of <minutes> (mpv's null output, unpaced, while the stand-in sends its first minutes at
// once), stops once <seconds> lie behind the playing moment, and reports "rss-kb" (resident
// memory then), "rss-start-kb" (at 10 s buffered), "buffered-seconds", "limit-bytes" (what mpv may
// keep) and "on-disk".
//
// BM_BackBuffer reports the growth of resident memory from 10 s buffered to the end as the
// buffer's share ("buffer_MiB"): the player, its decoder and the 4 MiB read ahead are in place at
// 10 s already. The goal is under 12 MiB in memory for 10 minutes at 128 kbit/s; a buffer that
// would take more than that in memory goes to disk.
//
// `bench_back_buffer --disk <url> <minutes> <seconds> <kbps>` is the child of BM_BackBufferDisk:
// it plays the URL at its own pace with a back buffer of <minutes> on disk, looks at the disk its
// file takes five times a second until <seconds> have played, and reports "peak-bytes", "settled-
// bytes" (the mean of the last minute, when the buffer has long been full) and "read-ahead-bytes"
// (the most the file held beyond what had played). BM_BackBufferDisk runs it on a stand-in station
// that sends <speed> seconds of audio a second: a server that sends faster than real time must
// not make the file larger than at the normal pace. The goal is the README's figure: a little
// more than the buffer holds (about 11 MB for 10 minutes at 128 kbit/s).
#include "bench/support/bench_mode.h"
#include "bench/support/child_process.h"
#include "bench/support/standin_process.h"
#include "platform/mpv_audio_player.h"
#include "tests/support/open_files_disk_use.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <QCoroTask>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

namespace {

constexpr auto kFillFlag = "--fill";
constexpr auto kDiskFlag = "--disk";
// Disk use settles over the last minute of a run that plays this long past the buffer's minutes.
constexpr int kSettleSeconds = 90;
constexpr double kSettledWindowSeconds = 60;
const int kBufferSeconds = benchmode::pick(600, 30);
constexpr int kPollMs = 200;
constexpr double kStartSeconds = 10;
constexpr int kReportMs = 5000;

long currentRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

int runDisk(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QUrl url(QString::fromLocal8Bit(argv[2]));
    const int minutes = QByteArray(argv[3]).toInt();
    const int seconds = QByteArray(argv[4]).toInt();
    const double bytesPerSecond = QByteArray(argv[5]).toDouble() * 125.0;
    QTemporaryDir disk;
    MpvAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    MpvAudioPlayer player(options);
    player.setBackBuffer({minutes, disk.path()});
    QCoro::waitFor(player.load(url));
    QCoro::waitFor(player.play());

    double played = 0;
    double peak = 0;
    double readAhead = 0;
    // The disk taken at each look of the last minute.
    std::deque<std::pair<double, double>> recent;
    int sinceReport = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (const auto held = player.buffer()) {
            played = held->position;
        }
        const OpenFilesDiskUse use = openFilesDiskUse(disk.path());
        const auto allocated = static_cast<double>(use.allocated);
        peak = std::max(peak, allocated);
        // The file holds everything received in arrival order; what lies beyond the playing
        // moment was read ahead.
        readAhead = std::max(readAhead, static_cast<double>(use.size) - played * bytesPerSecond);
        recent.emplace_back(played, allocated);
        while (!recent.empty() && recent.front().first < played - kSettledWindowSeconds) {
            recent.pop_front();
        }
        sinceReport += kPollMs;
        if (sinceReport >= kReportMs) {
            sinceReport = 0;
            childprocess::report("progress-seconds", played);
        }
        if (played >= seconds) {
            QCoreApplication::quit();
        }
    });
    poll.start(kPollMs);
    QCoreApplication::exec();

    double settled = 0;
    for (const auto &[at, bytes] : recent) {
        settled += bytes / static_cast<double>(recent.size());
    }
    childprocess::report("played-seconds", played);
    childprocess::report("on-disk", player.backBufferOnDisk() ? 1 : 0);
    childprocess::report("read-ahead-bytes", readAhead);
    childprocess::report("settled-bytes", settled);
    childprocess::report("peak-bytes", peak);
    player.dispose();
    return 0;
}

int runFill(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QUrl url(QString::fromLocal8Bit(argv[2]));
    const int minutes = QByteArray(argv[3]).toInt();
    const int seconds = QByteArray(argv[4]).toInt();
    QTemporaryDir disk;
    MpvAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.extraOptions = {{QStringLiteral("ao-null-untimed"), QStringLiteral("yes")}};
    MpvAudioPlayer player(options);
    player.setBackBuffer({minutes, disk.path()});
    QCoro::waitFor(player.load(url));
    QCoro::waitFor(player.play());

    double played = 0;
    double rssAtStart = -1;
    int sinceReport = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (const auto held = player.buffer()) {
            played = held->position - held->start;
        }
        // The player, its decoder and the data read ahead are all in place by then.
        if (rssAtStart < 0 && played >= kStartSeconds) {
            rssAtStart = static_cast<double>(currentRssKb());
        }
        sinceReport += kPollMs;
        if (sinceReport >= kReportMs) {
            // Keeps the parent, which waits at most 30 s for a line, reading.
            sinceReport = 0;
            childprocess::report("progress-seconds", played);
        }
        if (played >= seconds) {
            QCoreApplication::quit();
        }
    });
    poll.start(kPollMs);
    QCoreApplication::exec();

    childprocess::report("buffered-seconds", played);
    childprocess::report("limit-bytes", static_cast<double>(player.backBufferBytes()));
    childprocess::report("on-disk", player.backBufferOnDisk() ? 1 : 0);
    childprocess::report("rss-start-kb", rssAtStart);
    childprocess::report("rss-kb", static_cast<double>(currentRssKb()));
    player.dispose();
    return 0;
}

void BM_BackBuffer(benchmark::State &state) {
    const int kbps = static_cast<int>(state.range(0));
    const int minutes = static_cast<int>(state.range(1));
    const int seconds = std::min(kBufferSeconds, minutes * 60);
    std::unique_ptr<StandinProcess> standin;
    try {
        standin = std::make_unique<StandinProcess>();
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    QUrl url = standin->stream(StreamKind::Mp3);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("kbps"), QString::number(kbps));
    query.addQueryItem(QStringLiteral("burst"), QString::number(seconds + 60));
    url.setQuery(query);
    for (auto _ : state) {
        const auto figures = childprocess::run(childprocess::selfPath(),
                                               {QLatin1String(kFillFlag), url.toString(),
                                                QString::number(minutes), QString::number(seconds)},
                                               QProcessEnvironment::systemEnvironment(), "rss-kb");
        const double buffered = figures.value("buffered-seconds").value;
        if (buffered < seconds) {
            state.SkipWithError("the buffer did not fill");
            return;
        }
        const double rss = figures.value("rss-kb").value;
        state.SetIterationTime(figures.value("rss-kb").parentMs / 1000.0);
        state.counters["buffered_min"] = buffered / 60.0;
        state.counters["rss_MiB"] = rss / 1024.0;
        state.counters["buffer_MiB"] = (rss - figures.value("rss-start-kb").value) / 1024.0;
        state.counters["limit_MiB"] = figures.value("limit-bytes").value / (1024.0 * 1024.0);
        state.counters["on_disk"] = figures.value("on-disk").value;
    }
}

void BM_BackBufferDisk(benchmark::State &state) {
    const int kbps = static_cast<int>(state.range(0));
    const int minutes = static_cast<int>(state.range(1));
    const int speed = static_cast<int>(state.range(2));
    const int seconds = benchmode::pick(minutes * 60 + kSettleSeconds, 20);
    std::unique_ptr<StandinProcess> standin;
    try {
        standin = std::make_unique<StandinProcess>();
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    QUrl url = standin->stream(StreamKind::Mp3);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("kbps"), QString::number(kbps));
    query.addQueryItem(QStringLiteral("speed"), QString::number(speed));
    url.setQuery(query);
    for (auto _ : state) {
        const auto figures =
            childprocess::run(childprocess::selfPath(),
                              {QLatin1String(kDiskFlag), url.toString(), QString::number(minutes),
                               QString::number(seconds), QString::number(kbps)},
                              QProcessEnvironment::systemEnvironment(), "peak-bytes");
        if (figures.value("played-seconds").value < seconds ||
            figures.value("on-disk").value != 1) {
            state.SkipWithError("the buffer did not play on disk");
            return;
        }
        state.SetIterationTime(figures.value("peak-bytes").parentMs / 1000.0);
        state.counters["peak_MB"] = figures.value("peak-bytes").value / 1e6;
        state.counters["settled_MB"] = figures.value("settled-bytes").value / 1e6;
        state.counters["read_ahead_MB"] = figures.value("read-ahead-bytes").value / 1e6;
        // What the buffer holds: the minutes chosen at the stream's rate.
        state.counters["held_MB"] = minutes * 60.0 * kbps * 125.0 / 1e6;
    }
}

BENCHMARK(BM_BackBufferDisk)
    ->ArgNames({"kbps", "minutes", "speed"})
    ->Args({320, 5, 1})
    ->Args({320, 5, 20})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

BENCHMARK(BM_BackBuffer)
    ->ArgNames({"kbps", "minutes"})
    ->Args({128, 10})
    ->Args({320, 10})
    ->Args({320, 30})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    if (argc > 4 && std::strcmp(argv[1], kFillFlag) == 0) {
        return runFill(argc, argv);
    }
    if (argc > 5 && std::strcmp(argv[1], kDiskFlag) == 0) {
        return runDisk(argc, argv);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
