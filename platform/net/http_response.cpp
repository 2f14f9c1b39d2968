/*
 * Runs one HTTP transfer on a curl easy handle and offers it as coroutines and Qt signals. The
 * libcurl callbacks record progress in Private and queue notify(), which later runs from the event
 * loop, opens the current latch to wake waiting coroutines and emits the signals. Reading empties
 * the buffer and resumes a transfer that had paused on it. The outcome lands in done and error,
 * which the coroutines look at only after the data they want, so what arrived before a failure is
 * still delivered.
 */
#include "platform/net/http_response.h"

#include "platform/latch.h"
#include "platform/net/curl_multi.h"
#include "platform/net/http_cancelled_error.h"
#include "platform/net/http_client.h"
#include "platform/net/http_request.h"
#include "platform/net/network_error.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// Large enough that a fast loopback stream needs few wake-ups, small enough to stay cache-warm.
constexpr long kMaxReceiveBuffer = 256L * 1024;
// Chunks handed to the reader that come back for reuse once the reader lets go of them: a
// reader that drops each chunk before the next read needs one, a reader one behind needs two.
constexpr std::size_t kSpareBuffers = 2;

// Prefers the text curl wrote for this transfer and falls back to the generic one when that is
// empty. The chunk test must precede the switch, which would turn every CURLE_RECV_ERROR into a
// SocketError.
std::exception_ptr failureFor(CURLcode code, const char *detail) {
    const std::string message = detail && *detail ? detail : curl_easy_strerror(code);
    if (code == CURLE_RECV_ERROR && QByteArray::fromStdString(message).contains("chunk")) {
        // curl reports a malformed chunked body as a receive error.
        return std::make_exception_ptr(HttpProtocolError(message));
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return std::make_exception_ptr(TimeoutError(message));
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
        return std::make_exception_ptr(SocketError(message));
    default:
        // What remains is the peer breaking HTTP: a truncated body, an empty reply, a bad
        // redirect, too many redirects.
        return std::make_exception_ptr(HttpProtocolError(message));
    }
}

// 304 lies in the 3xx range but answers a conditional request and leads nowhere.
bool isRedirectStatus(int status) {
    return status >= 300 && status < 400 && status != 304;
}

} // namespace

// curl keeps raw pointers to this object as callback data and error buffer, so it has to stay at
// one address until the transfer is detached.
struct HttpResponse::Private {
    HttpResponse *q = nullptr;
    CURL *easy = nullptr;
    // Becomes null when the client drops its CurlMulti first, so a later detach() does not touch
    // it.
    QPointer<CurlMulti> multi;
    bool attached = false;
    curl_slist *headerList = nullptr;
    // curl does not copy CURLOPT_POSTFIELDS, so the bytes must live here as long as the transfer.
    QByteArray requestBody;
    qsizetype bufferLimit = 0;
    bool followRedirects = false;

    bool connected = false;
    bool headReady = false;
    bool done = false;
    bool paused = false;
    std::exception_ptr error;
    HttpResponseHead head;

    // The head being parsed. Each status line starts it afresh; only the final answer is copied
    // into `head`.
    int pendingStatus = 0;
    QList<HttpHeaders::Field> pendingFields;
    int redirects = 0;

