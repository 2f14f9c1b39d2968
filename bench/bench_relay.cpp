// Loopback relay: throughput of a long stream from a local origin to a reading client, the
// first-byte latency the relay adds, and peak memory against stream length; with and without a
// SOCKS5 proxy (dante) between relay and origin. BM_RelayStream measures a warmed relay;
// BM_RelayStreamFresh runs the relay in a fresh process for every transfer (its first).
//
// Child modes, also used by bench/compare: `bench_relay --origin` serves "GET /bytes/<n>" and
// prints "origin-port <port>"; `bench_relay --relay <origin URL>` relays that URL, prints
// "relay-url <url>", and when its standard input closes prints "cpu-seconds" and "peak-rss-kb"
// of its whole life and exits.

#include "bench/support/bench_mode.h"
#include "bench/support/child_process.h"
#include "bench/support/process_usage.h"
#include "platform/net/proxy_http_server.h"
#include "tests/support/proxy_fixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoroTask>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kMiB = 1024 * 1024;

// Returns a connected, blocking descriptor that the caller must close. On a failed connect the
// descriptor is closed here before the throw, so the caller has nothing to release.
int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("connect failed");
    }
    // With Nagle's algorithm off, a small write is not held back to be merged with later ones,
    // which would distort the latency figures.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// An origin on its own thread that answers "GET /bytes/<n>" with n bytes as fast as the
