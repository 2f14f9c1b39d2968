// Start-up figures of App: the time from starting a process to its first painted frame, and
// the peak resident memory once it sits idle. Each iteration starts this program again in child
// mode, which loads App the way the Quillon program does, with fresh (empty) user folders.

#include "embedding/app_engine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr auto kChildFlag = "--child";
constexpr int kIdleMs = 3000;
constexpr int kChildLimitMs = 30000;

QString selfPath;

long peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression hwm(QStringLiteral("VmHWM:\\s+(\\d+)"));
    const auto match = hwm.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// Reports "first-frame <ms>" after the first paint of App's root has finished, then idles and
// reports "peak-rss-kb <kB>".
class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(QElapsedTimer &sinceStart) : sinceStart_(sinceStart) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] {
                std::printf("first-frame %.2f\n",
                            static_cast<double>(sinceStart_.nsecsElapsed()) / 1e6);
                std::fflush(stdout);
                QTimer::singleShot(kIdleMs, this, [] {
                    std::printf("peak-rss-kb %ld\n", peakRssKb());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &sinceStart_;
    bool seen_ = false;
};

int runChild(int argc, char **argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication application(argc, argv);
    QMainWindow window;
    AppEngine engine(QStringLiteral(QUILLON_APP_LIBRARY));
    QWidget *root = engine.run();
    FirstPaintProbe probe(sinceStart);
    root->installEventFilter(&probe);
    window.setCentralWidget(root);
    window.resize(root->sizeHint());
    window.show();
    return QApplication::exec();
}

struct ChildFigures {
    double firstFrameMs = -1;
    double inProcessMs = -1;
    double peakRssMb = -1;
};

ChildFigures runOnce() {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // A first start: no caches, no settings, nothing of the user's touched.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ChildFigures figures;
    const auto started = std::chrono::steady_clock::now();
    child.start(selfPath, {QLatin1String(kChildFlag)});
    while (child.waitForReadyRead(kChildLimitMs)) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("first-frame ")) {
                figures.firstFrameMs = std::chrono::duration<double, std::milli>(
                                           std::chrono::steady_clock::now() - started)
                                           .count();
                figures.inProcessMs = line.mid(12).toDouble();
            } else if (line.startsWith("peak-rss-kb ")) {
                figures.peakRssMb = line.mid(12).toDouble() / 1024.0;
            }
        }
        if (figures.peakRssMb >= 0) {
            break;
        }
    }
    child.waitForFinished(kChildLimitMs);
    return figures;
}

void BM_StartupToFirstFrame(benchmark::State &state) {
    double rss = 0;
    double inProcess = 0;
    int runs = 0;
    for (auto _ : state) {
        const ChildFigures figures = runOnce();
        if (figures.firstFrameMs < 0 || figures.peakRssMb < 0) {
            state.SkipWithError("the child did not report its figures");
            return;
        }
        state.SetIterationTime(figures.firstFrameMs / 1000.0);
        rss = std::max(rss, figures.peakRssMb);
        inProcess += figures.inProcessMs;
        ++runs;
    }
    state.counters["peak_rss_idle_MB"] = rss;
    state.counters["in_process_first_frame_ms"] = runs ? inProcess / runs : 0;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) {
        return runChild(argc, argv);
    }
    selfPath = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
