#include "tools/standin/server/standin_server.h"

#include "tools/standin/server/account_endpoints.h"
#include "tools/standin/server/calendar_endpoints.h"
#include "tools/standin/server/catalogue_endpoints.h"
#include "tools/standin/server/catalogue_generator.h"
#include "tools/standin/server/facet_endpoints.h"
#include "tools/standin/server/fault_endpoints.h"
#include "tools/standin/server/hls_endpoints.h"
#include "tools/standin/server/hls_media.h"
#include "tools/standin/server/ip_lookup_endpoints.h"
#include "tools/standin/server/logo_endpoints.h"
#include "tools/standin/server/media_library.h"
#include "tools/standin/server/release_endpoints.h"
#include "tools/standin/server/router.h"
#include "tools/standin/server/stream_endpoints.h"

#include <httplib.h>

#include <stdexcept>

namespace {

// Every live stream holds a thread for as long as it plays.
constexpr std::size_t kThreads = 64;
// Short, so that stop() does not wait long for idle keep-alive connections.
constexpr time_t kKeepAliveSeconds = 1;

} // namespace

StandinServer::StandinServer(StandinOptions options)
    : options_(std::move(options)), catalogue_(CatalogueGenerator::generate()),
      accounts_(options_.passwordHashRounds.value_or(AccountStore::kPasswordHashRounds)) {
}

StandinServer::~StandinServer() {
    // Destroying a std::thread that is still joinable would terminate the process.
    stop();
}

void StandinServer::start() {
    // A joinable thread means the server is running, so a second call does nothing.
    if (thread_.joinable()) {
        return;
    }
    if (!media_) {
        const QString dataDir =
            options_.dataDir.isEmpty() ? MediaLibrary::defaultDataDir() : options_.dataDir;
        media_ = MediaLibrary::prepare(dataDir, catalogue_.stations());
        hlsMedia_ = HlsMedia::prepare(dataDir, *media_);
    }
    // Must be reset before serving again; after an earlier stop() the flag is still set and would
    // make every pause() give up at once.
    stopping_ = false;
    // Replacing the server first drops the old routes, whose handlers point to the router and
    // endpoints replaced below.
    server_ = std::make_unique<httplib::Server>();
    // httplib takes ownership of the pool. With all 64 threads held by streams, a further
    // connection waits in its queue.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server_->set_keep_alive_timeout(kKeepAliveSeconds);

    router_ = std::make_unique<Router>(*server_, faults_, stopping_);
    catalogueEndpoints_ = std::make_unique<CatalogueEndpoints>(catalogue_, origin_);
    logoEndpoints_ = std::make_unique<LogoEndpoints>(*media_);
    streamEndpoints_ = std::make_unique<StreamEndpoints>(catalogue_, *media_, *router_, epoch_);
    hlsEndpoints_ = std::make_unique<HlsEndpoints>(catalogue_, *media_, *hlsMedia_, epoch_);
    faultEndpoints_ = std::make_unique<FaultEndpoints>(*this);
    ipLookupEndpoints_ = std::make_unique<IpLookupEndpoints>();
    accountEndpoints_ = std::make_unique<AccountEndpoints>(accounts_);
    catalogueEndpoints_->install(*router_);
    logoEndpoints_->install(*router_);
    streamEndpoints_->install(*router_);
    hlsEndpoints_->install(*router_);
    faultEndpoints_->install(*router_);
    ipLookupEndpoints_->install(*router_);
    accountEndpoints_->install(*router_);
    CalendarEndpoints::install(*router_);
    FacetEndpoints::install(*router_, catalogue_);
    ReleaseEndpoints::install(*router_);

    // The library's default sets SO_REUSEPORT, which lets a second stand-in bind a busy port and
    // take half of its requests. SO_REUSEADDR alone still allows a quick restart.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Binding happens on the caller's thread, so a busy port can be reported as an exception here.
    // Both branches signal failure with a value below 1.
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        port_ = 0;
        throw std::runtime_error("port " + std::to_string(options_.port) +
                                 " on 127.0.0.1 is in use (is another stand-in running?)");
    }
    // The port is known only after binding when the system picks it. Origin and epoch are set
    // before the thread starts, so no request runs while they are being written.
    origin_ = "http://127.0.0.1:" + std::to_string(port_);
    epoch_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // httplib's stop() acts on a running server, so waiting here lets a stop() right after start()
    // end the thread.
    while (!server_->is_running()) {
        std::this_thread::yield();
    }
}

void StandinServer::stop() {
    if (!thread_.joinable()) {
        return;
    }
    // Raised before the join so that streams, delays and stalls waiting in pause() return and free
    // their pool threads.
    stopping_ = true;
    server_->stop();
    thread_.join();
}

QUrl StandinServer::url(const QString &path) const {
    return QUrl(QString::fromStdString(origin_) + path);
}

nlohmann::ordered_json StandinServer::injectFault(const nlohmann::ordered_json &spec) {
    // A disabled station is catalogue state and not a FaultInjector rule, so it is handled apart.
    // The contains() checks come first because [] on a const object needs the key to exist.
    if (spec.is_object() && spec.contains("kind") && spec["kind"] == "disable") {
        if (!spec.contains("station") || !spec["station"].is_string()) {
            throw std::invalid_argument("\"station\" is required");
        }
        const auto station = spec["station"].get<std::string>();
        if (!catalogue_.find(station)) {
            throw std::invalid_argument("Unknown station \"" + station + "\"");
        }
        catalogue_.disable(station);
        return {{"kind", "disable"}, {"station", station}};
    }
    return FaultInjector::toJson(faults_.add(spec));
}

void StandinServer::clearFaults() {
    // Both places that injectFault() writes to have to be reset.
    faults_.clear();
    catalogue_.enableAll();
}

nlohmann::ordered_json StandinServer::faults() const {
    return {{"faults", faults_.describe()}, {"disabled", catalogue_.disabledIds()}};
}
