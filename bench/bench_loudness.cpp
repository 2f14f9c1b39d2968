// The CPU that even loudness costs: the real mpv player (null audio output, not paced to real
// time) decodes a minute of music-like MP3 from a local file as fast as it can, once as the
// station sends it and once through the leveller (and a station offset), and the process's CPU
// time (getrusage: every thread, mpv's included) is divided by the audio's length: the share of
// one core that playback at real time takes.
//
// Figures (counters): cpu_pct, the share of one core for the whole playback; per_hour_s, CPU
// seconds per hour of listening. The leveller's own cost is cpu_pct of "on" less that of "off".
// QUILLON_BENCH_LOUDNESS_GRAPH puts another FFmpeg graph in the leveller's place, to compare
// (loudnorm measured 2.8 % of a core here, dynaudnorm within the noise of playback itself).

#include "bench/support/bench_mode.h"
#include "bench/support/process_usage.h"
#include "core/settings/loudness_settings.h"
#include "platform/mpv_audio_player.h"
#include "tests/support/coro_test.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace {

QTemporaryDir *folder() {
    static QTemporaryDir dir;
    return &dir;
}

int audioSeconds() {
    return benchmode::pick(60, 3);
}

// A plucked arpeggio under a little noise, encoded as a station would send it.
QString sourceFile() {
    static QString path;
    if (!path.isEmpty()) {
        return path;
    }
    path = folder()->filePath(QStringLiteral("music.mp3"));
    QProcess ffmpeg;
    const QString source =
        QStringLiteral("aevalsrc=exprs='0.3*(1-mod(t*3,1))*sin(2*PI*t*261.63*pow(2,"
                       "floor(mod(t*3,4))/3))+0.02*(random(0)-0.5)':sample_rate=44100:duration=%1")
            .arg(audioSeconds());
    QStringList arguments = QStringLiteral("-hide_banner -nostdin -loglevel error -y -f lavfi -i")
                                .split(QLatin1Char(' '));
    arguments << source << QStringLiteral("-ac 2 -c:a libmp3lame -b:a 128k").split(QLatin1Char(' '))
              << path;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        throw std::runtime_error("ffmpeg could not make the source");
    }
    return path;
}

// Plays the whole file once; false when it did not play to its end.
bool playOnce(const QString &source, const QString &graph) {
    MpvAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.extraOptions = {{QStringLiteral("ao-null-untimed"), QStringLiteral("yes")}};
    MpvAudioPlayer player(options);
    QEventLoop finished;
    QObject::connect(&player, &AudioPlayer::stateChanged, &finished, [&](PlayerState s) {
        if (s.processingState == ProcessingState::Completed) {
            finished.quit();
        }
    });
    QObject::connect(&player, &AudioPlayer::errorOccurred, &finished, [&] { finished.quit(); });
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player.setAudioFilter(graph);
        co_await player.load(QUrl::fromLocalFile(source));
        co_await player.play();
    }());
    if (player.processingState() != ProcessingState::Completed) {
        QTimer::singleShot(120000, &finished, &QEventLoop::quit);
        finished.exec();
    }
    const bool whole = player.processingState() == ProcessingState::Completed;
    player.dispose();
    return whole;
}

void playWhole(benchmark::State &state, bool levelling) {
    const QString source = sourceFile();
    const QString graph =
        levelling ? (qEnvironmentVariableIsSet("QUILLON_BENCH_LOUDNESS_GRAPH")
                         ? qEnvironmentVariable("QUILLON_BENCH_LOUDNESS_GRAPH")
                         : LoudnessSettings::kLevellingFilter + QStringLiteral(",volume=3dB"))
                  : QString();
    // libmpv is loaded and its first player set up outside the measured runs.
    static const bool warm = playOnce(source, QString());
    (void)warm;
    double cpu = 0;
    for (auto _ : state) {
        const double before = processusage::cpuSeconds();
        if (!playOnce(source, graph)) {
            state.SkipWithError("the file did not play to its end");
            return;
        }
        cpu += processusage::cpuSeconds() - before;
    }
    const double perRun = cpu / double(state.iterations());
    state.counters["cpu_pct"] = 100.0 * perRun / audioSeconds();
    state.counters["per_hour_s"] = perRun * 3600.0 / audioSeconds();
}

void BM_LevellingOff(benchmark::State &state) {
    playWhole(state, false);
}

void BM_LevellingOn(benchmark::State &state) {
    playWhole(state, true);
}

} // namespace

BENCHMARK(BM_LevellingOff)->Unit(benchmark::kMillisecond)->Iterations(benchmode::pick(5, 1));
BENCHMARK(BM_LevellingOn)->Unit(benchmark::kMillisecond)->Iterations(benchmode::pick(5, 1));

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