    QByteArray buffer;
    // Earlier chunks, still shared while a reader holds them. Refilling one whose reader has
    // let go keeps its pages, so a long body does not fault in fresh memory for every read.
    std::vector<QByteArray> spares;
    // Replaced on every notify(). Shared, because a waiter keeps its own reference to the latch it
    // sleeps on.
    std::shared_ptr<Latch> wake = std::make_shared<Latch>();
    bool notifyQueued = false;
    bool headSignalled = false;
    bool dataSignalPending = false;
    bool finishedSignalled = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The easy handle has to leave the multi handle before its cleanup, and the header list is
    // freed last because the handle refers to it.
    ~Private() {
        detach();
        if (easy) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headerList);
    }

    // Clearing the flag first makes repeated calls harmless: transferDone(), cancel() and both
    // destructors can each call it.
    void detach() {
        if (attached) {
            attached = false;
            if (multi) {
                multi->remove(easy, q);
            }
        }
    }

    // Publishes the pending head and wakes the waiters. The URL string belongs to the easy handle,
    // so it is copied.
    void completeHead() {
        char *effectiveUrl = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
        head.status = pendingStatus;
        head.headers = HttpHeaders();
        for (const auto &[name, value] : pendingFields) {
            head.headers.append(name, value);
        }
        head.finalUrl = QUrl::fromEncoded(effectiveUrl ? QByteArray(effectiveUrl) : QByteArray());
        head.redirectCount = redirects;
        headReady = true;
        q->scheduleNotify();
    }

    // Decides whether the head just parsed is the one to publish. With redirects followed, a 100,
    // a 302 with Location and a 200 publish only the 200, with redirects at 1. A 302 without
    // Location is published as the response itself.
    void endOfHead() {
        if (pendingStatus >= 100 && pendingStatus < 200) {
            return; // an interim answer; the real one follows
        }
        const bool hasLocation = std::any_of(
            pendingFields.cbegin(), pendingFields.cend(), [](const HttpHeaders::Field &f) {
                return f.first.compare("Location", Qt::CaseInsensitive) == 0;
            });
        if (followRedirects && isRedirectStatus(pendingStatus) && hasLocation) {
            ++redirects; // curl follows it; its body is discarded
            return;
        }
        completeHead();
    }

    // curl passes one header line per call and takes any return value other than the length as an
    // error, so lines that are ignored are still reported as consumed.
    static size_t onHeader(char *data, size_t size, size_t count, void *self) {
        auto *d = static_cast<Private *>(self);
        const size_t length = size * count;
        if (d->headReady) {
            return length; // trailers of a chunked body
        }
        QByteArray line(data, static_cast<qsizetype>(length));
        while (line.endsWith('\n') || line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.startsWith("HTTP/")) {
            // "HTTP/1.1 200 OK" splits into three parts, the second giving 200; a status that is
            // missing or not a number becomes 0.
            const QList<QByteArray> parts = line.split(' ');
            d->pendingStatus = parts.size() > 1 ? parts[1].toInt() : 0;
            d->pendingFields.clear();
        } else if (line.isEmpty()) {
            d->endOfHead();
        } else if ((line.startsWith(' ') || line.startsWith('\t')) && !d->pendingFields.isEmpty()) {
            d->pendingFields.last().second += ' ' + line.trimmed(); // obsolete line folding
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            d->pendingFields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return length;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self) {
        auto *d = static_cast<Private *>(self);
        const size_t length = size * count;
        // The reader must have a head before any body, so whatever has been gathered is published
        // now.
        if (!d->headReady) {
            d->completeHead();
        }
        // The limit is tested before appending, so the buffer can overshoot by one block: with a
        // limit of 1000 and 999 bytes held, a block of 16384 is still taken, making 17383.
        if (d->buffer.size() >= d->bufferLimit) {
            // The reader is behind: curl keeps this block and stops reading the socket.
            d->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        d->appendBody(data, static_cast<qsizetype>(length));
        d->dataSignalPending = true;
        d->q->scheduleNotify();
        return length;
    }

    // Runs once a connection is up and before the request goes out. It can run again for a
    // followed redirect, hence the check.
    static int onPrereq(void *self, char *, char *, int, int) {
        auto *d = static_cast<Private *>(self);
        if (!d->connected) {
            d->connected = true;
            d->q->scheduleNotify();
        }
        return CURL_PREREQFUNC_OK;
    }

    // A spare is reusable only when detached, meaning no reader shares its bytes any more. When
    // none is free, the append allocates a new array.
    void appendBody(const char *data, qsizetype length) {
        if (buffer.isEmpty()) {
            const auto free =
                std::find_if(spares.begin(), spares.end(),
                             [](const QByteArray &spare) { return spare.isDetached(); });
            if (free != spares.end()) {
                buffer = std::move(*free);
                spares.erase(free);
                buffer.resize(0); // keeps the capacity
            }
        }
        buffer.append(data, length);
    }

    // The chunk and its spare share the same bytes, so the spare stays unusable until the reader
    // drops the chunk. Evicting the oldest spare does not affect a reader that still holds it.
    QByteArray takeBody() {
        QByteArray chunk = std::exchange(buffer, QByteArray());
        if (spares.size() >= kSpareBuffers) {
            spares.erase(spares.begin());
        }
        spares.push_back(chunk);
        return chunk;
    }

    // paused is cleared before the call because curl_easy_pause can deliver the held block to
    // onBody at once, and that may set paused again. After detach() there is nothing left to
    // resume.
    void resumeIfDrained() {
        if (paused && attached && buffer.size() < bufferLimit) {
            paused = false;
            curl_easy_pause(easy, CURLPAUSE_CONT);
        }
    }
};

HttpResponse::HttpResponse(CurlMulti *multi, const HttpRequest &request, const QByteArray &proxy,
                           long connectTimeoutMs)
    : d_(std::make_unique<Private>()) {
    d_->q = this;
    d_->multi = multi;
    d_->requestBody = request.body;
    // With a limit of 0, onBody would pause on an empty buffer and resumeIfDrained() would never
    // find it below the limit, so the transfer would hang.
    d_->bufferLimit = std::max<qsizetype>(1, request.bufferLimit);
    d_->followRedirects = request.followRedirects;

    CURL *easy = curl_easy_init();
    d_->easy = easy;
    // curl copies string options, so the temporary may die here; the request body and the header
    // list are the exceptions below.
    curl_easy_setopt(easy, CURLOPT_URL, request.url.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // An empty proxy also keeps curl from reading proxies from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, d_->errorBuffer);
    // The default limit of 1 MiB is capped to 256 KiB, while a tiny limit is raised to curl's 16
    // KiB.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE,
                     std::clamp<long>(static_cast<long>(request.bufferLimit), CURL_MAX_WRITE_SIZE,
                                      kMaxReceiveBuffer));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Private::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, d_.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Private::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, d_.get());
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Private::onPrereq);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, d_.get());

    const QByteArray method = request.method.toUpper();
    const bool sendsBody =
        !request.body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH";
    // Tested before sendsBody, so a body given with HEAD is not sent. NOBODY also tells curl not
    // to wait for a response body.
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        // POSTFIELDS makes the request a POST; for other methods CUSTOMREQUEST then changes just
        // the method word. The explicit size allows NUL bytes in the body and a Content-Length of
        // 0.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, d_->requestBody.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(d_->requestBody.size()));
        if (method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
        }
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    bool hasExpect = false;
    bool hasUserAgent = false;
    for (const auto &[name, value] : request.headers.fields()) {
        hasExpect = hasExpect || name.compare("Expect", Qt::CaseInsensitive) == 0;
        hasUserAgent = hasUserAgent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
        // "Name:" with nothing after it is curl's way of removing a header it would add itself.
        const QByteArray line = name + ':' + (value.isEmpty() ? QByteArray() : ' ' + value);
        d_->headerList = curl_slist_append(d_->headerList, line.constData());
    }
    if (!hasExpect) {
        // No 100-continue round trip before a body.
        d_->headerList = curl_slist_append(d_->headerList, "Expect:");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, d_->headerList);
    // A User-Agent field with an empty value counts as present, so the default does not undo its
    // removal.
    if (!hasUserAgent) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, HttpClient::defaultUserAgent().constData());
    }

    d_->attached = true;
    multi->add(easy, this);
}

