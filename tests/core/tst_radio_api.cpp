/*
 * Runs RadioApi against real local sockets and checks which base addresses it accepts, what it
 * puts on the wire, and how bad answers and broken connections turn into exceptions. A shared HTTP
 * server records each request and sends the answer a test prepared with reply(); init resets both
 * before every test and data row. Tests that need a stalled or absent peer make their own. Server
 * handlers run on other threads, so the records and the prepared answer share one mutex. Failures
 * are caught inside the coroutine, carried out as an exception_ptr, and then checked for type,
 * network class and displayed text.
 */
#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/errors/network_failure.h"
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "platform/net/http_cancelled_error.h"
#include "platform/net/network_error.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/scripted_http_peer.h"

#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <httplib.h>

#include <functional>
#include <mutex>

using namespace std::chrono_literals;
using nlohmann::ordered_json;

namespace {

// A copy of one request, since httplib's own request object is gone once the handler has returned.
struct Seen {
    std::string method;
    // The target as sent, query included and not decoded, so tests can compare the exact
    // percent-encoding.
    std::string target;
    httplib::Headers headers;
    std::string body;
};

// A task cannot carry an exception_ptr as its value directly.
struct Failure {
    // Null when the call succeeded.
    std::exception_ptr error;
};

// The failure of `call`, or none when it succeeds.
QCoro::Task<Failure> failureOf(QCoro::Task<ordered_json> call) {
    try {
        co_await std::move(call);
    } catch (...) {
        // An exception_ptr keeps the exception and its real type alive after the catch block, so
        // the test can examine it outside the coroutine.
        co_return Failure{std::current_exception()};
    }
    co_return Failure{};
}

// Tells whether the failure is an E or derived from it, by throwing it again and seeing which
// handler takes it. The pointer must not be null, because std::rethrow_exception is undefined for
// a null one.
template <typename E> bool is(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Returns a copy of the ApiException so its fields can be read after the handler ends, or nothing
// for another type. A null pointer is not allowed here either.
std::optional<ApiException> apiFailure(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

class TestRadioApi : public QObject {
    Q_OBJECT

private:
    LocalHttpServer server_;
    // Guards seen_ and the three reply fields, which the test thread and the server's handler
    // threads both use.
    std::mutex mutex_;
    QList<Seen> seen_;
    int replyStatus_ = 200;
    std::string replyBody_ = "{}";
    std::string replyType_ = "application/json";

    // Sets the answer for the requests that follow, until the next call or the reset in init. It
    // has to be called before the request is made.
    void reply(int status, std::string body, std::string type = "application/json") {
        std::lock_guard lock(mutex_);
        replyStatus_ = status;
        replyBody_ = std::move(body);
        replyType_ = std::move(type);
    }

    // Hands out a copy made under the lock, so a test can go through it without holding the mutex.
    QList<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // The base address has a path on purpose: only its origin may count, so requests must still
    // arrive under /api/v1/.
    RadioApi api(RadioApiLimits limits = {}) {
        return RadioApi(server_.url(QStringLiteral("/ignored/path")), limits);
    }

private slots:
    void initTestCase() {
        auto record = [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(mutex_);
            // Recorded before the redirect check, so a redirected request is counted too.
            seen_.append({request.method, request.target, request.headers, request.body});
            // This path ignores the prepared answer and points to another path on the same server.
            // A client that followed it would show up as a second recorded request.
            if (request.path == "/api/v1/redirect") {
                response.status = 302;
                response.set_header("Location", "/api/v1/target");
                response.set_content("{}", "application/json");
                return;
            }
            response.status = replyStatus_;
            response.set_content(replyBody_, replyType_.c_str());
        };
        auto &http = server_.server();
        // The pattern matches every path, so a request to a wrong one is recorded and fails a
        // comparison instead of ending in a 404 from the server.
        http.Get(R"(/.*)", record);
        http.Post(R"(/.*)", record);
        http.Put(R"(/.*)", record);
        http.Patch(R"(/.*)", record);
        http.Delete(R"(/.*)", record);
        // Started only after the routes are registered, so they do not change while requests are
        // being served.
        server_.start();
    }

    // Qt Test calls this before every data row as well, which is why tests may expect exactly one
    // recorded request.
    void init() {
        std::lock_guard lock(mutex_);
        seen_.clear();
        replyStatus_ = 200;
        replyBody_ = "{}";
        replyType_ = "application/json";
    }

    // Runs even after a failed test, so a language set by one test cannot leak into the next.
    void cleanup() { l10n::setLanguageOverride(QStringLiteral("system")); }

    void cleanupTestCase() { server_.stop(); }

    void originCheck_data() {
        QTest::addColumn<QString>("base");
        // An empty failure means the address must be accepted; otherwise it is the exact text of
        // the exception.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("origin");
        const QString notOrigin = QStringLiteral("API_BASE must be an http(s) origin");
        const QString needHttps = QStringLiteral("Use HTTPS for non-loopback API hosts");
        QTest::newRow("https") << "https://api.example.com"
                               << ""
                               << "https://api.example.com";
        // Port 443 is the default for https, so it disappears from the origin together with the
        // path. Other ports stay, as in the next row.
        QTest::newRow("https default port and path") << "https://api.example.com:443/v9/"
                                                     << ""
                                                     << "https://api.example.com";
        // This address is allowed over plain http although it is no loopback address, while the
        // private address further down is refused.
        QTest::newRow("emulator host with port") << "http://10.0.2.2:8080"
                                                 << ""
                                                 << "http://10.0.2.2:8080";
        QTest::newRow("localhost") << "http://localhost:3000"
                                   << ""
                                   << "http://localhost:3000";
        QTest::newRow("loopback") << "http://127.0.0.1"
                                  << ""
                                  << "http://127.0.0.1";
        QTest::newRow("http elsewhere") << "http://api.example.com" << needHttps << "";
        QTest::newRow("http private address") << "http://192.168.1.2:80" << needHttps << "";
        QTest::newRow("query") << "https://api.example.com/?x=1" << notOrigin << "";
        // A bare question mark counts as a query: QUrl tells an empty query from none at all.
        QTest::newRow("empty query") << "https://api.example.com/?" << notOrigin << "";
        QTest::newRow("fragment") << "https://api.example.com/#top" << notOrigin << "";
        QTest::newRow("user info") << "https://me@api.example.com" << notOrigin << "";
        QTest::newRow("ftp") << "ftp://api.example.com" << notOrigin << "";
        QTest::newRow("no host") << "https:///path" << notOrigin << "";
    }

    void originCheck() {
        QFETCH(QString, base);
        QFETCH(QString, failure);
        QFETCH(QString, origin);
        // Both kinds of mistake are caught: an address wrongly accepted fails the isEmpty check,
        // and one wrongly refused has its exception text compared with an empty string.
        try {
            RadioApi api{QUrl(base)};
            QVERIFY2(failure.isEmpty(), "accepted");
            QCOMPARE(api.origin(), origin);
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), failure);
        }
    }

    void requestFrame_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<ordered_json>>("body");
        QTest::addColumn<std::optional<RadioApi::Query>>("query");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("GET") << "GET"
                             << "stations" << std::optional<ordered_json>()
                             << std::optional<RadioApi::Query>() << QByteArray("/api/v1/stations");
        // Values are form-encoded: a space becomes +, while & becomes %26, a real + becomes %2B,
        // and ä becomes its two UTF-8 bytes, %C3%A4. The parameters keep the order they were given
        // in.
        QTest::newRow("form-encoded query")
            << "GET"
            << "facets" << std::optional<ordered_json>()
            << std::optional<RadioApi::Query>(RadioApi::Query{
                   {"kind", "tag"}, {"q", QStringLiteral("rock & roll+ä/=")}, {"limit", "100"}})
            << QByteArray("/api/v1/facets?kind=tag&q=rock+%26+roll%2B%C3%A4%2F%3D&limit=100");
        // An empty value keeps its name and equals sign rather than being left out.
        QTest::newRow("empty query value")
            << "GET"
            << "facets" << std::optional<ordered_json>()
            << std::optional<RadioApi::Query>(RadioApi::Query{{"q", ""}})
            << QByteArray("/api/v1/facets?q=");
        QTest::newRow("PUT with body")
            << "PUT"
            << "me/state" << std::optional<ordered_json>(ordered_json{{"name", "Zoë"}, {"n", 1}})
            << std::optional<RadioApi::Query>() << QByteArray("/api/v1/me/state");
        QTest::newRow("POST without body")
            << "POST"
            << "auth/logout" << std::optional<ordered_json>() << std::optional<RadioApi::Query>()
            << QByteArray("/api/v1/auth/logout");
        QTest::newRow("DELETE") << "DELETE"
                                << "me" << std::optional<ordered_json>()
                                << std::optional<RadioApi::Query>() << QByteArray("/api/v1/me");
    }

