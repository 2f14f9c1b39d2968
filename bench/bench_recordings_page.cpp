// Listing a recordings folder of 1,000 recordings over 100 days: the library's listing alone
// (walk the tree, read every side file, sort), and the recordings page from its creation to the
// painted list.

#include "recording/recording_info.h"
#include "recording/recording_library.h"
#include "ui/recordings/recording_list_model.h"
#include "ui/recordings/recording_list_view.h"
#include "ui/recordings/recordings_page.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

constexpr int kDays = 100;
constexpr int kPerDay = 10;
constexpr int kWaitLimitMs = 20000;

// A recordings tree as the recorder leaves it: a folder per day, each audio file with its side
// file. The audio is a few kilobytes; listing reads only its size.
class RecordingsTree {
public:
    RecordingsTree() {
        const QDateTime first(QDate(2025, 1, 1), QTime(8, 0));
        const QByteArray audio(4096, '\xff');
        for (int day = 0; day < kDays; ++day) {
            for (int i = 0; i < kPerDay; ++i) {
                RecordingInfo info;
                info.startedAt = first.addDays(day).addSecs(qint64{i} * 1800);
                info.stationId = QStringLiteral("s%1").arg(i);
                info.stationName = QStringLiteral("Station %1").arg(i);
                info.format = QStringLiteral("mp3");
                info.reason = QStringLiteral("stopped");
                info.bytes = audio.size();
                info.seconds = 1800;
                const QString folder = root() + QLatin1Char('/') + recordingDate(info.startedAt);
                QDir().mkpath(folder);
                info.path = folder + QStringLiteral("/Station %1_%2.mp3")
                                         .arg(i)
                                         .arg(info.startedAt.toString(QStringLiteral("HH-mm-ss")));
                write(info.path, audio);
                write(info.path + QStringLiteral(".json"), info.toJsonText());
            }
        }
    }

    [[nodiscard]] QString root() const { return folder_.filePath(QStringLiteral("recordings")); }

private:
    static void write(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
    }

    QTemporaryDir folder_;
};

RecordingsTree &tree() {
    static RecordingsTree recordings;
    return recordings;
}

void BM_RecordingLibraryList(benchmark::State &state) {
    const RecordingLibrary library(tree().root(), nullptr);
    for (auto _ : state) {
        const QList<SavedRecording> listed = QCoro::waitFor(library.list());
        if (listed.size() != qsizetype{kDays} * kPerDay) {
            state.SkipWithError("not every recording was listed");
            break;
        }
        benchmark::DoNotOptimize(listed.data());
    }
}
BENCHMARK(BM_RecordingLibraryList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page's first refresh through to its list painted with every recording.
void BM_RecordingsPageFirstPaint(benchmark::State &state) {
    const QString root = tree().root();
    for (auto _ : state) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(kWaitLimitMs);
        auto page = std::make_unique<RecordingsPage>([root]() -> QCoro::Task<RecordingLibrary> {
            co_return RecordingLibrary(root, nullptr);
        });
        page->resize(420, 760);
        page->show();
        // The listing may end before the constructor returns; else it ends on the event loop.
        if (page->loading()) {
            QObject::connect(page.get(), &RecordingsPage::refreshed, &loop, &QEventLoop::quit);
            loop.exec();
        }
        page->list()->viewport()->repaint();
        const bool painted = page->list()->recordingModel()->rowCount() == kDays * kPerDay;
        if (!painted) {
            state.SkipWithError("the list was never painted");
            break;
        }
    }
}
BENCHMARK(BM_RecordingsPageFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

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
