#pragma once

#include "tools/standin/server/account_store.h"
#include "tools/standin/server/catalogue.h"
#include "tools/standin/server/fault_injector.h"
#include "tools/standin/server/standin_options.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}
class MediaLibrary;
class HlsMedia;
class Router;
class CatalogueEndpoints;
class LogoEndpoints;
class StreamEndpoints;
class HlsEndpoints;
class Id3HlsEndpoints;
class FaultEndpoints;
class IpLookupEndpoints;
class AccountEndpoints;

/// The local stand-in of the cloud service: the catalogue API, accounts with their synced
/// state, station logos, live MP3/AAC/HLS streams, an IP geolocation lookup and fault injection,
/// served on 127.0.0.1 from its own threads until stopped.
///
/// Tests start one in-process (port 0 lets the system pick) and read port() or url().
class StandinServer {
public:
    explicit StandinServer(StandinOptions options = {});
    ~StandinServer();
    StandinServer(const StandinServer &) = delete;
    StandinServer &operator=(const StandinServer &) = delete;

    /// Prepares the media (generated on first use of a data folder), binds and starts serving;
    /// returns once connections are accepted. Throws std::runtime_error.
    void start();
    /// Ends every open stream and stops serving.
    void stop();

    [[nodiscard]] int port() const { return port_; }
    /// "http://127.0.0.1:<port>"
    [[nodiscard]] std::string origin() const { return origin_; }
    /// The origin followed by `path`.
    [[nodiscard]] QUrl url(const QString &path = QStringLiteral("/")) const;

    [[nodiscard]] Catalogue &catalogue() { return catalogue_; }

    /// Adds a fault (see FaultInjector), or with "kind" "disable" and "station" an id, disables
    /// that station. Returns what was added. Throws std::invalid_argument.
    nlohmann::ordered_json injectFault(const nlohmann::ordered_json &spec);
    /// Removes every fault and enables every station again.
    void clearFaults();
    /// {"faults": [rules], "disabled": [station ids]}
    [[nodiscard]] nlohmann::ordered_json faults() const;

private:
    StandinOptions options_;
    Catalogue catalogue_;
    FaultInjector faults_;
    AccountStore accounts_;
    std::unique_ptr<MediaLibrary> media_;
    std::unique_ptr<HlsMedia> hlsMedia_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<CatalogueEndpoints> catalogueEndpoints_;
    std::unique_ptr<LogoEndpoints> logoEndpoints_;
    std::unique_ptr<StreamEndpoints> streamEndpoints_;
    std::unique_ptr<HlsEndpoints> hlsEndpoints_;
    std::unique_ptr<Id3HlsEndpoints> id3HlsEndpoints_;
    std::unique_ptr<FaultEndpoints> faultEndpoints_;
    std::unique_ptr<IpLookupEndpoints> ipLookupEndpoints_;
    std::unique_ptr<AccountEndpoints> accountEndpoints_;
    std::atomic<bool> stopping_{false};
    std::chrono::steady_clock::time_point epoch_;
    std::string origin_;
    int port_ = 0;
    std::thread thread_;
};
