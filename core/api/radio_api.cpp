/*
 * Builds, sends and decodes the JSON requests to the cloud service. The constructor checks the
 * base URL before it creates the HTTP client; call() then assembles the URL, query, headers and
 * body from that base and the current token, and awaits connection, head and body one after
 * another. decodeAnswer() parses the bytes first and looks at the status second, so an error
 * answer has to be a JSON object too before it can become an ApiException. A token set while a
 * call is waiting applies from the next call on.
 */
#include "core/api/radio_api.h"

#include "base/errors/app_errors.h"
#include "platform/json/bounded_json.h"
#include "platform/net/http_client.h"
#include "platform/with_time_limit.h"

#include "build_settings.h"

#include <QStringDecoder>

#include <stdexcept>

namespace {

constexpr const char kClientOs[] = "macos";
// Far above any answer of the service; keeps a misbehaving peer from exhausting memory.
constexpr qint64 kMaxBodyBytes = qint64{64} * 1024 * 1024;

// A path in the base is not refused, but call() and origin() take just the scheme, host and port
// from it, so such a path never reaches a request.
void checkOrigin(const QUrl &base) {
    const QString scheme = base.scheme();
    if (!base.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        base.host().isEmpty() || !base.userInfo().isEmpty() || base.hasQuery() ||
        base.hasFragment()) {
        throw std::invalid_argument("API_BASE must be an http(s) origin");
    }
    static const QStringList loopbackHosts = {
        QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("10.0.2.2")};
    if (scheme == QLatin1String("http") && !loopbackHosts.contains(base.host())) {
        throw std::invalid_argument("Use HTTPS for non-loopback API hosts");
    }
}

// application/x-www-form-urlencoded: UTF-8, percent-encoding, a space as "+".
QByteArray formEncode(const QString &text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        // Where char is signed, a byte such as 0xC3 is negative; the cast gives the hex conversion
        // a value from 0 to 255.
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // Padding keeps two digits for small bytes: a newline gives "a", then "0a", then
            // "%0A". A character outside ASCII takes one escape per UTF-8 byte, so "é" becomes
            // "%C3%A9".
            out += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        }
    }
    return out;
}

// A value that is not a string is given as its JSON text, so a numeric code 42 becomes "42"
// instead of raising a type error.
QString textOf(const nlohmann::ordered_json &value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

nlohmann::ordered_json decodeObject(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    (void)utf8.decode(bytes);
    if (utf8.hasError()) {
        throw ApiResponseFormatError("API response is not valid UTF-8");
    }
    nlohmann::ordered_json json;
    try {
        json = parseJson(bytes, kMaxBodyBytes);
    } catch (const nlohmann::json::parse_error &e) {
        throw ApiResponseFormatError(std::string("API response is not JSON: ") + e.what());
    }
    // Texts such as [] or null are valid JSON but stop here, so callers of call() can rely on an
    // object.
    if (!json.is_object()) {
        throw ApiResponseFormatError("API response is not a JSON object");
    }
    return json;
}

ApiException errorFor(int status, const nlohmann::ordered_json &answer) {
    // The fallback when the answer explains nothing. Status 503 with {"error": {"code": 7}} gives
    // the message "HTTP 503" and the code "7"; without an "error" object the code stays empty.
    QString message = QStringLiteral("HTTP %1").arg(status);
    QString code;
    const auto error = answer.find("error");
    if (error != answer.end() && error->is_object()) {
        if (const auto m = error->find("message"); m != error->end() && !m->is_null()) {
            message = textOf(*m);
        }
        if (const auto c = error->find("code"); c != error->end() && !c->is_null()) {
            code = textOf(*c);
        }
    }
    return ApiException(status, message, code);
}

} // namespace

nlohmann::ordered_json loginClientMetadata() {
    return {{"clientOs", kClientOs}, {"clientVersion", kClientVersion}};
}

