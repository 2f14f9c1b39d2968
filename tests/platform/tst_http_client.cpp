/*
 * Exercises an HTTP client end to end over loopback connections. Ordinary replies, redirects and
 * unending streams come from one httplib server shared by the whole run, while silent or malformed
 * peers are scripted inside the test that needs them. The tests that open connections are
 * coroutines driven by runCoroutine: they send a request, await the head, then pull the body chunk
 * by chunk or cancel. Body bytes are a function of their offset, so a slice can be checked without
 * a reference copy. Two atomics carry the state of the endless stream from the server's handler to
 * the test, which can then see the connection end on the far side.
 */
#include "platform/net/http_cancelled_error.h"
#include "platform/net/http_client.h"
#include "platform/net/network_error.h"
#include "platform/with_time_limit.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/scripted_http_peer.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTcpServer>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <deque>

using namespace std::chrono_literals;

namespace {

// 128 blocks of 64 KiB. largeBodyStreamsInChunks needs a body big enough to reach the reader in
// more than one chunk.
constexpr qint64 kLargeBody = 8 * 1024 * 1024;
constexpr qsizetype kBlock = 64 * 1024;
// The most curl hands over in one block beyond what the reader was allowed to hold.
constexpr qsizetype kCurlBlock = 256 * 1024;

// 251 is prime, so the sequence does not line up with power-of-two block sizes: offset 65536 gives
// 25, not 0, and a lost, repeated or swapped 64 KiB block shows up as a mismatch. Values above 127
// may turn negative as char, so compare char with char, never with the plain number.
char patternAt(qint64 offset) {
    return static_cast<char>(offset % 251);
}

QByteArray patternBlock(qint64 offset, qsizetype length) {
    // The bytes start out undefined; the loop below writes each of them before the block is
    // returned.
    QByteArray block(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i) {
        block[i] = patternAt(offset + i);
    }
    return block;
}

// An empty chunk matches at any offset, so a caller that needs data has to check for emptiness
// itself, as largeBodyStreamsInChunks does.
bool matchesPattern(const QByteArray &chunk, qint64 offset) {
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        if (chunk[i] != patternAt(offset + i)) {
            return false;
        }
    }
    return true;
}

// Suspends the coroutine instead of blocking the thread, so the event loop keeps running and
// transfers go on during the delay. Blocking here would stop the very traffic the tests want to
// watch.
QCoro::Task<> pause(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

// Leaves all other fields at the defaults of HttpRequest; tests override the one they are about,
// such as bufferLimit or maxRedirects.
HttpRequest get(const QUrl &url) {
    HttpRequest request;
    request.url = url;
    return request;
}

// Runs `task` and reports which failure it ended with ("" for none).
template <typename T> QCoro::Task<QString> failureOf(QCoro::Task<T> task) {
    // The handlers are tried in order, so the specific types have to stay ahead of std::exception,
    // which takes whatever is left and keeps its message for the test log. A handler may co_return
    // but not co_await, which is why each one only produces a name. The value of a task that
    // succeeds is dropped.
    try {
        co_await std::move(task);
    } catch (const HttpCancelledError &) {
        co_return QStringLiteral("cancelled");
    } catch (const TimeoutError &) {
        co_return QStringLiteral("timeout");
    } catch (const SocketError &) {
        co_return QStringLiteral("socket");
    } catch (const HttpProtocolError &) {
        co_return QStringLiteral("protocol");
    } catch (const std::exception &e) {
        co_return QStringLiteral("other: %1").arg(QString::fromUtf8(e.what()));
    }
    co_return QString();
}

} // namespace

