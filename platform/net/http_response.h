#pragma once

#include "platform/net/http_headers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class CurlMulti;
struct HttpRequest;

struct HttpResponseHead {
    int status = 0;
    HttpHeaders headers;
    /// The URL that answered: the request's URL, or the last redirect target when followed.
    QUrl finalUrl;
    int redirectCount = 0;
};

/// One transfer of HttpClient. The head arrives as soon as the server sends it; the body is
/// read chunk by chunk, and the transfer pauses while more than the request's bufferLimit is
/// waiting for the reader. Destroying the response cancels the transfer.
///
/// Failures are thrown by the awaiting calls: SocketError, HttpProtocolError, TimeoutError (the
/// connection time-out), HttpCancelledError. Body bytes received before a failure are still
/// handed out before the failure is thrown. Signals are always emitted from the event loop,
/// never from inside libcurl.
class HttpResponse : public QObject {
    Q_OBJECT

public:
    ~HttpResponse() override;
    HttpResponse(const HttpResponse &) = delete;
    HttpResponse &operator=(const HttpResponse &) = delete;

    /// Completes once the connection (through any proxy) is established and the request is
    /// about to be sent, so a caller can bound the opening phase on its own.
    QCoro::Task<> connected();
    /// The head of the final response.
    QCoro::Task<HttpResponseHead> head();
    /// The next body bytes available (everything buffered, at least one byte), or nullopt at
    /// the end of the body.
    QCoro::Task<std::optional<QByteArray>> readChunk();
    /// The whole remaining body; fails with std::length_error (and cancels) past `maxBytes`.
    QCoro::Task<QByteArray> readAll(qint64 maxBytes);

    /// Aborts the transfer at once; pending and later reads fail with HttpCancelledError.
    void cancel();

    [[nodiscard]] bool isHeadReady() const;
    /// True once the transfer has ended, in success or failure.
    [[nodiscard]] bool isFinished() const;
    /// Body bytes waiting for the reader.
    [[nodiscard]] qsizetype bytesAvailable() const;

signals:
    void headReceived();
    void readyRead();
    void finished();

private:
    friend class HttpClient;
    friend class CurlMulti;
    struct Private;

    HttpResponse(CurlMulti *multi, const HttpRequest &request, const QByteArray &proxy,
                 long connectTimeoutMs);
    /// A response that has already failed with `error`.
    explicit HttpResponse(std::exception_ptr error);

    void scheduleNotify();
    void notify();
    void transferDone(int curlCode);
    QCoro::Task<> waitForProgress();

    std::unique_ptr<Private> d_;
};
