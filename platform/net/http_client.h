#pragma once

#include "platform/net/http_request.h"
#include "platform/net/http_response.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

struct HttpClientOptions {
    /// Name resolution, connection and TLS handshake, through any proxy.
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(10);
    /// Empty for a direct connection (environment proxy settings are ignored), else
    /// "PROXY host:port", "SOCKS4 host:port" or "SOCKS5 host:port".
    QString proxyRule;
};

/// The app's HTTP client: libcurl driven by the Qt event loop, one connection pool per client.
/// Every transfer is an HttpResponse owned by the caller.
class HttpClient : public QObject {
    Q_OBJECT

public:
    /// Throws std::invalid_argument for a malformed proxy rule.
    explicit HttpClient(HttpClientOptions options = {}, QObject *parent = nullptr);
    ~HttpClient() override;

    /// Starts the transfer. Throws std::invalid_argument for a URL that is not http(s); after
    /// close() the response fails with HttpCancelledError.
    [[nodiscard]] std::unique_ptr<HttpResponse> send(const HttpRequest &request);

    /// Aborts every transfer in flight; later sends fail.
    void close();
    [[nodiscard]] bool isClosed() const;

    [[nodiscard]] const HttpClientOptions &options() const { return options_; }

    /// The User-Agent sent when a request names none.
    [[nodiscard]] static QByteArray defaultUserAgent();
    /// The libcurl proxy URL for a rule ("socks5h://host:port", ...); throws
    /// std::invalid_argument when the rule is malformed.
    [[nodiscard]] static QByteArray proxyUrlForRule(const QString &rule);

private:
    HttpClientOptions options_;
    QByteArray proxyUrl_;
    std::unique_ptr<CurlMulti> multi_;
};
