#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class HttpClient;

/// Time limits of one cloud call. The open, head and body phases are bounded separately.
struct RadioApiLimits {
    /// Connection (name resolution, TCP, TLS), enforced by the HTTP client.
    std::chrono::milliseconds connect = std::chrono::seconds(10);
    std::chrono::milliseconds open = std::chrono::seconds(15);
    /// Sending the request (body included) and receiving the response head.
    std::chrono::milliseconds head = std::chrono::seconds(20);
    std::chrono::milliseconds body = std::chrono::seconds(20);
};

/// The client identity sent as headers with every call and in the sign-in body:
/// {"clientOs": "macos", "clientVersion": <client version>}.
[[nodiscard]] nlohmann::ordered_json loginClientMetadata();

/// The one client of the cloud service's JSON API.
class RadioApi : public QObject {
    Q_OBJECT

public:
    /// Query parameters in the order they are sent.
    using Query = QList<std::pair<QString, QString>>;

    /// Talks to the build setting API_BASE.
    explicit RadioApi(QObject *parent = nullptr);
    /// Throws std::invalid_argument when `baseUri` is not an acceptable API origin.
    explicit RadioApi(const QUrl &baseUri, RadioApiLimits limits = {}, QObject *parent = nullptr);
    ~RadioApi() override;

    [[nodiscard]] const QUrl &baseUri() const { return baseUri_; }
    /// Scheme "://" host, with ":" and the port only when it is not the scheme's default.
    /// Keys the local caches and the keychain item.
    [[nodiscard]] QString origin() const;

    [[nodiscard]] const std::optional<QString> &token() const { return token_; }
    /// The session token sent as a bearer token; nullopt when signed out.
    void setToken(std::optional<QString> token) { token_ = std::move(token); }

    /// `method` on "/api/v1/" + `path`, which is percent-encoded as it goes out. Returns the
    /// response object for a status below 300; throws ApiException for any other status,
    /// ApiResponseFormatError when the answer is not a UTF-8 JSON object (whatever the status), and
    /// the HTTP client's failures (SocketError, HttpProtocolError, TimeoutError, HttpCancelledError
    /// after close()).
    QCoro::Task<nlohmann::ordered_json> call(QString method, QString path,
                                             std::optional<nlohmann::ordered_json> body = {},
                                             std::optional<Query> query = {});

    /// Aborts every call in flight; later calls fail with HttpCancelledError.
    void close();

private:
    QUrl baseUri_;
    RadioApiLimits limits_;
    std::unique_ptr<HttpClient> client_;
    std::optional<QString> token_;
};
