// Streams a large body from a loopback server through HttpClient: throughput and peak RSS.
#include "platform/net/http_client.h"
#include "tests/support/local_http_server.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

namespace {

constexpr size_t kBlock = 1024 * 1024;

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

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

void BM_StreamBody(benchmark::State &state) {
    const auto bodySize = static_cast<size_t>(state.range(0));
    static const std::string block(kBlock, 'x');
    LocalHttpServer server;
    server.server().Get("/body", [bodySize](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(bodySize, "application/octet-stream",
                                      [](size_t, size_t length, httplib::DataSink &sink) {
                                          return sink.write(block.data(), std::min(length, kBlock));
                                      });
    });
    server.start();
    HttpClient client;
    for (auto _ : state) {
        const qint64 received = QCoro::waitFor(drain(client, server.url(QStringLiteral("/body"))));
        if (received != static_cast<qint64>(bodySize)) {
            state.SkipWithError("short body");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bodySize));
    state.counters["peak_rss_MiB"] = static_cast<double>(peakRssKiB()) / 1024.0;
}

// Smaller body first: a flat peak RSS across sizes shows memory does not follow body size.
BENCHMARK(BM_StreamBody)
    ->Arg(64LL << 20)
    ->Arg(1LL << 30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