// No easy handle is created. The reading calls find the error before they would wait, so they
// throw at once.
HttpResponse::HttpResponse(std::exception_ptr error) : d_(std::make_unique<Private>()) {
    d_->q = this;
    d_->done = true;
    d_->error = std::move(error);
}

HttpResponse::~HttpResponse() {
    // Detaching comes first so that curl makes no further callbacks into a Private that is about
    // to go.
    d_->detach();
    // Waiters resume later, from the event loop, and find this response gone.
    auto latch = std::move(d_->wake);
    // The latch is its own context object and the lambda keeps it alive; a call queued on this
    // response would be discarded with it.
    QMetaObject::invokeMethod(
        latch.get(), [latch] { latch->open(); }, Qt::QueuedConnection);
}

// Called from inside curl callbacks, so it only queues. Several blocks arriving before the event
// loop turns share one notify().
void HttpResponse::scheduleNotify() {
    if (!d_->notifyQueued) {
        d_->notifyQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { notify(); }, Qt::QueuedConnection);
    }
}

// Settles every flag before running outside code, since a waiter or a signal handler may destroy
// this response or cause another notification. Signals due together go out as head, data,
// finished.
void HttpResponse::notify() {
    d_->notifyQueued = false;
    const bool emitHead = d_->headReady && !d_->headSignalled;
    const bool emitData = std::exchange(d_->dataSignalPending, false);
    const bool emitFinished = d_->done && !d_->finishedSignalled;
    d_->headSignalled = d_->headSignalled || emitHead;
    d_->finishedSignalled = d_->finishedSignalled || emitFinished;

    QPointer<HttpResponse> self(this);
    // The new latch is in place before the old one opens, so a coroutine that resumes and waits
    // again sleeps on the next event instead of an open latch.
    std::exchange(d_->wake, std::make_shared<Latch>())->open();
    if (self && emitHead) {
        emit headReceived();
    }
    if (self && emitData) {
        emit readyRead();
    }
    if (self && emitFinished) {
        emit finished();
    }
}

