// The CPU that recording adds to playback in the whole app: the real controller, the app shell
// on screen (offscreen platform unless another is set), the mpv player with null audio output
// and the recorder, against the stand-in service in its own process (its serving is not
// counted). One station with a logo plays from the Stations tab; the process's CPU time
// (getrusage: every thread, mpv's included) is measured over a window of playback alone, then
// over a window of playback with a direct recording of the same station.
//
// Argument "sheet": 1 with the player sheet open (where the listener presses Record), 0 with
// only the mini player.
//
// Figures (counters): play_cpu_s and record_cpu_s, the CPU seconds of each window; play_pct and
// record_pct, the same as a share of one core; ratio, record_cpu_s / play_cpu_s; ticks_per_s,
// the playback notifier's ticks during the recording window.
//
// Each window lasts 5 s; --phase-seconds=N (or QUILLON_BENCH_PHASE_SECONDS) sets another length.

#include "bench/support/bench_mode.h"
#include "bench/support/process_usage.h"
#include "bench/support/standin_process.h"
#include "core/api/radio_api.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/playback/playback_ui_notifier.h"
#include "core/radio_controller.h"
#include "core/radio_controller_services.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/shared_names.h"
#include "platform/detached_task.h"
#include "platform/json_file_preferences_store.h"
#include "recording/stream_recorder.h"
#include "tests/support/silent_mpv_player.h"
#include "ui/player/player_sheet.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr auto kPhaseFlag = "--phase-seconds=";
// Time for the stream, the player and the views to settle before a window opens.
constexpr auto kSettle = 2s;
constexpr auto kWaitLimit = 30s;

std::chrono::seconds phaseLength = 5s;

void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void spinUntil(const std::function<bool()> &done, const char *what) {
    const auto end = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            throw std::runtime_error(what);
        }
        spin(50ms);
    }
}

StandinProcess &standin() {
    static StandinProcess instance;
    return instance;
}

// A host with nothing queued that always grants audio.
void answerAsQuietHost(BinaryMessenger &host) {
    MethodChannel(&host, sharednames::kMediaChannel)
        .setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
            if (call.method == QLatin1String("ready") || call.method == QLatin1String("drain")) {
                co_return MethodResult::success(EncodableValue::array());
            }
            co_return MethodResult::success();
        });
}

// The whole app on the stand-in, in a folder of its own.
class App {
public:
    App()
        : preferences_(folder_.filePath(QStringLiteral("support/preferences.json"))),
          artwork_(StationArtworkCache::defaultLogoBase(),
                   [root = folder_.filePath(QStringLiteral("artwork"))] { return root; }) {
        QDir().mkpath(folder_.filePath(QStringLiteral("support")));
        BinaryMessenger::pair(host_, messenger_);
        answerAsQuietHost(host_);
        // The build's logo addresses, fetched from the stand-in.
        artwork_.setFetchBytes([origin = QUrl(standin().origin())](const QUrl &url) {
            QUrl local = origin;
            local.setPath(url.path());
            return StationArtworkCache::defaultFetchBytes(local);
        });

        RadioControllerServices services;
        services.player = silentMpvPlayer();
        services.preferences = &preferences_;
        services.directories = {folder_.filePath(QStringLiteral("support")),
                                folder_.filePath(QStringLiteral("documents"))};
        services.messenger = &messenger_;
        services.locationSteps.serviceEnabled = []() -> QCoro::Task<bool> { co_return false; };
        services.ipLookupUrl = QUrl(standin().origin() + QStringLiteral("/ip"));
        controller_ = std::make_unique<RadioController>(
            std::make_unique<RadioApi>(QUrl(standin().origin())), std::move(services));
        root_ = std::make_unique<RadioApp>(controller_.get(), &artwork_);
        root_->resize(root_->sizeHint());
        root_->show();
        spinUntil([this] { return root_->home()->startupFinished(); }, "start-up did not finish");
    }

    ~App() {
        root_.reset();
        controller_.reset();
        // Logo downloads still running would outlive the cache.
        spinUntil([this] { return artwork_.inFlightCount() == 0; }, "logo downloads hang");
    }

    App(const App &) = delete;
    App &operator=(const App &) = delete;

    [[nodiscard]] RadioController &c() const { return *controller_; }
    [[nodiscard]] RadioHomeState &home() const { return *root_->home(); }

