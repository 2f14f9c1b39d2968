// Time to the first painted station list when the browse cache holds 5,000 stations: the list
// widget alone (decode the cached items, fill the model, paint the rows on screen), and the
// whole app (controller start-up reading the cache, home screen, Stations tab painted).

#include "bench/support/browse_cache.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/model/station_list_reader.h"
#include "tests/ui/support/ui_test_harness.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_list_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kStations = 5000;
constexpr int kWaitLimitMs = 20000;

// Paint events of one widget, counted while the list shows `rows` rows.
class PaintProbe : public QObject {
public:
    PaintProbe(QWidget *target, std::function<bool()> ready)
        : target_(target), ready_(std::move(ready)) {
        target_->installEventFilter(this);
    }

    /// Spins the event loop until a paint of the ready list has finished.
    bool wait() {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(kWaitLimitMs);
        loop_ = &loop;
        if (!painted_) {
            loop.exec();
        }
        loop_ = nullptr;
        return painted_;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == target_ && event->type() == QEvent::Paint && !painted_ && ready_()) {
            // Let the paint finish before the clock stops.
            QTimer::singleShot(0, this, [this] {
                painted_ = true;
                if (loop_) {
                    loop_->quit();
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *target_;
    std::function<bool()> ready_;
    QEventLoop *loop_ = nullptr;
    bool painted_ = false;
};

void BM_StationListFirstPaint(benchmark::State &state) {
    const std::string items = browsecache::items(kStations).dump();
    StationArtworkCache artwork;
    for (auto _ : state) {
        QWidget window;
        window.resize(420, 760);
        auto *view = new StationListView(artwork, &window);
        view->resize(window.size());
        window.show();
        PaintProbe probe(view->viewport(),
                         [view] { return view->stationModel()->rowCount() == kStations; });
        const std::vector<Station> decoded = StationListReader::read(items);
        view->stationModel()->setStations(QList<Station>(decoded.begin(), decoded.end()));
        if (!probe.wait()) {
            state.SkipWithError("the list was never painted");
            break;
        }
    }
}
BENCHMARK(BM_StationListFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// From nothing to the Stations tab painted with the cached list, through the controller's
// start-up sequence and the home screen.
void BM_CachedStationsTabFirstPaint(benchmark::State &state) {
    const QString cache = QString::fromStdString(browsecache::cache(kStations));
    for (auto _ : state) {
        UiTestHarness harness;
        harness.preferences().setString(
            QString::fromStdString(browsecache::key("http://127.0.0.1:9")), cache);
        RadioApp &app = harness.createApp();
        app.resize(420, 760);
        harness.home().setSelectedTab(RadioHomeState::StationsTab);
        auto *list = harness.home().findChild<StationListView *>(QStringLiteral("browse-list"));
        if (!list) {
            state.SkipWithError("no station list");
            break;
        }
        PaintProbe probe(list->viewport(),
                         [list] { return list->stationModel()->rowCount() == kStations; });
        app.show();
        if (!probe.wait()) {
            state.SkipWithError("the cached list was never painted");
            break;
        }
    }
}
BENCHMARK(BM_CachedStationsTabFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
