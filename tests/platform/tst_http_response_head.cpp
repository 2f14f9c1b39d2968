/*
 * Checks that the head of one response can be awaited twice with the same result. A local httplib
 * server marks its reply with one header field, and the test compares status, field and final URL
 * between the two reads.
 */
#include "platform/net/http_client.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"

#include <QTest>

#include <httplib.h>

using namespace std::chrono_literals;

class TestHttpResponseHead : public QObject {
    Q_OBJECT

private:
    LocalHttpServer server_;

private slots:
    void initTestCase() {
        server_.server().Get("/tagged", [](const httplib::Request &, httplib::Response &response) {
            response.set_header("X-Tag", "kept");
            response.set_content("body", "text/plain");
        });
        server_.start();
    }

    void cleanupTestCase() { server_.stop(); }

    // The second head() used to come back with no fields and no URL: the first had moved them out.
    void headCanBeReadTwice() {
        // The URL is a parameter and the lambda captures nothing, so the coroutine keeps its own
        // copy and does not depend on the closure staying alive.
        runCoroutine(
            [](QUrl url) -> QCoro::Task<> {
                HttpClient client;
                HttpRequest request;
                request.url = url;
                const auto response = client.send(request);
                const HttpResponseHead first = co_await response->head();
                // Kept as a separate object beside the first, so that both results can be
                // compared.
                const HttpResponseHead second = co_await response->head();
                CO_COMPARE(first.headers.value("X-Tag"), std::optional<QByteArray>("kept"));
                CO_COMPARE(second.status, first.status);
                CO_COMPARE(second.headers.value("X-Tag"), std::optional<QByteArray>("kept"));
                CO_COMPARE(second.finalUrl, url);
            }(server_.url(QStringLiteral("/tagged"))),
            10s);
    }
};

QTEST_GUILESS_MAIN(TestHttpResponseHead)
#include "tst_http_response_head.moc"