    // Plays an MP3 station with a logo from the Stations tab's list.
    void playFromTheList() {
        home().setSelectedTab(RadioHomeState::StationsTab);
        run(c().catalogue().local(QStringLiteral("DE")), "the station list did not load");
        std::optional<Station> chosen;
        for (const Station &station : c().catalogue().stations()) {
            if (station.streamUrl().endsWith(QLatin1String(".mp3")) &&
                !station.logoUrl().isEmpty()) {
                chosen = station;
                break;
            }
        }
        if (!chosen) {
            throw std::runtime_error("no MP3 station with a logo");
        }
        run(c().play(*chosen, c().catalogue().stations()), "the station did not play");
        spinUntil([this] { return c().player().playing(); }, "the player is not playing");
    }

    void openSheet() {
        home().showPlayer();
        spinUntil([this] { return home().playerSheet()->progress() >= 1.0; }, "no sheet");
    }

    void startRecording() {
        run(c().toggleRecording(), "the recording did not start");
        spinUntil([this] { return c().recorder().isRecording(); }, "not recording");
    }

    void stopRecording() {
        run(c().toggleRecording(), "the recording did not stop");
        spinUntil([this] { return !c().recorder().isRecording(); }, "still recording");
    }

private:
    static void run(QCoro::Task<> task, const char *what) {
        bool done = false;
        std::exception_ptr failure;
        runDetached(
            nullptr,
            [](QCoro::Task<> work, bool &finished, std::exception_ptr &error) -> QCoro::Task<> {
                try {
                    co_await std::move(work);
                } catch (...) {
                    error = std::current_exception();
                }
                finished = true;
            }(std::move(task), done, failure));
        spinUntil([&] { return done; }, what);
        if (failure) {
            throw std::runtime_error(what);
        }
    }

    QTemporaryDir folder_;
    JsonFilePreferencesStore preferences_;
    BinaryMessenger host_;
    BinaryMessenger messenger_;
    StationArtworkCache artwork_;
    std::unique_ptr<RadioController> controller_;
    std::unique_ptr<RadioApp> root_;
};

struct Window {
    double cpu = 0;
    double seconds = 0;
    int ticks = 0;
};

Window measure(const RadioController &controller) {
    int ticks = 0;
    const QMetaObject::Connection counting = QObject::connect(
        &controller.playbackNotifier(), &PlaybackUiNotifier::changed, [&ticks] { ++ticks; });
    const double before = processusage::cpuSeconds();
    const auto began = std::chrono::steady_clock::now();
    spin(phaseLength);
    Window window;
    window.cpu = processusage::cpuSeconds() - before;
    window.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    window.ticks = ticks;
    QObject::disconnect(counting);
    return window;
}

void BM_RecordingNextToPlayback(benchmark::State &state) {
    const bool sheet = state.range(0) == 1;
    for (auto _ : state) {
        try {
            App app;
            app.playFromTheList();
            if (sheet) {
                app.openSheet();
            }
            spin(kSettle);
            const Window playing = measure(app.c());

            app.startRecording();
            spin(kSettle);
            const Window recording = measure(app.c());
            const auto bytes = app.c().recorder().bytesWritten();
            app.stopRecording();

            state.SetIterationTime(playing.seconds + recording.seconds);
            state.counters["play_cpu_s"] = playing.cpu;
            state.counters["record_cpu_s"] = recording.cpu;
            state.counters["play_pct"] = playing.cpu / playing.seconds * 100.0;
            state.counters["record_pct"] = recording.cpu / recording.seconds * 100.0;
            state.counters["ratio"] = playing.cpu > 0 ? recording.cpu / playing.cpu : 0.0;
            state.counters["ticks_per_s"] = recording.ticks / recording.seconds;
            state.counters["recorded_kB"] = static_cast<double>(bytes) / 1024.0;
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
}
BENCHMARK(BM_RecordingNextToPlayback)
    ->ArgName("sheet")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Takes --phase-seconds=N off the command line; it wins over the environment's setting.
void readPhaseLength(int &argc, char **argv) {
    phaseLength = benchmode::pick(5s, 1s);
    if (const QByteArray seconds = qgetenv("QUILLON_BENCH_PHASE_SECONDS"); !seconds.isEmpty()) {
        phaseLength = std::chrono::seconds(std::max(1, seconds.toInt()));
    }
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kPhaseFlag, std::strlen(kPhaseFlag)) == 0) {
            phaseLength =
                std::chrono::seconds(std::max(1, std::atoi(argv[i] + std::strlen(kPhaseFlag))));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    readPhaseLength(argc, argv);
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
