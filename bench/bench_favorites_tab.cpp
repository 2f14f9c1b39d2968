// The Favorites tab of a signed-in listener with 2,000 favorites in 50 groups (1,020 in the
// default group on screen, 20 in each other group): the time from the app's start to the first
// painted list, read from the account cache, and the time from the view button to the other
// view painted (list to grid, grid to list), the change going through the controller and the
// account cache as it does for the user.

#include "core/model/account_state.h"
#include "core/radio_controller.h"
#include "core/settings/preference_keys.h"
#include "tests/ui/support/ui_test_harness.h"
#include "ui/favorites/favorite_grid_view.h"
#include "ui/favorites/favorite_list_view.h"
#include "ui/favorites/favorites_page.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/stations/station_list_model.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kFavorites = 2000;
constexpr int kGroups = 50;
constexpr int kPerOtherGroup = 20;
// The default group counts as one of the 50, so 49 others take 20 each: 2000 - 49 * 20 = 1020. The
// paint probes wait for exactly this row count, so it must agree with what accountCache() writes.
constexpr int kInDefault = kFavorites - (kGroups - 1) * kPerOtherGroup;
// Bounds each PaintProbe::wait(), so a view that is not painted ends in a reported error instead
// of a hang.
constexpr int kWaitLimitMs = 20000;
// The cached profile, the account cache and the session token are all stored under this origin in
// signedInHarness().
const QString kOrigin = QStringLiteral("http://127.0.0.1:9");

// Paint events of one widget, counted once `ready` holds.
class PaintProbe : public QObject {
public:
    // The filter is in place from construction on, so a paint that comes before wait() is noticed
    // too. Qt drops the filter when the probe is destroyed.
    PaintProbe(QWidget *target, std::function<bool()> ready)
        : target_(target), ready_(std::move(ready)) {
        target_->installEventFilter(this);
    }