    void requestFrame() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(std::optional<ordered_json>, body);
        QFETCH(std::optional<RadioApi::Query>, query);
        QFETCH(QByteArray, target);
        // The keys are deliberately not in alphabetical order: a JSON type that sorts them would
        // give back n before ok and fail the comparison.
        reply(200, R"({"ok":true,"n":2})");
        auto radioApi = api();
        // The coroutine reads its captures from this temporary lambda, which lives only until the
        // end of the statement, so runCoroutine must not return before the coroutine is done.
        runCoroutine([&]() -> QCoro::Task<> {
            const ordered_json answer = co_await radioApi.call(method, path, body, query);
            CO_COMPARE(QByteArray::fromStdString(answer.dump()),
                       QByteArray(R"({"ok":true,"n":2})"));
        }());
        const auto requests = seen();
        QCOMPARE(requests.size(), 1);
        const Seen &request = requests.first();
        QCOMPARE(QString::fromStdString(request.method), method);
        QCOMPARE(QByteArray::fromStdString(request.target), target);
        auto header = [&](const char *name) {
            const auto it = request.headers.find(name);
            // A missing header gets a marker of its own, so it cannot be confused with one that is
            // present but empty.
            return it == request.headers.end() ? QByteArray("<none>")
                                               : QByteArray::fromStdString(it->second);
        };
        // Expected on every row, including those that send no body.
        QCOMPARE(header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(header("X-Client-OS"), QByteArray("macos"));
        // The same version stands in the clientMetadata test below, so a version change has to be
        // made in both places.
        QCOMPARE(header("X-Client-Version"), QByteArray("1.6.25+87"));
        QCOMPARE(header("Authorization"), QByteArray("<none>"));
        const QByteArray sent = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
        QCOMPARE(QByteArray::fromStdString(request.body), sent);
        if (body) {
            // The length counts bytes, not characters: {"name":"Zoë","n":1} has 20 characters but
            // 21 bytes, because ë takes two in UTF-8.
            QCOMPARE(header("Content-Length"), QByteArray::number(sent.size()));
        }
    }