// Ends the transfer but leaves the buffer alone, so unread bytes stay available. Afterwards either
// the head is ready or an error is set, which the loops in connected() and head() rely on.
void HttpResponse::transferDone(int curlCode) {
    d_->detach();
    d_->done = true;
    const auto code = static_cast<CURLcode>(curlCode);
    if (code != CURLE_OK) {
        d_->error = failureFor(code, d_->errorBuffer);
    } else if (!d_->headReady) {
        // The transfer succeeded without a blank line ending the head; a status line is enough to
        // publish what was parsed.
        if (d_->pendingStatus > 0) {
            d_->completeHead();
        } else {
            d_->error = std::make_exception_ptr(HttpProtocolError(
                QStringLiteral("没有收到 HTTP 响应头"), QStringLiteral("No HTTP response head")));
        }
    }
    scheduleNotify();
}

// Holds the latch locally because notify() swaps the member and destruction removes it. Throwing
// when the response is gone keeps the calling loops from touching d_ again.
QCoro::Task<> HttpResponse::waitForProgress() {
    const QPointer<HttpResponse> self(this);
    const auto latch = d_->wake;
    co_await latch->wait();
    if (!self) {
        throw HttpCancelledError();
    }
}

// A wake-up may concern anything, so the condition is tested again each time. A ready head also
// counts as connected.
QCoro::Task<> HttpResponse::connected() {
    while (!d_->connected && !d_->headReady) {
        if (d_->error) {
            std::rethrow_exception(d_->error);
        }
        co_await waitForProgress();
    }
}

// Readiness is checked before the error, so a head that has arrived can still be read after a
// later failure or a cancel().
QCoro::Task<HttpResponseHead> HttpResponse::head() {
    while (!d_->headReady) {
        if (d_->error) {
            std::rethrow_exception(d_->error);
        }
        co_await waitForProgress();
    }
    // A copy: QCoro 0.8 moves from an lvalue given to co_return, which would empty the head.
    co_return HttpResponseHead(d_->head);
}

// The order of the checks is the contract: with 300 bytes buffered when the connection breaks, the
// first call returns them and the next throws. Taking the buffer must precede resumeIfDrained(),
// which tests its size.
QCoro::Task<std::optional<QByteArray>> HttpResponse::readChunk() {
    while (true) {
        if (!d_->buffer.isEmpty()) {
            QByteArray chunk = d_->takeBody();
            d_->resumeIfDrained();
            co_return chunk;
        }
        if (d_->error) {
            std::rethrow_exception(d_->error);
        }
        if (d_->done) {
            co_return std::nullopt;
        }
        co_await waitForProgress();
    }
}

QCoro::Task<QByteArray> HttpResponse::readAll(qint64 maxBytes) {
    const QPointer<HttpResponse> self(this);
    QByteArray all;
    while (auto chunk = co_await readChunk()) {
        // Checked before appending: with a maximum of 100 and 80 bytes held, 20 more pass and 21
        // fail. The bytes gathered so far are then lost to the caller.
        if (all.size() + chunk->size() > maxBytes) {
            if (self) {
                cancel();
            }
            throw std::length_error("HTTP response body exceeds " + std::to_string(maxBytes) +
                                    " bytes");
        }
        all += *chunk;
    }
    co_return all;
}

// Drops unread bytes so that the next read throws instead of returning them. The error replaces
// any earlier outcome, even a successful one.
void HttpResponse::cancel() {
    d_->detach();
    d_->buffer.clear();
    d_->spares.clear();
    d_->error = std::make_exception_ptr(HttpCancelledError());
    d_->done = true;
    scheduleNotify();
}

bool HttpResponse::isHeadReady() const {
    return d_->headReady;
}

// Can be true while bytesAvailable() is still above zero; the end of the body is reached when
// readChunk() returns nullopt.
bool HttpResponse::isFinished() const {
    return d_->done;
}

qsizetype HttpResponse::bytesAvailable() const {
    return d_->buffer.size();
}