    /// Spins the event loop until a paint of the ready widget has finished.
    bool wait() {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(kWaitLimitMs);
        loop_ = &loop;
        // eventFilter() ignores paints once painted_ is set, so entering the loop after that could
        // sit out the whole limit.
        if (!painted_) {
            loop.exec();
        }
        loop_ = nullptr;
        // Still false when the limit, not a paint, ended the loop.
        return painted_;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A filter sees the event before the widget handles it, so ready_() judges the state about
        // to be drawn. An early paint of a list with 0 rows is passed over, and the probe goes on
        // waiting for one with 1020.
        if (watched == target_ && event->type() == QEvent::Paint && !painted_ && ready_()) {
            // Let the paint finish before the clock stops.
            QTimer::singleShot(0, this, [this] {
                painted_ = true;
                // Null unless wait() is running: the loop lives on its stack, and a paint finished
                // outside it only leaves painted_ set.
                if (loop_) {
                    loop_->quit();
                }
            });
        }
        // The base class returns false, so the watched widget still gets its paint.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *target_;
    std::function<bool()> ready_;
    QEventLoop *loop_ = nullptr;
    bool painted_ = false;
};

// The account cache of a listener with the library described above.
QString accountCache() {
    AccountState state = emptyState();
    Json stations = Json::array();
    Json &groups = state["settings"]["favoriteGroups"];
    // Starts at 1 because group 0 stands for the default group, which gets no entry here.
    for (int group = 1; group < kGroups; ++group) {
        groups.push_back({{"id", "group-" + std::to_string(group)},
                          {"name", "Group " + std::to_string(group)},
                          {"createdAt", 1700000000 + group}});
    }
    for (int i = 0; i < kFavorites; ++i) {
        const std::string id = "station-" + std::to_string(i);
        // Favorites 0 to 1019 fall in group 0. After that each run of 20 shares a group: 1020 to
        // 1039 give 1, 1040 gives 2, and 1999 gives 1 + 979 / 20 = 49, the last group created
        // above.
        const int group = i < kInDefault ? 0 : 1 + (i - kInDefault) / kPerOtherGroup;
        state["favorites"].push_back(
            {{"stationId", id},
             {"addedAt", 1700000000 + i},
             {"groupId", group == 0 ? std::string("default") : "group-" + std::to_string(group)},
             {"playSeconds", i % 97}});
        // The station repeats the id of the favorite just added, so each favorite finds its
        // station in the cache.
        stations.push_back({{"id", id},
                            {"name", "Favorite Station " + std::to_string(i)},
                            {"country_code", i % 3 == 0 ? "DE" : "CN"},
                            {"favicon", ""},
                            {"local_favicon", ""},
                            {"stream_url", "http://127.0.0.1:9/" + id + ".mp3"},
                            {"language", Json::array({"german", "english"})},
                            {"tags", Json::array({"news"})}});
    }
    return QString::fromStdString(Json{
        {"state", std::move(state)},
        {"revision", 7},
        {"pending", false},
        {"conflict", nullptr},
        {"stations",
         std::move(stations)}}.dump());
}

// A harness whose saved session opens that library at start-up; the service itself is out of
// reach, so the app starts offline on its cache.
std::unique_ptr<UiTestHarness> signedInHarness(const QString &cache) {
    auto harness = std::make_unique<UiTestHarness>();
    // The id 42 must match the "42" in the account cache key below.
    const Json profile{
        {"id", 42}, {"account", "bench@example.com"}, {"nickname", "Bench"}, {"hasPassword", true}};
    harness->preferences().setString(preferencekeys::profileCache(kOrigin),
                                     QString::fromStdString(profile.dump()));
    harness->preferences().setString(preferencekeys::accountCache(kOrigin, QStringLiteral("42")),
                                     cache);
    harness->keychain().values.insert(
        {QStringLiteral("bench"), preferencekeys::sessionToken(kOrigin)},
        QStringLiteral("bench-token"));
    return harness;
}

// The cast gives null if the tab holds another type of page. It is called only after createApp()
// has run.
FavoritesPage *favoritesPage(UiTestHarness &harness) {
    return qobject_cast<FavoritesPage *>(harness.home().page(RadioHomeState::FavoritesTab));
}

// The cache text is built once, outside the timing. Each pass needs a fresh harness, because an
// app can be started from its cache only once; building and tearing down the harness are kept off
// the clock.
void BM_FavoritesTabFirstPaint(benchmark::State &state) {
    const QString cache = accountCache();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<UiTestHarness> harness = signedInHarness(cache);
        state.ResumeTiming();
        RadioApp &app = harness->createApp();
        app.resize(420, 760);
        FavoritesPage *page = favoritesPage(*harness);
        FavoriteListView *list = page->list();
        // A scroll area paints on its viewport, so that is the widget to watch. The probe must
        // exist before show(), or the first paint could be missed.
        PaintProbe probe(list->viewport(),
                         [list] { return list->stationModel()->rowCount() == kInDefault; });
        app.show();
        if (!probe.wait()) {
            state.SkipWithError("the favorites were never painted");
            break;
        }
        state.PauseTiming();
        harness.reset();
        state.ResumeTiming();
    }
}
// Wall time is reported because CPU time would leave out any idle waiting in the event loop.
BENCHMARK(BM_FavoritesTabFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view button pressed `toGrid` or back, until the other view has been painted.
bool switchView(UiTestHarness &harness, bool toGrid) {
    FavoritesPage *page = favoritesPage(harness);
    QWidget *target = toGrid ? page->grid()->viewport() : page->list()->viewport();
    // Made before the click, so a paint during click() counts, while one that comes before the
    // page has changed views does not.
    PaintProbe probe(target, [page, toGrid] { return page->gridShown() == toGrid; });
    // The same button serves both directions, so the caller must know that the other view is
    // showing now.
    page->findChild<QToolButton *>(QStringLiteral("favorites-view"))->click();
    return probe.wait();
}

// One app serves all passes, which start and end in the list. To time list to grid, the way back
// is made off the clock afterwards; to time grid to list, the way to the grid is made off the
// clock first.
void switchBenchmark(benchmark::State &state, bool toGrid) {
    std::unique_ptr<UiTestHarness> harness = signedInHarness(accountCache());
    RadioApp &app = harness->createApp();
    app.resize(420, 760);
    FavoriteListView *list = favoritesPage(*harness)->list();
    PaintProbe first(list->viewport(),
                     [list] { return list->stationModel()->rowCount() == kInDefault; });
    app.show();
    if (!first.wait() || !harness->waitUntilReady()) {
        state.SkipWithError("the favorites were never painted");
        return;
    }
    for (auto _ : state) {
        if (!toGrid) {
            state.PauseTiming();
            const bool shown = switchView(*harness, true);
            state.ResumeTiming();
            // Checked only after the clock runs again, so a pause is matched by a resume even when
            // the loop is left.
            if (!shown) {
                state.SkipWithError("the grid was never painted");
                break;
            }
        }
        if (!switchView(*harness, toGrid)) {
            state.SkipWithError("the other view was never painted");
            break;
        }
        if (toGrid) {
            state.PauseTiming();
            const bool back = switchView(*harness, false);
            state.ResumeTiming();
            if (!back) {
                state.SkipWithError("the list was never painted again");
                break;
            }
        }
    }
}

void BM_FavoritesListToGrid(benchmark::State &state) {
    switchBenchmark(state, true);
}
BENCHMARK(BM_FavoritesListToGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FavoritesGridToList(benchmark::State &state) {
    switchBenchmark(state, false);
}
BENCHMARK(BM_FavoritesGridToList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // Lets the benchmark run without a display, while a platform chosen by the user is kept.
    // QApplication loads its platform plugin on construction, so this must come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Points the standard paths at test folders, away from the user's own data, before anything
    // asks for them.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