// Delegates, so the build setting goes through the same origin check as a URL passed in and can
// throw as well.
RadioApi::RadioApi(QObject *parent)
    : RadioApi(QUrl(QString::fromUtf8(kApiBase)), RadioApiLimits{}, parent) {
}

RadioApi::RadioApi(const QUrl &baseUri, RadioApiLimits limits, QObject *parent)
    : QObject(parent), baseUri_(baseUri), limits_(limits) {
    checkOrigin(baseUri_);
    client_ = std::make_unique<HttpClient>(HttpClientOptions{limits_.connect, QString()});
}

// Defined here because the header only forward-declares HttpClient, and unique_ptr needs the
// complete type to delete it.
RadioApi::~RadioApi() = default;

QString RadioApi::origin() const {
    QUrl origin;
    origin.setScheme(baseUri_.scheme());
    origin.setHost(baseUri_.host());
    const int defaultPort = baseUri_.scheme() == QLatin1String("https") ? 443 : 80;
    if (baseUri_.port() != -1 && baseUri_.port() != defaultPort) {
        origin.setPort(baseUri_.port());
    }
    return origin.toString(QUrl::FullyEncoded);
}

QCoro::Task<nlohmann::ordered_json> RadioApi::call(QString method, QString path,
                                                   std::optional<nlohmann::ordered_json> body,
                                                   std::optional<Query> query) {
    HttpRequest request;
    request.method = method.toLatin1();
    request.url.setScheme(baseUri_.scheme());
    request.url.setHost(baseUri_.host());
    request.url.setPort(baseUri_.port());
    // The path arrives percent-encoded; decoding it here would turn an encoded "/" into a
    // separator, and encoding it again would double every "%".
    request.url.setPath(QStringLiteral("/api/v1/") + path, QUrl::TolerantMode);
    if (query) {
        QByteArray encoded;
        for (const auto &[key, value] : *query) {
            if (!encoded.isEmpty()) {
                encoded += '&';
            }
            // Keys and values are encoded separately, so "=" and "&" inside them cannot split a
            // pair: ("q", "a b") and ("offset", "0") give "q=a+b&offset=0".
            encoded += formEncode(key) + '=' + formEncode(value);
        }
        request.url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    request.headers.append("Content-Type", "application/json; charset=utf-8");
    request.headers.append("X-Client-OS", kClientOs);
    request.headers.append("X-Client-Version", kClientVersion);
    // A token that would break the header line is no token at all.
    if (token_ && !token_->contains(QLatin1Char('\r')) && !token_->contains(QLatin1Char('\n')) &&
        !token_->contains(QChar(0))) {
        request.headers.append("Authorization", "Bearer " + token_->toUtf8());
    }
    if (body) {
        request.body = QByteArray::fromStdString(body->dump());
    }

    // Nothing below touches this object: the response and the limits belong to the call, and
    // close() or destruction reach it through the client, failing the awaits.
    const RadioApiLimits limits = limits_;
    // The coroutine owns the response, so an exception from one of the awaits below also releases
    // it. The three limits add up: with the defaults a call may wait 15 + 20 + 20 = 55 seconds.
    const std::unique_ptr<HttpResponse> response = client_->send(request);
    co_await withTimeLimit(response->connected(), limits.open);
    const HttpResponseHead head = co_await withTimeLimit(response->head(), limits.head);
    const QByteArray bytes = co_await withTimeLimit(response->readAll(kMaxBodyBytes), limits.body);
    co_return decodeAnswer(head.status, bytes);
}

nlohmann::ordered_json RadioApi::decodeAnswer(int status, const QByteArray &body) {
    nlohmann::ordered_json answer = decodeObject(body);
    // A 3xx that gets this far counts as a failure too. StationCatalogue tells a 404 by the
    // ApiException thrown here, which takes a 404 whose body is a JSON object.
    if (status >= 300) {
        throw errorFor(status, answer);
    }
    return answer;
}

void RadioApi::close() {
    client_->close();
}
