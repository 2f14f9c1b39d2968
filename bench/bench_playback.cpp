// Cost of playing a live MP3 station through the app's player (MpvAudioPlayer, mpv's null
// output unless QUILLON_BENCH_AO names another): CPU per minute of playback and resident memory
// over time, each in a fresh process.
//
// `bench_playback --play <url> <seconds>` is the child: it plays the URL for that long,
// samples its resident memory every 10 s, and reports "cpu-seconds-per-min" (the whole process
// after the first 10 s, so start-up and the first buffering are left out), "rss-kb" at the end,
// and "rss-slope-kb-per-min" (a least-squares line through the samples after the first
// minute, or all of them when the run is shorter). bench/compare runs it next to mpv.
//
// BM_Playback plays a tone served here at 128 kbit/s for 60 s; bench/compare plays the stand-in.
#include "bench/support/bench_mode.h"
#include "bench/support/child_process.h"
#include "bench/support/process_usage.h"
#include "platform/mpv_audio_player.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_audio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <QCoroTask>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr auto kPlayFlag = "--play";
const int kSampleMs = benchmode::pick(10000, 500);
const int kBenchSeconds = benchmode::pick(60, 2);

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

// Least-squares slope of (minute, kB) pairs.
double slopePerMinute(const std::vector<std::pair<double, double>> &samples) {
    const auto n = static_cast<double>(samples.size());
    if (samples.size() < 2) {
        return 0;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto &[x, y] : samples) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double denominator = n * sxx - sx * sx;
    return denominator == 0 ? 0 : (n * sxy - sx * sy) / denominator;
}

int runPlay(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QUrl url(QString::fromLocal8Bit(argv[2]));
    const int seconds = QByteArray(argv[3]).toInt();
    const QString ao = qEnvironmentVariable("QUILLON_BENCH_AO", QStringLiteral("null"));
    MpvAudioPlayer player(MpvAudioPlayer::Options{ao == QLatin1String("auto") ? QString() : ao});
    QCoro::waitFor(player.load(url));
    QCoro::waitFor(player.play());

    QElapsedTimer clock;
    clock.start();
    double cpuAtFirstSample = -1;
    qint64 msAtFirstSample = 0;
    std::vector<std::pair<double, double>> samples;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        const qint64 ms = clock.elapsed();
        if (cpuAtFirstSample < 0) {
            cpuAtFirstSample = processusage::cpuSeconds();
            msAtFirstSample = ms;
        }
        const auto rss = static_cast<double>(currentRssKb());
        samples.emplace_back(static_cast<double>(ms) / 60000.0, rss);
        // Also keeps the parent, which waits at most 30 s for a line, reading.
        childprocess::report("rss-sample-kb", rss);
        if (ms >= static_cast<qint64>(seconds) * 1000) {
            QCoreApplication::quit();
        }
    });
    sampler.start(kSampleMs);
    QCoreApplication::exec();

    const double minutes = static_cast<double>(clock.elapsed() - msAtFirstSample) / 60000.0;
    std::vector<std::pair<double, double>> steady;
    for (const auto &sample : samples) {
        if (sample.first >= 1.0) {
            steady.push_back(sample);
        }
    }
    childprocess::report("cpu-seconds-per-min",
                         minutes > 0 ? (processusage::cpuSeconds() - cpuAtFirstSample) / minutes
                                     : -1);
    childprocess::report("rss-kb", static_cast<double>(currentRssKb()));
    childprocess::report("rss-slope-kb-per-min",
                         slopePerMinute(steady.size() >= 2 ? steady : samples));
    const bool playing = player.playing();
    player.dispose();
    return playing ? 0 : 1;
}

// Serves `audio` over and over at about its own rate, as a station does.
void servePaced(LocalHttpServer &server, const QByteArray &audio, double bytesPerSecond) {
    const auto bytes = std::make_shared<std::string>(audio.constData(), audio.size());
    server.server().Get("/live.mp3", [bytes, bytesPerSecond](const httplib::Request &,
                                                             httplib::Response &response) {
        const auto start = std::make_shared<std::chrono::steady_clock::time_point>(
            std::chrono::steady_clock::now());
        response.set_chunked_content_provider("audio/mpeg", [bytes, bytesPerSecond,
                                                             start](size_t offset,
                                                                    httplib::DataSink &sink) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - *start).count();
            // Two seconds ahead, as stations burst their first bytes.
            if (static_cast<double>(offset) > (elapsed + 2.0) * bytesPerSecond) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return sink.is_writable();
            }
            const size_t at = offset % bytes->size();
            return sink.write(bytes->data() + at, std::min<size_t>(8192, bytes->size() - at));
        });
    });
}

void BM_Playback(benchmark::State &state) {
    QTemporaryDir dir;
    const QByteArray mp3 = testaudio::makeTone(
        dir.filePath(QStringLiteral("tone.mp3")), 20,
        {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
         QStringLiteral("128k"), QStringLiteral("-write_xing"), QStringLiteral("0"),
         QStringLiteral("-id3v2_version"), QStringLiteral("0"), QStringLiteral("-f"),
         QStringLiteral("mp3")});
    LocalHttpServer server;
    servePaced(server, mp3, 128000.0 / 8.0);
    server.start();
    for (auto _ : state) {
        const auto figures = childprocess::run(
            childprocess::selfPath(),
            {QLatin1String(kPlayFlag), server.url(QStringLiteral("/live.mp3")).toString(),
             QString::number(kBenchSeconds)},
            QProcessEnvironment::systemEnvironment(), "rss-slope-kb-per-min");
        const double cpu = figures.value("cpu-seconds-per-min").value;
        if (cpu < 0) {
            state.SkipWithError("the child did not play");
            return;
        }
        state.SetIterationTime(cpu);
        state.counters["cpu_s_per_min"] = cpu;
        state.counters["rss_MiB"] = figures.value("rss-kb").value / 1024.0;
        state.counters["rss_slope_KiB_per_min"] = figures.value("rss-slope-kb-per-min").value;
    }
}

BENCHMARK(BM_Playback)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(benchmode::pick(3, 1));

} // namespace

int main(int argc, char **argv) {
    if (argc > 3 && std::strcmp(argv[1], kPlayFlag) == 0) {
        return runPlay(argc, argv);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