// socket takes them, one connection at a time.
class BulkOrigin {
public:
    // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname reads the
    // choice back. The socket already listens when the thread starts, so a client may connect as
    // soon as the constructor returns.
    BulkOrigin() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            throw std::runtime_error("origin cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The flag is set before the shutdown, so that when the blocked accept returns with an error,
    // the loop in serve sees it and ends. The join waits for that, and also for an answer still
    // being sent.
    ~BulkOrigin() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    [[nodiscard]] int port() const { return port_; }

private:
    void serve() {
        // One block is built up front and reused for every send, so making the data costs nothing
        // during a transfer.
        const std::string block(kMiB, 'a');
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            std::string request;
            char buffer[4096];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends the headers, or until the peer closes.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(got));
            }
            const size_t at = request.find("/bytes/");
            // stoll stops at the first character that is not a digit, so "/bytes/1048576 HTTP/1.1"
            // gives 1048576. A request without "/bytes/" gets an empty body.
            const std::int64_t total =
                at == std::string::npos ? 0 : std::stoll(request.substr(at + 7));
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                std::to_string(total) + "\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            std::int64_t sent = 0;
            while (sent < total) {
                // The last chunk is cut to what remains. The count then advances by what send
                // really took, so a partial write just leads to another round.
                const auto chunk = static_cast<size_t>(std::min<std::int64_t>(kMiB, total - sent));
                const ssize_t wrote = ::send(fd, block.data(), chunk, MSG_NOSIGNAL);
                // MSG_NOSIGNAL turns a vanished peer into an error result here instead of a
                // SIGPIPE that would end the process.
                if (wrote <= 0) {
                    break;
                }
                sent += wrote;
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    // Atomic because the destructor's thread writes it while the serving thread reads it.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

struct Transfer {
    std::int64_t bodyBytes = 0;
    // Zero means that no body byte has been seen yet; fetch relies on this to set the time once.
    double firstByteSeconds = 0;
};

// Reads one answer to the end on a client thread while the relay's event loop runs here.
Transfer fetch(int port, const std::string &path) {
    // The client thread fills this in, and it is read here only after the join, so it needs no
    // lock.
    Transfer result;
    QEventLoop loop;
    std::thread client([&] {
        const int fd = connectLoopback(port);
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const auto start = Clock::now();
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string head;
        std::unique_ptr<char[]> buffer(new char[kMiB]);
        bool inBody = false;
        // The end of the answer is the closing of the connection, not Content-Length, so the other
        // side must close after each answer.
        while (true) {
            const ssize_t got = ::recv(fd, buffer.get(), kMiB, 0);
            if (got <= 0) {
                break;
            }
            if (inBody) {
                result.bodyBytes += got;
            } else {
                head.append(buffer.get(), static_cast<size_t>(got));
                const size_t end = head.find("\r\n\r\n");
                if (end != std::string::npos) {
                    inBody = true;
                    // Body bytes can share a read with the end of the headers. With 100 bytes
                    // gathered and the blank line found at 76, 100 - 76 - 4 = 20 of them are body.
                    result.bodyBytes = static_cast<std::int64_t>(head.size() - end - 4);
                }
            }
            // The clock stops at the first body byte; a read that brought only headers does not
            // count.
            if (result.bodyBytes > 0 && result.firstByteSeconds == 0) {
                result.firstByteSeconds =
                    std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
        ::close(fd);
        // The queued call is delivered in the loop's own thread, and only once the loop runs. A
        // direct quit before exec had begun would be lost, and exec would then never return.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return result;
}

// Members are destroyed in reverse order, so the relay goes before the proxy and the origin it
// reads from. The destructor stops it while all three still exist.
struct Rig {
    BulkOrigin origin;
    std::unique_ptr<ProxyFixture> dante;
    ProxyHttpServer relay;

    explicit Rig(bool socks5) {
        if (socks5) {
            dante = std::make_unique<ProxyFixture>(ProxyFixture::Kind::Socks, false);
            dante->start();
            // The proxy is running and set on the relay before the relay starts.
            relay.setHttpProxy(dante->url(QStringLiteral("socks5")));
        }
        QCoro::waitFor(relay.start());
    }
    ~Rig() { QCoro::waitFor(relay.stop()); }

    // Registers an origin URL of the given length with the relay and returns only the path;
    // callers connect to the relay's port themselves.
    std::string relayPath(std::int64_t bytes) {
        const QUrl local = relay.addUriAudioSource(
            QUrl(QStringLiteral("http://127.0.0.1:%1/bytes/%2").arg(origin.port()).arg(bytes)));
        return local.path().toStdString();
    }
};

// args: SOCKS5 proxy (0/1), stream length in MiB.
void BM_RelayStream(benchmark::State &state) {
    Rig rig(state.range(0) != 0);
    const std::int64_t bytes = state.range(1) * kMiB;
    const std::string path = rig.relayPath(bytes);
    for (auto _ : state) {
        const Transfer transfer = fetch(rig.relay.port(), path);
        if (transfer.bodyBytes != bytes) {
            state.SkipWithError("short body");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    // The origin and client threads live in this process too, so their memory is part of this
    // figure.
    state.counters["peak_rss_MiB"] = static_cast<double>(processusage::peakRssKiB()) / 1024.0;
}

// args: 0 direct to the origin, 1 through the relay, 2 through the relay and SOCKS5.
void BM_FirstByte(benchmark::State &state) {
    const int route = static_cast<int>(state.range(0));
    Rig rig(route == 2);
    // With a one-byte body, the first body byte is also the last, so the length of the stream
    // plays no part.
    const std::string path = route == 0 ? "/bytes/1" : rig.relayPath(1);
    const int port = route == 0 ? rig.origin.port() : rig.relay.port();
    double total = 0;
    for (auto _ : state) {
        // Sums fetch's own measure, which starts after the connection is made; the benchmark's
        // reported time also covers connecting and the client thread.
        total += fetch(port, path).firstByteSeconds;
    }
    // A mean in microseconds: a total of 0.05 s over 200 iterations gives 250.
    state.counters["first_byte_us"] =
        benchmark::Counter(total * 1e6 / static_cast<double>(state.iterations()));
}

constexpr auto kOriginFlag = "--origin";
constexpr auto kRelayFlag = "--relay";

int runOrigin() {
    BulkOrigin origin;
    std::printf("origin-port %d\n", origin.port());
    // Output to a pipe is buffered in full, so without the flush a parent would wait for the port
    // in vain.
    std::fflush(stdout);
    // Serves until standard input closes.
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

// Needs the origin URL in argv[2]; main checks that it is there.
int runRelay(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ProxyHttpServer relay;
    QCoro::waitFor(relay.start());
    const QUrl local = relay.addUriAudioSource(QUrl(QString::fromLocal8Bit(argv[2])));
    std::printf("relay-url %s\n", local.toString().toUtf8().constData());
    std::fflush(stdout);
    // Watching standard input through the event loop lets the relay go on serving while it waits
    // for the end of input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            // A closed input stays readable, so the notifier would keep firing if it were left
            // enabled.
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    QCoreApplication::exec();
    // Both figures are taken before the relay is stopped, so the cost of stopping it is not in
    // them.
    childprocess::report("cpu-seconds", processusage::cpuSeconds());
    childprocess::report("peak-rss-kb", static_cast<double>(childprocess::peakRssKb()));
    QCoro::waitFor(relay.stop());
    return 0;
}

// args: stream length in MiB.
void BM_RelayStreamFresh(benchmark::State &state) {
    // The origin and the reading client stay in the parent, which keeps their processor time and
    // memory out of the child's figures.
    BulkOrigin origin;
    const std::int64_t bytes = state.range(0) * kMiB;
    const QString source =
        QStringLiteral("http://127.0.0.1:%1/bytes/%2").arg(origin.port()).arg(bytes);
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(childprocess::selfPath(), {QLatin1String(kRelayFlag), source});
        QUrl url;
        // Each wait lasts at most 30 seconds and fails if the child ends, which leaves the URL
        // empty. Only whole lines are read; a partial one stays buffered for the next round.
        while (url.isEmpty() && child.waitForReadyRead(30000)) {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("relay-url ")) {
                    // "relay-url " is 10 characters long, so the URL starts at index 10.
                    url = QUrl(QString::fromUtf8(line.mid(10)));
                }
            }
        }
        if (url.isEmpty()) {
            state.SkipWithError("the relay did not start");
            return;
        }
        const auto start = Clock::now();
        const Transfer transfer = fetch(url.port(), url.path().toStdString());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Closing the child's standard input is its signal to report and exit, so it must come
        // before the wait and after the transfer.
        child.closeWriteChannel();
        child.waitForFinished(30000);
        QHash<QByteArray, double> figures;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            // Only lines of exactly two words are taken as a name and a number; others are
            // skipped.
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() == 2) {
                figures.insert(parts[0], parts[1].toDouble());
            }
        }
        if (transfer.bodyBytes != bytes) {
            state.SkipWithError("short body");
            return;
        }
        // Manual timing takes this value alone, so starting and ending the child are not counted.
        state.SetIterationTime(seconds);
        // Scales processor time to one GiB: 64 MiB is 0.0625 GiB, so 0.5 s of it would be shown as
        // 8.
        const double gib = static_cast<double>(bytes) / static_cast<double>(1LL << 30);
        state.counters["MB_per_s"] = static_cast<double>(bytes) / 1e6 / seconds;
        state.counters["cpu_s_per_GiB"] = figures.value("cpu-seconds") / gib;
        state.counters["peak_rss_MiB"] = figures.value("peak-rss-kb") / 1024.0;
    }
}

} // namespace

BENCHMARK(BM_RelayStreamFresh)
    ->ArgNames({"MiB"})
    ->Arg(64)
    ->Arg(1024)
    ->Iterations(1)
    ->Repetitions(benchmode::pick(5, 1))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Wall time is used because the work is spread over several threads, and the main thread's
// processor time would miss part of it.
BENCHMARK(BM_RelayStream)
    ->ArgNames({"socks5", "MiB"})
    ->Args({0, 64})
    ->Args({0, 1024})
    ->Args({1, 64})
    ->Args({1, 1024})
    ->Iterations(1)
    ->Repetitions(benchmode::pick(3, 1))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_FirstByte)
    ->ArgNames({"route"})
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

int main(int argc, char **argv) {
    // The child modes are handled before the benchmark library sees the arguments, since it would
    // report their flags as unrecognized.
    if (argc > 1 && std::strcmp(argv[1], kOriginFlag) == 0) {
        return runOrigin();
    }
    if (argc > 2 && std::strcmp(argv[1], kRelayFlag) == 0) {
        return runRelay(argc, argv);
    }
    // The application object must exist before the benchmarks run, as they rely on Qt event loops.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