// Qt Test runs initTestCase before the other slots and cleanupTestCase after them, so the server
// is up whenever a test asks for a URL. A slot ending in _data supplies the rows for the slot of
// the same name.
class TestHttpClient : public QObject {
    Q_OBJECT

private:
    LocalHttpServer server_;
    // Written on an httplib worker thread and read on the test's thread, hence atomic. Counts
    // bytes the server managed to write, not bytes the client has read.
    std::atomic<qint64> streamed_{0};
    // Becomes true when a write to the client fails or when httplib releases the content provider,
    // whichever comes first. Tests poll it to learn that the server has noticed the client
    // leaving.
    std::atomic<bool> streamEnded_{false};

private slots:
    void initTestCase() {
        // Sends the request's method, X-Test field and body back to the caller, with the status
        // taken from the query: /echo?status=409 answers 409. That lets a data row choose the
        // reply without a handler of its own.
        auto echo = [](const httplib::Request &request, httplib::Response &response) {
            response.status =
                request.has_param("status") ? std::stoi(request.get_param_value("status")) : 200;
            response.set_header("X-Method", request.method);
            response.set_header("X-Echo", request.get_header_value("X-Test"));
            // set_header adds a field and does not replace one of the same name, so the reply
            // carries X-Multi twice.
            response.set_header("X-Multi", "a");
            response.set_header("X-Multi", "b");
            response.set_content(request.body, "application/octet-stream");
        };
        auto &s = server_.server();
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Patch("/echo", echo);
        s.Delete("/echo", echo);
        // Counts down by redirecting: /hop/3 leads to /hop/2, /hop/1 and then /hop/0, which
        // answers 200. The number in the first URL is therefore the number of redirects needed to
        // arrive.
        s.Get(R"(/hop/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
            const int left = std::stoi(request.matches[1]);
            if (left > 0) {
                // A redirect with a body of its own, which must not reach the reader.
                response.set_redirect("/hop/" + std::to_string(left - 1));
                response.set_content("moved along", "text/plain");
            } else {
                response.set_content("arrived", "text/plain");
            }
        });
        s.Get("/large", [](const httplib::Request &, httplib::Response &response) {
            // httplib announces the fixed size as Content-Length and calls the provider again from
            // the new offset until all of it is sent. The length it passes is what remains, so
            // taking the smaller value keeps the last block from running over the end.
            response.set_content_provider(
                kLargeBody, "application/octet-stream",
                [](size_t offset, size_t length, httplib::DataSink &sink) {
                    const auto block =
                        patternBlock(qint64(offset), qMin<qsizetype>(length, kBlock));
                    return sink.write(block.constData(), size_t(block.size()));
                });
        });
        s.Get("/endless", [this](const httplib::Request &, httplib::Response &response) {
            // Two tests use this route, so each request starts from fresh values. The handler runs
            // before the reply's head is written, so a test that has awaited head() no longer sees
            // the state of the request before it.
            streamed_ = 0;
            streamEnded_ = false;
            // Chunked because there is no length to announce. The provider asks to be called again
            // by returning true and does not call sink.done(), so the body has no end of its own.
            response.set_chunked_content_provider(
                "audio/mpeg",
                [this](size_t offset, httplib::DataSink &sink) {
                    const auto block = patternBlock(qint64(offset), kBlock);
                    // A failed write is how the server finds out that the client has gone;
                    // returning false ends the stream.
                    if (!sink.write(block.constData(), size_t(block.size()))) {
                        streamEnded_ = true;
                        return false;
                    }
                    // Counted only after the write succeeded. When the client stops reading,
                    // writes block and the counter stands still, which is what
                    // slowReaderKeepsMemoryBounded measures.
                    streamed_ += block.size();
                    return true;
                },
                [this](bool) { streamEnded_ = true; });
        });
        server_.start();
    }

    void cleanupTestCase() { server_.stop(); }

    // Statuses vary with the method to show that 404, 409 and 500 arrive as ordinary heads and not
    // as exceptions. The PUT row, for instance, gets status 409 and still reads back "put body".
    void statusHeadersAndBody_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("GET") << QByteArray("GET") << QByteArray() << 200;
        QTest::newRow("POST") << QByteArray("POST") << QByteArray(R"({"a":1})") << 201;
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("put body") << 409;
        QTest::newRow("PATCH") << QByteArray("PATCH") << QByteArray("x") << 200;
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray() << 404;
        QTest::newRow("POST without body") << QByteArray("POST") << QByteArray() << 500;
    }

    void statusHeadersAndBody() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // The lambda is a temporary, and the coroutine reaches its captures through it. It lives
        // until the end of this statement, so runCoroutine has to see the task through before it
        // returns; the same holds for the other tests of this shape.
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            HttpRequest request;
            request.method = method;
            request.url = server_.url(QStringLiteral("/echo?status=%1").arg(status));
            request.headers.append("X-Test", "echoed value");
            request.body = body;
            auto response = client.send(request);
            const HttpResponseHead head = co_await response->head();
            CO_COMPARE(head.status, status);
            // The server wrote X-Method and X-Echo; asking in other letter cases checks that field
            // lookup ignores case.
            CO_COMPARE(head.headers.value("x-method").value_or(""), method);
            CO_COMPARE(head.headers.value("X-ECHO").value_or(""), QByteArray("echoed value"));
            // Repeated fields have to come back separately and in the order sent. The outer
            // parentheses stop the macro from splitting its argument at the comma inside the
            // braces.
            CO_COMPARE(head.headers.values("x-multi"), (QList<QByteArray>{"a", "b"}));
            CO_VERIFY(!head.headers.contains("x-absent"));
            CO_COMPARE(head.finalUrl, request.url);
            CO_COMPARE(head.redirectCount, 0);
            // The limit of 1024 lies above every body in the rows, so this read returns the body
            // instead of throwing.
            CO_COMPARE(co_await response->readAll(1024), body);
            CO_VERIFY(response->isFinished());
        }());
    }

    void largeBodyStreamsInChunks() {
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            auto response = client.send(get(server_.url(QStringLiteral("/large"))));
            const auto head = co_await response->head();
            CO_COMPARE(head.headers.value("content-length").value_or(""),
                       QByteArray::number(kLargeBody));
            qint64 received = 0;
            int chunks = 0;
            // Buffers are reused once their reader lets go; chunks still held must stay intact.
            std::deque<std::pair<QByteArray, qint64>> held;
            // An empty optional marks the end of the body, which is why an empty chunk in between
            // is treated as a failure: the two must not be confused.
            while (auto chunk = co_await response->readChunk()) {
                CO_VERIFY(!chunk->isEmpty());
                CO_VERIFY(matchesPattern(*chunk, received));
                // Checks the older chunks again after each new one has arrived, so a buffer
                // overwritten too early is caught while its reader still holds it.
                for (const auto &[bytes, offset] : held) {
                    CO_VERIFY(matchesPattern(bytes, offset));
                }
                // The copy shares its data with chunk, so keeping it here keeps the buffer itself
                // in use.
                held.emplace_back(*chunk, received);
                // Holding at most three chunks means that older buffers are let go during the
                // transfer, so held and released buffers exist side by side.
                if (held.size() > 3) {
                    held.pop_front();
                }
                received += chunk->size();
                ++chunks;
            }
            CO_COMPARE(received, kLargeBody);
            CO_VERIFY(chunks > 1);
            // The end stays the end.
            CO_VERIFY(!(co_await response->readChunk()).has_value());
        }());
    }

    void readAllRefusesTooLargeBody() {
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            auto response = client.send(get(server_.url(QStringLiteral("/large"))));
            // Without the flag, a readAll that returned normally would go unnoticed.
            bool refused = false;
            try {
                // A limit of 1 MiB against a body of 8 MiB. The refusal also has to leave the
                // response finished, so the caller need not cancel it.
                co_await response->readAll(1024 * 1024);
            } catch (const std::length_error &) {
                refused = true;
            }
            CO_VERIFY(refused);
            CO_VERIFY(response->isFinished());
        }());
    }

    void redirects_data() {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<int>("maxRedirects");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("finalPath");
        QTest::addColumn<int>("redirectCount");
        QTest::addColumn<QString>("failure");
        // Starting at /hop/3 takes three redirects. A limit of 3 is enough, so the limit is
        // inclusive, and a limit of 2 fails. In the failing row the status, path and count are
        // placeholders, because the test returns before it looks at them.
        QTest::newRow("followed") << 3 << true << 5 << 200 << "/hop/0" << 3 << "";
        QTest::newRow("exactly the limit") << 3 << true << 3 << 200 << "/hop/0" << 3 << "";
        QTest::newRow("not followed") << 3 << false << 5 << 302 << "/hop/3" << 0 << "";
        QTest::newRow("over the limit") << 3 << true << 2 << 0 << "" << 0 << "protocol";
    }

    void redirects() {
        QFETCH(int, hops);
        QFETCH(bool, follow);
        QFETCH(int, maxRedirects);
        QFETCH(int, status);
        QFETCH(QString, finalPath);
        QFETCH(int, redirectCount);
        QFETCH(QString, failure);
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            HttpRequest request = get(server_.url(QStringLiteral("/hop/%1").arg(hops)));
            request.followRedirects = follow;
            request.maxRedirects = maxRedirects;
            auto response = client.send(request);
            // With too many redirects there is no head to inspect: head() itself throws.
            if (!failure.isEmpty()) {
                CO_COMPARE(co_await failureOf(response->head()), failure);
                co_return;
            }
            const auto head = co_await response->head();
            CO_COMPARE(head.status, status);
            CO_COMPARE(head.finalUrl, server_.url(finalPath));
            CO_COMPARE(head.redirectCount, redirectCount);
            if (!follow) {
                // The field is the server's own, still relative. The expected value fits only rows
                // that start at three hops; an unfollowed row with another count would need its
                // own.
                CO_COMPARE(head.headers.value("location").value_or(""), QByteArray("/hop/2"));
            } else {
                // Also shows that the "moved along" bodies of the redirects in between were
                // dropped and not put in front of the final one.
                CO_COMPARE(co_await response->readAll(100), QByteArray("arrived"));
            }
        }());
    }

    // The open phase can be bounded apart from the wait for the head.
    void stallBeforeHeadTimesOutAfterConnecting() {
        ScriptedHttpPeer peer(QByteArray(), ScriptedHttpPeer::After::Hold);
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            auto response = client.send(get(peer.url()));
            // The generous limit covers connecting and the short one only the silence that
            // follows, so the timeout below cannot come from a slow connect.
            co_await withTimeLimit(response->connected(), 5s);
            CO_COMPARE(co_await failureOf(withTimeLimit(response->head(), 100ms)),
                       QStringLiteral("timeout"));
            // The timeout ended just the wait, so the transfer is cancelled separately. From then
            // on head() reports the cancellation, not the earlier timeout.
            response->cancel();
            CO_COMPARE(co_await failureOf(response->head()), QStringLiteral("cancelled"));
        }());
        // The close reaches the peer with a delay, hence polling instead of a single check.
        QTRY_VERIFY(peer.allClosed());
    }

    void stallMidBodyTimesOut() {
        // Promises 100 bytes and sends five, so the head and one chunk get through and the next
        // read waits for 95 bytes that do not come.
        ScriptedHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello",
                              ScriptedHttpPeer::After::Hold);
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            auto response = client.send(get(peer.url()));
            CO_COMPARE((co_await response->head()).status, 200);
            // readChunk hands over what has arrived without waiting for the rest of the announced
            // length.
            CO_COMPARE(co_await response->readChunk(), std::optional<QByteArray>("hello"));
            CO_COMPARE(co_await failureOf(withTimeLimit(response->readChunk(), 100ms)),
                       QStringLiteral("timeout"));
        }());
    }

    void refusedConnectionIsSocketError() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Listening picks a free port, and closing it leaves nobody there to answer. The number
        // has to be read first, since a closed server reports port 0.
        const quint16 port = closed.serverPort();
        closed.close();
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            auto response =
                client.send(get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
            // One failed connection answers all three waits: the error is kept and not used up by
            // the first caller that sees it.
            CO_COMPARE(co_await failureOf(response->connected()), QStringLiteral("socket"));
            CO_COMPARE(co_await failureOf(response->head()), QStringLiteral("socket"));
            CO_COMPARE(co_await failureOf(response->readChunk()), QStringLiteral("socket"));
        }());
    }

    // Each reply is followed by a close. "5, hello" lacks the final zero-length chunk, and the
    // fourth row's five bytes fall short of ten if counted against its length; in both cases the
    // bytes received are delivered before the failure. "zz" is no hexadecimal size, so nothing of
    // that body may come out.
    void brokenReplies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("bodyBeforeFailure");
        QTest::newRow("truncated chunked body")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n")
            << QByteArray("hello");
        QTest::newRow("body shorter than its length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello")
            << QByteArray("hello");
        QTest::newRow("malformed chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n")
            << QByteArray();
        // The connection itself succeeded, so a close without a reply counts as a protocol
        // failure, not a socket one.
        QTest::newRow("empty reply") << QByteArray() << QByteArray();
        QTest::newRow("not HTTP") << QByteArray("SOMETHING ELSE\r\n\r\n") << QByteArray();
    }

    void brokenReplies() {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, bodyBeforeFailure);
        ScriptedHttpPeer peer(reply, ScriptedHttpPeer::After::Close);
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            auto response = client.send(get(peer.url()));
            QByteArray body;
            QString failure;
            try {
                // Nobody awaits head() here, so a broken head also has to surface through
                // readChunk. The body is declared outside the try block to survive the exception.
                // If the loop ends normally, failure stays empty and the comparison below fails.
                while (auto chunk = co_await response->readChunk()) {
                    body += *chunk;
                }
            } catch (const HttpProtocolError &) {
                failure = QStringLiteral("protocol");
            }
            CO_COMPARE(failure, QStringLiteral("protocol"));
            CO_COMPARE(body, bodyBeforeFailure);
        }());
    }

    void cancelMidStream() {
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            auto response = client.send(get(server_.url(QStringLiteral("/endless"))));
            qint64 received = 0;
            while (received < 1024 * 1024) {
                auto chunk = co_await response->readChunk();
                // The optional is tested first, so a stream that ended early fails the check
                // instead of being dereferenced.
                CO_VERIFY(chunk && matchesPattern(*chunk, received));
                received += chunk->size();
            }
            response->cancel();
            // No co_await stands between the two calls, so cancel() has to finish the response at
            // once and not on a later turn of the event loop.
            CO_VERIFY(response->isFinished());
            CO_COMPARE(co_await failureOf(response->readChunk()), QStringLiteral("cancelled"));
        }());
        QTRY_VERIFY(streamEnded_.load());
    }

    void slowReaderKeepsMemoryBounded() {
        constexpr qsizetype kLimit = 256 * 1024;
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            HttpRequest request = get(server_.url(QStringLiteral("/endless")));
            request.bufferLimit = kLimit;
            auto response = client.send(request);
            qsizetype peak = 0;
            // Connected before the first co_await, so the buffer's growth is recorded from the
            // start. The maximum is needed because a brief overshoot could be gone by the time the
            // checks below run.
            connect(response.get(), &HttpResponse::readyRead, this,
                    [&] { peak = qMax(peak, response->bytesAvailable()); });
            co_await response->head();
            // Nobody reads: the buffer fills to its limit, then the transfer pauses and the
            // server's writes back up.
            while (response->bytesAvailable() < kLimit) {
                // The five seconds only bound a single wait. If they run out, the loop looks at
                // the buffer again.
                co_await qCoro(response.get(), &HttpResponse::readyRead, 5s);
            }
            const qint64 servedWhenFull = streamed_;
            // Long enough for a transfer that failed to pause to pull in far more than the limits
            // checked below.
            co_await pause(300ms);
            // The limit is the point where the transfer pauses, not a hard cap, so one more block
            // may land on top: 256 KiB plus 256 KiB allows 512 KiB.
            CO_VERIFY(response->bytesAvailable() <= kLimit + kCurlBlock);
            // Loopback socket buffers hold a few MB at most; the stream itself is endless.
            CO_VERIFY(streamed_ - servedWhenFull < 32 * 1024 * 1024);

            qint64 received = 0;
            // 16 MiB is 64 times the buffer limit, so the transfer has to resume and cannot live
            // off what was buffered. The short pauses keep the reader slow, and the pattern check
            // shows that no bytes are lost or repeated around a pause.
            while (received < 16 * 1024 * 1024) {
                auto chunk = co_await response->readChunk();
                CO_VERIFY(chunk && matchesPattern(*chunk, received));
                received += chunk->size();
                co_await pause(1ms);
            }
            CO_VERIFY(peak <= kLimit + kCurlBlock);
        }());
        // Nothing was cancelled here: leaving the coroutine destroyed the response and the client,
        // and that alone has to end the connection.
        QTRY_VERIFY(streamEnded_.load());
    }

    void closeAbortsEveryTransfer() {
        ScriptedHttpPeer peer(QByteArray(), ScriptedHttpPeer::After::Hold);
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            auto first = client.send(get(peer.url()));
            auto second = client.send(get(peer.url()));
            co_await first->connected();
            // A QCoro task starts running when it is called, so this wait is already pending when
            // close() comes. Its result is collected further down.
            auto waiting = failureOf(second->head());
            client.close();
            CO_VERIFY(client.isClosed());
            CO_COMPARE(co_await failureOf(first->head()), QStringLiteral("cancelled"));
            CO_COMPARE(co_await std::move(waiting), QStringLiteral("cancelled"));
            // Sending on a closed client does not throw; it returns a response whose waits report
            // cancellation.
            auto late = client.send(get(peer.url()));
            CO_COMPARE(co_await failureOf(late->head()), QStringLiteral("cancelled"));
        }());
        QTRY_VERIFY(peer.allClosed());
    }

    // A reader waiting on a response that its owner destroys resumes instead of hanging.
    void destroyedResponseReleasesWaiter() {
        ScriptedHttpPeer peer(QByteArray(), ScriptedHttpPeer::After::Hold);
        runCoroutine([&]() -> QCoro::Task<> {
            HttpClient client;
            auto response = client.send(get(peer.url()));
            // The task runs up to its first suspension right away, so the reader is already
            // waiting when the response is destroyed on the next line.
            auto waiting = failureOf(response->readChunk());
            response.reset();
            CO_COMPARE(co_await std::move(waiting), QStringLiteral("cancelled"));
        }());
    }

    void responseOutlivesClient() {
        ScriptedHttpPeer peer(QByteArray(), ScriptedHttpPeer::After::Hold);
        runCoroutine([&]() -> QCoro::Task<> {
            // Held by pointer so that the client can be destroyed first; the response has to
            // remain usable and report the cancellation.
            auto client = std::make_unique<HttpClient>();
            auto response = client->send(get(peer.url()));
            client.reset();
            CO_COMPARE(co_await failureOf(response->head()), QStringLiteral("cancelled"));
        }());
    }

    // The scheme is checked inside send() itself, before there is a response to await, so no
    // coroutine is needed.
    void rejectsNonHttpUrls() {
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 (void)client.send(get(QUrl(QStringLiteral("ftp://127.0.0.1/")))));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 (void)client.send(get(QUrl(QStringLiteral("file:///etc/hosts")))));
    }

    // A line break in a field used to inject further header lines.
    void refusesHeaderFieldsThatBreakLines_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("CR LF in value") << QByteArray("Authorization") << QByteArray("a\r\nX-B: c");
        QTest::newRow("LF in value") << QByteArray("X-A") << QByteArray("a\nb");
        QTest::newRow("CR in value") << QByteArray("X-A") << QByteArray("a\rb");
        // The explicit length keeps the NUL. Without it the array would end at "a" and the row
        // would test an ordinary value.
        QTest::newRow("NUL in value") << QByteArray("X-A") << QByteArray("a\0b", 3);
        QTest::newRow("LF in name") << QByteArray("X-A\nX-B") << QByteArray("c");
    }

    void refusesHeaderFieldsThatBreakLines() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        HttpClient client;
        HttpRequest request = get(server_.url(QStringLiteral("/hello")));
        // append() takes the field as it is; the refusal is expected from send().
        request.headers.append(name, value);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, (void)client.send(request));
    }

    // An empty proxyUrl means that the rule has to be refused.
    void proxyRules_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QByteArray>("proxyUrl");
        QTest::newRow("http") << "PROXY proxy.example:3128"
                              << QByteArray("http://proxy.example:3128");
        QTest::newRow("socks4") << "SOCKS4 127.0.0.1:1080" << QByteArray("socks4://127.0.0.1:1080");
        // In curl's scheme names, socks5h leaves host names to the proxy to resolve, while socks4
        // resolves them on this side.
        QTest::newRow("socks5") << "SOCKS5 127.0.0.1:80" << QByteArray("socks5h://127.0.0.1:80");
        QTest::newRow("ipv6") << "SOCKS5 [::1]:1080" << QByteArray("socks5h://[::1]:1080");
        QTest::newRow("no port") << "PROXY host" << QByteArray();
        QTest::newRow("port zero") << "PROXY host:0" << QByteArray();
        // One above 65535, the highest port number.
        QTest::newRow("port too large") << "PROXY host:65536" << QByteArray();
        QTest::newRow("unknown kind") << "HTTPS host:443" << QByteArray();
        QTest::newRow("credentials") << "SOCKS5 user@host:1080" << QByteArray();
        QTest::newRow("lower case") << "socks5 host:1080" << QByteArray();
    }

    void proxyRules() {
        QFETCH(QString, rule);
        QFETCH(QByteArray, proxyUrl);
        if (proxyUrl.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     (void)HttpClient::proxyUrlForRule(rule));
            // The constructor has to refuse the same rules, so that a bad one shows up when the
            // client is built and not at the first request.
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, HttpClient({1s, rule}));
        } else {
            QCOMPARE(HttpClient::proxyUrlForRule(rule), proxyUrl);
        }
    }
};

// A QCoreApplication is enough: the tests need an event loop but no display. The moc file is
// included because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
