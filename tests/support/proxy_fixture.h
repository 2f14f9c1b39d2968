#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>

/// A real proxy on 127.0.0.1 for tests: tinyproxy as the HTTP proxy, or dante (danted) as the
/// SOCKS4 and SOCKS5 proxy, each with its own config and log in a temporary folder. The port
/// is free when chosen; start() returns once it accepts connections.
class ProxyFixture {
public:
    enum class Kind { Http, Socks };

    /// `verboseLog`: dante also logs which SOCKS version each client spoke (slower).
    explicit ProxyFixture(Kind kind, bool verboseLog = true);
    ~ProxyFixture();
    ProxyFixture(const ProxyFixture &) = delete;
    ProxyFixture &operator=(const ProxyFixture &) = delete;

    /// Throws std::runtime_error when the proxy does not come up.
    void start();
    void stop();

    [[nodiscard]] int port() const { return port_; }
    /// "<scheme>://127.0.0.1:<port>", e.g. scheme "socks5".
    [[nodiscard]] QUrl url(const QString &scheme) const;

    /// The proxy's log as written so far.
    [[nodiscard]] QString log() const;
    /// Waits until the log holds `text`; false when `limit` passes first.
    [[nodiscard]] bool waitForLog(const QString &text,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    /// Waits until the log shows that this proxy, spoken to as `scheme`, carried a request for
    /// `path` on the loopback origin at `originPort` (a SOCKS log names the connection only).
    [[nodiscard]] bool carried(const QString &scheme, int originPort, const QString &path) const;

private:
    void writeConfig();
    [[nodiscard]] bool waitUntilListening(std::chrono::milliseconds limit);

    Kind kind_;
    bool verboseLog_;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
