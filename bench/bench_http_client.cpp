// Streams a large body from a loopback server through HttpClient: throughput, CPU and peak RSS.
// BM_StreamBody measures a warmed process (the second and later transfers); BM_StreamBodyFresh
// starts this program again for every transfer, so each figure is the first transfer of a fresh
// process, as a listener's first station is. `bench_http_client --fetch <url>` is that child:
// it reports "bytes", "seconds", "cpu-seconds" (the whole process, start-up included) and
// "peak-rss-kb"; bench/compare runs it next to curl.
#include "bench/support/bench_mode.h"
#include "bench/support/child_process.h"
#include "bench/support/process_usage.h"
#include "platform/net/http_client.h"
#include "tests/support/local_http_server.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <cstring>

namespace {

constexpr size_t kBlock = 1024 * 1024;
constexpr auto kFetchFlag = "--fetch";

QCoro::Task<qint64> drain(HttpClient &client, const QUrl &url) {
    HttpRequest request;
    request.url = url;
    auto response = client.send(request);
    co_await response->head();
    qint64 received = 0;
    while (auto chunk = co_await response->readChunk()) {
        received += chunk->size();
    }
    co_return received;
}

// A loopback server answering /body with `bodySize` bytes as fast as the socket takes them.
std::unique_ptr<LocalHttpServer> bodyServer(size_t bodySize) {
    static const std::string block(kBlock, 'x');
    auto server = std::make_unique<LocalHttpServer>();
    server->server().Get("/body", [bodySize](const httplib::Request &,
                                             httplib::Response &response) {
        response.set_content_provider(bodySize, "application/octet-stream",
                                      [](size_t, size_t length, httplib::DataSink &sink) {
                                          return sink.write(block.data(), std::min(length, kBlock));
                                      });
    });
    server->start();
    return server;
}

int runFetch(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    HttpClient client;
    QElapsedTimer timer;
    timer.start();
    const qint64 received = QCoro::waitFor(drain(client, QUrl(QString::fromLocal8Bit(argv[2]))));
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    childprocess::report("seconds", seconds);
    childprocess::report("cpu-seconds", processusage::cpuSeconds());
    childprocess::report("peak-rss-kb", static_cast<double>(processusage::peakRssKiB()));
    childprocess::report("bytes", static_cast<double>(received));
    return 0;
}

void BM_StreamBody(benchmark::State &state) {
    const auto bodySize = static_cast<size_t>(state.range(0));
    const auto server = bodyServer(bodySize);
    HttpClient client;
    const double cpuBefore = processusage::cpuSeconds();
    for (auto _ : state) {
        const qint64 received = QCoro::waitFor(drain(client, server->url(QStringLiteral("/body"))));
        if (received != static_cast<qint64>(bodySize)) {
            state.SkipWithError("short body");
            break;
        }
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(bodySize);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["peak_rss_MiB"] = static_cast<double>(processusage::peakRssKiB()) / 1024.0;
    // Server and client share this process here; the fresh figure below is the client alone.
    state.counters["cpu_s_per_GiB_both_ends"] =
        (processusage::cpuSeconds() - cpuBefore) / (bytes / static_cast<double>(1LL << 30));
}

void BM_StreamBodyFresh(benchmark::State &state) {
    const auto bodySize = static_cast<size_t>(state.range(0));
    const auto server = bodyServer(bodySize);
    const QString url = server->url(QStringLiteral("/body")).toString();
    for (auto _ : state) {
        const auto figures =
            childprocess::run(childprocess::selfPath(), {QLatin1String(kFetchFlag), url},
                              QProcessEnvironment::systemEnvironment(), "bytes");
        if (figures.value("bytes").value != static_cast<double>(bodySize)) {
            state.SkipWithError("short body");
            return;
        }
        const double seconds = figures.value("seconds").value;
        state.SetIterationTime(seconds);
        const double gib = static_cast<double>(bodySize) / static_cast<double>(1LL << 30);
        state.counters["MB_per_s"] = static_cast<double>(bodySize) / 1e6 / seconds;
        state.counters["cpu_s_per_GiB"] = figures.value("cpu-seconds").value / gib;
        state.counters["peak_rss_MiB"] = figures.value("peak-rss-kb").value / 1024.0;
    }
}

// Smaller body first: a flat peak RSS across sizes shows memory does not follow body size.
BENCHMARK(BM_StreamBody)
    ->Arg(64LL << 20)
    ->Arg(1LL << 30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchmode::pick(3, 1));

BENCHMARK(BM_StreamBodyFresh)
    ->Arg(64LL << 20)
    ->Arg(1LL << 30)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(benchmode::pick(5, 1))
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
    if (argc > 2 && std::strcmp(argv[1], kFetchFlag) == 0) {
        return runFetch(argc, argv);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