    // After a sign-out the token is gone and no Authorization header is sent.
    // A token with a line break used to inject header lines; it now counts as no token.
    void tokenWithLineBreakIsNoToken() {
        auto radioApi = api();
        runCoroutine([&]() -> QCoro::Task<> {
            // The token is refused as a whole rather than cut at the line break, so not even its
            // harmless first part may be sent.
            radioApi.setToken(QString::fromLatin1("tok\r\nX-Injected: 1"));
            co_await radioApi.call(QString::fromLatin1("GET"), QString::fromLatin1("me"));
        }());
        const auto requests = seen();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].headers.find("Authorization") == requests[0].headers.end());
        QVERIFY(requests[0].headers.find("X-Injected") == requests[0].headers.end());
    }

    // One RadioApi makes both calls, which shows that the token is read for each request and not
    // fixed at construction. The first request carries it after "Bearer "; once it is cleared, the
    // login request has no such header.
    void bearerTokenFollowsSession() {
        auto radioApi = api();
        const auto login = ordered_json::object({{"email", "a@b.c"}});
        runCoroutine([&]() -> QCoro::Task<> {
            radioApi.setToken(QString::fromLatin1("tok-1"));
            co_await radioApi.call(QString::fromLatin1("GET"), QString::fromLatin1("me"));
            radioApi.setToken(std::nullopt);
            co_await radioApi.call(QString::fromLatin1("POST"), QString::fromLatin1("auth/login"),
                                   login);
        }());
        const auto requests = seen();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].headers.find("Authorization")->second, std::string("Bearer tok-1"));
        QVERIFY(requests[1].headers.find("Authorization") == requests[1].headers.end());
        QVERIFY(!radioApi.token().has_value());
    }

    // The kind "api" stands for an ApiException whose message and code are compared. The kind
    // "format" stands for an ApiResponseFormatError, for which those two columns are not read.
    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("networkClass");
        QTest::newRow("404 with error object")
            << 404 << QByteArray(R"({"error":{"message":"Station not found","code":"not_found"}})")
            << "api"
            << "Station not found"
            << "not_found" << false;
        // Without a message the text falls back to "HTTP" and the status. An API failure is
        // network class from status 500 upwards.
        QTest::newRow("500 empty object") << 500 << QByteArray("{}") << "api"
                                          << "HTTP 500"
                                          << "" << true;
        // A null message or code is treated like a missing one.
        QTest::newRow("503 null message and code")
            << 503 << QByteArray(R"({"error":{"message":null,"code":null}})") << "api"
            << "HTTP 503"
            << "" << true;
        // The code is kept even when there is no message beside it.
        QTest::newRow("401 code only")
            << 401 << QByteArray(R"({"error":{"code":"account_disabled"}})") << "api"
            << "HTTP 401"
            << "account_disabled" << false;
        // A body that is no JSON object gives a format error whatever the status, and even with a
        // 500 that is not network class.
        QTest::newRow("500 HTML body") << 500 << QByteArray("<html>oops</html>") << "format"
                                       << ""
                                       << "" << false;
        QTest::newRow("400 non-object body") << 400 << QByteArray(R"(["error"])") << "format"
                                             << ""
                                             << "" << false;
        QTest::newRow("200 non-object body") << 200 << QByteArray("42") << "format"
                                             << ""
                                             << "" << false;
        // An empty body is not taken for an empty object.
        QTest::newRow("200 empty body") << 200 << QByteArray() << "format"
                                        << ""
                                        << "" << false;
        QTest::newRow("200 not UTF-8") << 200 << QByteArray("{\"name\":\"\xff\xfe\"}") << "format"
                                       << ""
                                       << "" << false;
        // Nested JSON used to overflow the stack when the message was turned into text.
        QTest::newRow("500 message nested 80,000 deep")
            << 500
            << QByteArray(R"({"error":{"message":)") + QByteArray(80000, '[') +
                   QByteArray(80000, ']') + "}}"
            << "format"
            << ""
            << "" << false;
        // The 510 arrays sit inside two objects, which makes 512 levels, and this depth must still
        // be read. A message that is not a string is shown as its JSON text.
        QTest::newRow("404 answer nested 512 deep")
            << 404
            << QByteArray(R"({"error":{"message":)") + QByteArray(510, '[') + QByteArray(510, ']') +
                   R"(,"code":"deep"}})"
            << "api" << QString::fromLatin1(QByteArray(510, '[') + QByteArray(510, ']')) << "deep"
            << false;
        // 1e400 is above the largest double, about 1.8e308. Only the code that holds it is lost
        // and reads as empty; the message survives.
        QTest::newRow("404 number beyond a double keeps the rest")
            << 404 << QByteArray(R"({"error":{"message":"Gone","code":1e400}})") << "api"
            << "Gone"
            << "" << false;
        // The byte c3 opens a two-byte UTF-8 sequence, but 28 is a plain bracket and cannot
        // continue it.
        QTest::newRow("404 not UTF-8") << 404 << QByteArray("{\"error\":\"\xc3\x28\"}") << "format"
                                       << ""
                                       << "" << false;
    }

    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(bool, networkClass);
        reply(status, body.toStdString());
        auto radioApi = api();
        std::exception_ptr failure;
        runCoroutine([&]() -> QCoro::Task<> {
            failure = (co_await failureOf(
                           radioApi.call(QString::fromLatin1("GET"), QString::fromLatin1("x"))))
                          .error;
        }());
        QVERIFY(failure);
        // Checked before the two kinds part ways, so it covers format errors as well.
        QCOMPARE(isNetworkClassFailure(failure), networkClass);
        if (kind == QLatin1String("format")) {
            QVERIFY(is<ApiResponseFormatError>(failure));
            return;
        }
        const auto api = apiFailure(failure);
        QVERIFY(api);
        QCOMPARE(api->statusCode(), status);
        QCOMPARE(api->message(), message);
        QCOMPARE(api->code(), code);
        // What a banner or snack bar shows is the message alone.
        QCOMPARE(errorText(failure), message);
    }

    void redirectIsNotFollowed() {
        auto radioApi = api();
        std::exception_ptr failure;
        runCoroutine([&]() -> QCoro::Task<> {
            failure = (co_await failureOf(radioApi.call(QString::fromLatin1("GET"),
                                                        QString::fromLatin1("redirect"))))
                          .error;
        }());
        const auto api = apiFailure(failure);
        QVERIFY(api);
        // The 302 itself becomes the failure. Its body is an empty object, so the message is the
        // fallback text, and the single recorded request proves that the new location was never
        // asked for.
        QCOMPARE(api->statusCode(), 302);
        QCOMPARE(api->message(), QStringLiteral("HTTP 302"));
        QCOMPARE(seen().size(), 1);
    }

    void slowPeerTimesOut_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("head never comes") << QByteArray();
        // Promises ten bytes and sends one, so the head arrives but the body can never be
        // completed.
        QTest::newRow("body stalls")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{");
    }

    void slowPeerTimesOut() {
        QFETCH(QByteArray, reply);
        // The peer keeps the connection open after its reply, so only the client's own time limit
        // can end the call.
        ScriptedHttpPeer peer(reply, ScriptedHttpPeer::After::Hold);
        RadioApi radioApi(peer.url(), RadioApiLimits{1s, 2s, 150ms, 150ms});
        std::exception_ptr failure;
        runCoroutine([&]() -> QCoro::Task<> {
            failure = (co_await failureOf(
                           radioApi.call(QString::fromLatin1("GET"), QString::fromLatin1("me"))))
                          .error;
        }());
        QVERIFY(is<TimeoutError>(failure));
        QVERIFY(isNetworkClassFailure(failure));
        // Giving up must also close the socket. This is polled because the peer notices the close
        // a little later.
        QTRY_VERIFY(peer.allClosed());
    }

    void refusedConnectionIsNetworkClass() {
        // Listening first lets the system choose a free port; closing again leaves nobody there,
        // so the connection is refused. The port has to be read before the close, since a closed
        // server reports port 0.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
        RadioApi radioApi(base);
        std::exception_ptr failure;
        runCoroutine([&]() -> QCoro::Task<> {
            failure = (co_await failureOf(
                           radioApi.call(QString::fromLatin1("GET"), QString::fromLatin1("me"))))
                          .error;
        }());
        QVERIFY(is<SocketError>(failure));
        QVERIFY(isNetworkClassFailure(failure));
    }

    void closeAbortsCallsInFlight() {
        ScriptedHttpPeer peer(QByteArray(), ScriptedHttpPeer::After::Hold);
        RadioApi radioApi(peer.url());
        std::exception_ptr failure;
        runCoroutine([&]() -> QCoro::Task<> {
            // The task starts running here, not at the co_await, so the call is already under way
            // when the timer is set.
            auto pending =
                failureOf(radioApi.call(QString::fromLatin1("GET"), QString::fromLatin1("me")));
            // A zero timer fires on the next pass of the event loop. By then the coroutine is
            // suspended on the pending call, so close arrives in the middle of it.
            QTimer::singleShot(0, &radioApi, [&] { radioApi.close(); });
            failure = (co_await std::move(pending)).error;
        }());
        QVERIFY(is<HttpCancelledError>(failure));
        // A call ended by the app's own close is not a network problem, unlike the time-out and
        // the refused connection above.
        QVERIFY(!isNetworkClassFailure(failure));
        QTRY_VERIFY(peer.allClosed());
    }

    void networkClassFailures_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<bool>("networkClass");
        QTest::newRow("socket") << std::make_exception_ptr(SocketError("reset")) << true;
        QTest::newRow("protocol") << std::make_exception_ptr(HttpProtocolError("bad")) << true;
        QTest::newRow("time-out") << std::make_exception_ptr(TimeoutError(1s)) << true;
        // This row and the next pin the border: 500 is network class and 499 is not.
        QTest::newRow("api 500") << std::make_exception_ptr(ApiException(500, "x", "")) << true;
        QTest::newRow("api 499") << std::make_exception_ptr(ApiException(499, "x", "")) << false;
        QTest::newRow("format") << std::make_exception_ptr(ApiResponseFormatError("x")) << false;
        QTest::newRow("app error") << std::make_exception_ptr(LoginRequiredException()) << false;
        // A thrown int has no exception base class, and the check must still answer false instead
        // of letting it escape.
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << false;
        // Unlike the helpers at the top, isNetworkClassFailure has to accept a null pointer.
        QTest::newRow("none") << std::exception_ptr() << false;
    }

    void networkClassFailures() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(bool, networkClass);
        QCOMPARE(isNetworkClassFailure(failure), networkClass);
    }

    void errorTypesRenderInAppLanguage_data() {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        auto row = [](const char *name, std::exception_ptr e, const char *zh, const char *en) {
            QTest::newRow(name) << e << QString::fromUtf8(zh) << QString::fromUtf8(en);
        };
        row("login required", std::make_exception_ptr(LoginRequiredException()), "请先登录你的账号",
            "Please sign in first");
        row("session expired", std::make_exception_ptr(SessionExpiredException()),
            "登录过期，请重新登录", "Login expired. Please sign in again.");
        row("upgrade required", std::make_exception_ptr(UpgradeRequiredException()),
            "版本过低请更新", "This version is too old. Please update.");
        // The flag selects the text: true is for a failed save, false for a failed read.
        row("credential saving", std::make_exception_ptr(CredentialStorageException(true)),
            "无法保存登录信息，请允许系统钥匙串访问后重新登录。",
            "Could not save your login. Allow system keychain access and sign in again.");
        row("credential reading", std::make_exception_ptr(CredentialStorageException(false)),
            "无法读取已保存的登录信息，请重新登录。电台收听不受影响。",
            "Could not read your saved login. Please sign in again. Radio listening is "
            "unaffected.");
        row("local stations timeout", std::make_exception_ptr(LocalStationsTimeoutException()),
            "定位电台加载超时，请重试或使用搜索。原有电台列表已保留。",
            "Local stations timed out. Retry or use search. Your previous station list is "
            "unchanged.");
        row("local stations unavailable",
            std::make_exception_ptr(LocalStationsUnavailableException()),
            "暂时无法确定所在地，请重试或使用搜索。原有电台列表已保留。",
            "Your location is unavailable. Retry or use search. Your previous station list is "
            "unchanged.");
    }

    // The text is picked when shown, so one failure follows a language change.
    void errorTypesRenderInAppLanguage() {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        // The same exception object is used for all three languages, so its text cannot have been
        // fixed when it was made.
        l10n::setLanguageOverride(QStringLiteral("zh"));
        QCOMPARE(errorText(failure), zh);
        l10n::setLanguageOverride(QStringLiteral("en"));
        QCOMPARE(errorText(failure), en);
        l10n::setLanguageOverride(QStringLiteral("de"));
        // The German text is not written out here; it must equal the translation that l10n finds
        // for the English text.
        QCOMPARE(errorText(failure), l10n::localizedText(QStringLiteral("de"), en));
        // None of these app errors is network class, not even the local stations time-out, despite
        // its resemblance to TimeoutError.
        QVERIFY(!isNetworkClassFailure(failure));
    }

    void clientMetadata() {
        // Compares the serialised text, so the order of the keys matters as well as their values,
        // which match the X-Client headers checked in requestFrame.
        QCOMPARE(loginClientMetadata().dump(),
                 std::string(R"({"clientOs":"macos","clientVersion":"1.6.25+87"})"));
    }
};

// A main without a GUI still provides the event loop that the timers, sockets and coroutines above
// depend on.
QTEST_GUILESS_MAIN(TestRadioApi)
#include "tst_radio_api.moc"
