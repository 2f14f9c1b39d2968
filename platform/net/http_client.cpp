/*
 * Validates requests and proxy rules up front, then hands each accepted request to a new
 * HttpResponse that runs on the client's shared CurlMulti. The proxy rule is translated once, at
 * construction, and its URL goes to every transfer. The pointer to the CurlMulti doubles as the
 * open state: close() cancels what is attached and resets it, after which send() still checks its
 * arguments but returns a response that has already failed.
 */
#include "platform/net/http_client.h"

#include "platform/net/curl_multi.h"
#include "platform/net/http_cancelled_error.h"

#include "build_settings.h"

#include <QRegularExpression>

#include <stdexcept>

// proxyUrl_ reads options_, not the moved-from parameter, so options_ must stay declared before
// it. An empty rule skips the parser, which would reject it.
HttpClient::HttpClient(HttpClientOptions options, QObject *parent)
    : QObject(parent), options_(std::move(options)),
      proxyUrl_(options_.proxyRule.isEmpty() ? QByteArray() : proxyUrlForRule(options_.proxyRule)),
      multi_(std::make_unique<CurlMulti>()) {
}

HttpClient::~HttpClient() {
    close();
}

std::unique_ptr<HttpResponse> HttpClient::send(const HttpRequest &request) {
    const QString scheme = request.url.scheme();
    if (!request.url.isValid() || request.url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw std::invalid_argument("Not an http(s) URL: " +
                                    request.url.toDisplayString().toStdString());
    }
    // A line break or NUL in a field would smuggle extra header lines into the request.
    for (const auto &[name, value] : request.headers.fields()) {
        for (const QByteArray *field : {&name, &value}) {
            if (field->contains('\r') || field->contains('\n') || field->contains('\0')) {
                throw std::invalid_argument("Header field with a line break or NUL: " +
                                            name.toStdString());
            }
        }
    }
    if (!multi_) {
        return std::unique_ptr<HttpResponse>(
            new HttpResponse(std::make_exception_ptr(HttpCancelledError())));
    }
    return std::unique_ptr<HttpResponse>(new HttpResponse(
        multi_.get(), request, proxyUrl_, static_cast<long>(options_.connectTimeout.count())));
}

void HttpClient::close() {
    if (!multi_) {
        return;
    }
    // cancel() detaches each response from multi_ during the loop; responses() returns a copy, so
    // the iteration is not disturbed.
    for (HttpResponse *response : multi_->responses()) {
        response->cancel();
    }
    multi_.reset();
}

bool HttpClient::isClosed() const {
    return !multi_;
}

QByteArray HttpClient::defaultUserAgent() {
    static const QByteArray agent = QByteArray("Quillon/") + kClientVersion;
    return agent;
}

QByteArray HttpClient::proxyUrlForRule(const QString &rule) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(PROXY|SOCKS4|SOCKS5) (\[[0-9A-Fa-f:.]+\]|[^\s:/@\[\]]+):(\d{1,5})$)"));
    const auto match = pattern.match(rule.trimmed());
    // No match becomes port 0, so one range check refuses both bad syntax and ports such as 70000,
    // which the five-digit pattern lets through.
    const int port = match.hasMatch() ? match.captured(3).toInt() : 0;
    if (port < 1 || port > 65535) {
        throw std::invalid_argument("Malformed proxy rule: " + rule.toStdString());
    }
    const QString kind = match.captured(1);
    // SOCKS5 resolves names at the proxy, so lookups do not leak around it.
    const QString scheme = kind == QLatin1String("PROXY")    ? QStringLiteral("http")
                           : kind == QLatin1String("SOCKS4") ? QStringLiteral("socks4")
                                                             : QStringLiteral("socks5h");
    return QStringLiteral("%1://%2:%3").arg(scheme, match.captured(2)).arg(port).toUtf8();
}
