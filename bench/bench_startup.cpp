// Start-up figures of App: the time from the start of a process to its first painted frame, and
// the peak resident memory once it sits idle. Each repetition starts this program again in child
// mode, which opens the Quillon program's window (its plugins registered, App loaded and shown)
// with fresh (empty) user folders.
//
// The reported time runs from just before the parent starts the child to the parent reading the
// child's report. Counters add the child's own view: from the kernel's start time of the
// process (/proc/self/stat) and from its main().

#include "bench/support/bench_mode.h"
#include "bench/support/child_process.h"
#include "host/host_setup.h"
#include "host/main_window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

namespace {

constexpr auto kChildFlag = "--child";
constexpr int kIdleMs = 3000;

// Reports the first frame once the first paint of App's root has finished, then idles and
// reports the peak resident memory.
class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(QElapsedTimer &sinceMain) : sinceMain_(sinceMain) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] {
                childprocess::report("first-frame-main-ms",
                                     static_cast<double>(sinceMain_.nsecsElapsed()) / 1e6);
                childprocess::report("first-frame-ms", childprocess::msSinceProcessStart());
                QTimer::singleShot(kIdleMs, this, [] {
                    childprocess::report("peak-rss-kb",
                                         static_cast<double>(childprocess::peakRssKb()));
                    QCoreApplication::quit();
                });
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &sinceMain_;
    bool seen_ = false;
};

int runChild(int argc, char **argv) {
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    MainWindow window(HostSetup::system(QStringLiteral(QUILLON_APP_LIBRARY)));
    // The program's path alone: no alarm launch.
    window.start({QCoreApplication::applicationFilePath()});
    FirstPaintProbe probe(sinceMain);
    window.centralWidget()->installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}

void BM_StartupToFirstFrame(benchmark::State &state) {
    for (auto _ : state) {
        // A first start: no caches, no settings, nothing of the user's touched.
        const QTemporaryDir home;
        const auto figures =
            childprocess::run(childprocess::selfPath(), {QLatin1String(kChildFlag)},
                              childprocess::freshUserEnvironment(home.path()), "peak-rss-kb");
        const auto frame = figures.value("first-frame-ms");
        const auto rss = figures.value("peak-rss-kb");
        if (frame.value < 0 || rss.value < 0) {
            state.SkipWithError("the child did not report its figures");
            return;
        }
        state.SetIterationTime(frame.parentMs / 1000.0);
        state.counters["proc_start_to_first_frame_ms"] = frame.value;
        state.counters["main_to_first_frame_ms"] = figures.value("first-frame-main-ms").value;
        state.counters["peak_rss_idle_MB"] = rss.value / 1024.0;
    }
}
BENCHMARK(BM_StartupToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(benchmode::pick(5, 1))
    ->ComputeStatistics("min", childprocess::minimum)
    ->ComputeStatistics("max", childprocess::maximum);

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) {
        return runChild(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
