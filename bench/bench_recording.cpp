// Stream recording: the CPU that a direct recording adds to playback, and the CPU of the HLS
// path (archive and the ffmpeg encoder together) per minute of audio. The stand-in service runs
// as its own process, so its work is not counted. CPU time is the process's user and system
// time (getrusage), the encoder's from RUSAGE_CHILDREN once it has ended.
//
// Figures (counters): cpu_s, the CPU seconds in the measured window; core_pct, those as a
// share of one core over the window; per_10min_s, scaled to a 10-minute recording; for HLS,
// cpu_s_per_audio_min.

#include "bench/support/bench_mode.h"
#include "bench/support/process_usage.h"
#include "bench/support/standin_process.h"
#include "platform/detached_task.h"
#include "platform/process_ffmpeg_session_runner.h"
#include "recording/kit_mp3_encoding.h"
#include "recording/stream_recorder.h"
#include "tests/support/silent_mpv_player.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// The measured window of a direct run; scaled to ten minutes in the figures.
const std::chrono::seconds kWindow = benchmode::pick<std::chrono::seconds>(60s, 2s);
// Time for the stream and the player to settle before the window opens.
const std::chrono::seconds kSettle = benchmode::pick<std::chrono::seconds>(3s, 1s);

void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        spin(50ms);
    }
    return true;
}

StandinProcess &standin() {
    static StandinProcess instance;
    return instance;
}

QCoro::Task<> startPlayer(AudioPlayer &player, QUrl url) {
    co_await player.load(url);
    runDetached(nullptr, player.play());
}

StreamRecorderSettings recorderSettings(FfmpegSessionRunner &runner) {
    StreamRecorderSettings settings;
    settings.createClient = StreamRecorder::defaultClientFactory();
    settings.startEncoder = KitMp3Encoding::starter(runner);
    return settings;
}

void startRecorder(StreamRecorder &recorder, const QString &folder, const QUrl &url) {
    bool started = false;
    runDetached(nullptr,
                [](StreamRecorder &target, QString into, QUrl from, bool &done) -> QCoro::Task<> {
                    co_await target.start(std::move(into), QStringLiteral("bench"),
                                          QStringLiteral("Bench"), std::move(from));
                    done = true;
                }(recorder, folder, url, started));
    if (!spinUntil([&] { return started; }, 30s)) {
        throw std::runtime_error("the recording did not start");
    }
}

void stopRecorder(StreamRecorder &recorder) {
    runDetached(nullptr,
                [](StreamRecorder &target) -> QCoro::Task<> { co_await target.stop(); }(recorder));
    spinUntil([&] { return !recorder.isRecording(); }, 60s);
}

void reportWindow(benchmark::State &state, double cpu, std::chrono::seconds window) {
    const double seconds = static_cast<double>(window.count());
    state.counters["cpu_s"] = cpu;
    state.counters["core_pct"] = cpu / seconds * 100.0;
    state.counters["per_10min_s"] = cpu * 600.0 / seconds;
}

// Mode 0: playback alone; 1: playback and a direct recording of the same station; 2: the
// direct recording alone.
void BM_DirectRecordingCpu(benchmark::State &state) {
    const auto mode = state.range(0);
    const QUrl url = standin().stream(StreamKind::Mp3);
    for (auto _ : state) {
        QTemporaryDir folder;
        ProcessFfmpegSessionRunner runner;
        StreamRecorder recorder(recorderSettings(runner));
        std::unique_ptr<MpvAudioPlayer> player;
        if (mode != 2) {
            player = silentMpvPlayer();
            runDetached(nullptr, startPlayer(*player, url));
        }
        if (mode != 0) {
            startRecorder(recorder, folder.path(), url);
        }
        spin(kSettle);
        const double before = processusage::cpuSeconds(RUSAGE_SELF);
        const auto began = std::chrono::steady_clock::now();
        spin(kWindow);
        const double cpu = processusage::cpuSeconds(RUSAGE_SELF) - before;
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        reportWindow(state, cpu, kWindow);
        if (mode != 0) {
            state.counters["recorded_bytes"] = static_cast<double>(recorder.bytesWritten());
            stopRecorder(recorder);
        }
        if (player) {
            player->dispose();
        }
    }
}
BENCHMARK(BM_DirectRecordingCpu)
    ->ArgName("mode")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The HLS path from start to finalization on a playlist with an end (the encoder runs as fast as
// it can), and on the live playlist for a fixed window; CPU of this process and of ffmpeg.
void BM_HlsRecordingCpu(benchmark::State &state) {
    const bool live = state.range(0) == 1;
    const QUrl url =
        live ? standin().stream(StreamKind::Hls) : standin().stream(StreamKind::Hls, "vod.m3u8");
    for (auto _ : state) {
        QTemporaryDir folder;
        ProcessFfmpegSessionRunner runner;
        StreamRecorder recorder(recorderSettings(runner));
        const double selfBefore = processusage::cpuSeconds(RUSAGE_SELF);
        const double childrenBefore = processusage::cpuSeconds(RUSAGE_CHILDREN);
        const auto began = std::chrono::steady_clock::now();
        startRecorder(recorder, folder.path(), url);
        if (live) {
            spin(kWindow);
            stopRecorder(recorder);
        } else {
            spinUntil([&] { return !recorder.isRecording(); }, 300s);
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        const double self = processusage::cpuSeconds(RUSAGE_SELF) - selfBefore;
        const double encoder = processusage::cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
        if (!recorder.lastRecording()) {
            state.SkipWithError("no recording");
            break;
        }
        // The MP3 is 128 kb/s.
        const double audioMinutes =
            static_cast<double>(recorder.lastRecording()->bytes) / 16000.0 / 60.0;
        state.counters["audio_min"] = audioMinutes;
        state.counters["app_cpu_s"] = self;
        state.counters["ffmpeg_cpu_s"] = encoder;
        state.counters["cpu_s_per_audio_min"] = (self + encoder) / audioMinutes;
    }
}
BENCHMARK(BM_HlsRecordingCpu)
    ->ArgName("live")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
