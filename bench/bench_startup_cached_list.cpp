// Start-up on a saved browse list of 5,000 stations: the time from the start of a process to the
// first painted Stations tab list, and the peak resident memory once it sits idle on that tab.
// Each repetition starts this program again in child mode, with fresh user folders and a
// preferences file that holds only the saved list. The child builds App's controller and shell
// as App's entry does, but on the mpv player, with the API and the IP lookup on a loopback port
// that refuses connections and every logo download refused, so nothing leaves the machine.
//
// The reported time runs from just before the parent starts the child to the parent reading the
// child's report; a counter adds the child's own view from the kernel's start time of the
// process (/proc/self/stat).

#include "bench/support/bench_mode.h"
#include "bench/support/browse_cache.h"
#include "bench/support/child_process.h"
#include "core/api/radio_api.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "core/radio_controller_services.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/json_file_preferences_store.h"
#include "platform/mpv_audio_player.h"
#include "platform/net/network_error.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_list_view.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr auto kChildFlag = "--child";
constexpr int kStations = 5000;
constexpr int kIdleMs = 3000;
// Port 9 (discard) has no listener here, so every request fails at once.
constexpr auto kRefusedOrigin = "http://127.0.0.1:9";

QString preferencesPath(const QString &folder) {
    return folder + QStringLiteral("/support/preferences.json");
}

// Reports the first finished paint of the list once it holds every cached station, then idles
// and reports the peak resident memory.
class ListPaintProbe : public QObject {
public:
    explicit ListPaintProbe(StationListView *list) : list_(list) {
        list_->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !seen_ &&
            list_->stationModel()->rowCount() == kStations) {
            seen_ = true;
            // Let the paint finish before the clock stops.
            QTimer::singleShot(0, this, [] {
                childprocess::report("list-painted-ms", childprocess::msSinceProcessStart());
                QTimer::singleShot(kIdleMs, [] {
                    childprocess::report("peak-rss-kb",
                                         static_cast<double>(childprocess::peakRssKb()));
                    QCoreApplication::quit();
                });
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    StationListView *list_;
    bool seen_ = false;
};

// App's end answers; the host's end plays a host with nothing queued.
void answerAsQuietHost(BinaryMessenger &host) {
    MethodChannel(&host, QStringLiteral("quil/ios"))
        .setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
            if (call.method == QLatin1String("ready") || call.method == QLatin1String("drain")) {
                co_return MethodResult::success(EncodableValue::array());
            }
            co_return MethodResult::success();
        });
}

int runChild(int argc, char **argv) {
    QApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    JsonFilePreferencesStore preferences(preferencesPath(folder));
    BinaryMessenger host;
    BinaryMessenger messenger;
    BinaryMessenger::pair(host, messenger);
    answerAsQuietHost(host);

    StationArtworkCache artwork;
    artwork.setRootProvider([folder] { return folder + QStringLiteral("/artwork"); });
    artwork.setFetchBytes([](QUrl url) -> QCoro::Task<QByteArray> {
        throw SocketError("logo downloads are off: " + url.toString().toStdString());
        co_return QByteArray();
    });

    RadioControllerServices services;
    services.player = std::make_unique<MpvAudioPlayer>();
    services.preferences = &preferences;
    services.directories = {folder + QStringLiteral("/support"),
                            folder + QStringLiteral("/documents")};
    services.messenger = &messenger;
    // No location service, so a lookup would go to the IP service, which refuses.
    services.locationSteps.serviceEnabled = []() -> QCoro::Task<bool> { co_return false; };
    services.ipLookupUrl = QUrl(QLatin1String(kRefusedOrigin));
    RadioController controller(std::make_unique<RadioApi>(QUrl(QLatin1String(kRefusedOrigin))),
                               std::move(services));

    QMainWindow window;
    auto *root = new RadioApp(&controller, &artwork);
    root->home()->setSelectedTab(RadioHomeState::StationsTab);
    auto *list = root->home()->findChild<StationListView *>(QStringLiteral("browse-list"));
    if (!list) {
        std::fputs("no station list\n", stderr);
        return 1;
    }
    const ListPaintProbe probe(list);
    window.setCentralWidget(root);
    window.resize(root->sizeHint());
    window.show();
    return QApplication::exec();
}

// A fresh user folder whose preferences hold only the saved list.
bool seed(const QTemporaryDir &home) {
    QDir().mkpath(home.filePath(QStringLiteral("support")));
    QFile file(preferencesPath(home.path()));
    const nlohmann::ordered_json values{
        {browsecache::key(kRefusedOrigin), browsecache::cache(kStations)}};
    const std::string text = values.dump();
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
}

void BM_StartupToCachedStationsList(benchmark::State &state) {
    for (auto _ : state) {
        const QTemporaryDir home;
        if (!seed(home)) {
            state.SkipWithError("cannot write the preferences file");
            return;
        }
        const auto figures =
            childprocess::run(childprocess::selfPath(), {QLatin1String(kChildFlag), home.path()},
                              childprocess::freshUserEnvironment(home.path()), "peak-rss-kb");
        const auto painted = figures.value("list-painted-ms");
        const auto rss = figures.value("peak-rss-kb");
        if (painted.value < 0 || rss.value < 0) {
            state.SkipWithError("the child did not report its figures");
            return;
        }
        state.SetIterationTime(painted.parentMs / 1000.0);
        state.counters["proc_start_to_list_painted_ms"] = painted.value;
        state.counters["peak_rss_idle_MB"] = rss.value / 1024.0;
    }
}
BENCHMARK(BM_StartupToCachedStationsList)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(benchmode::pick(5, 1))
    ->ComputeStatistics("min", childprocess::minimum)
    ->ComputeStatistics("max", childprocess::maximum);

} // namespace

int main(int argc, char **argv) {
    if (argc > 2 && std::strcmp(argv[1], kChildFlag) == 0) {
        return runChild(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
