/*
 * Runs libcurl transfers on the Qt event loop, without blocking it. libcurl says through two
 * callbacks which sockets to watch and when it next wants a call; watch() and the timer turn that
 * into Qt signals. Each signal goes through act(), which lets libcurl work and then has
 * collectFinished() tell the responses whose transfers ended. A response hears of its end only
 * between add() and remove().
 */
#include "platform/net/curl_multi.h"

#include "platform/net/http_response.h"

#include <QSocketNotifier>

namespace {

// A notifier may be retired from inside its own activated signal; it must outlive that call.
void retire(std::unique_ptr<QSocketNotifier> notifier) {
    if (notifier) {
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }
}

struct GlobalInit {
    GlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

} // namespace

CurlMulti::CurlMulti() {
    // A function-local static, so curl_global_init() runs once, before the first multi handle
    // exists.
    static GlobalInit init;
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::socketCallback);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::timerCallback);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti() {
    for (auto &[socket, w] : watches_) {
        retire(std::move(w.read));
        retire(std::move(w.write));
    }
    // The notifiers go before the cleanup, which closes connections libcurl still holds open.
    watches_.clear();
    curl_multi_cleanup(multi_);
}

void CurlMulti::add(CURL *easy, HttpResponse *response) {
    // Leads collectFinished() from the easy handle back to its response.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, response);
    responses_.insert(response);
    curl_multi_add_handle(multi_, easy);
}

void CurlMulti::remove(CURL *easy, HttpResponse *response) {
    responses_.erase(response);
    curl_multi_remove_handle(multi_, easy);
}

int CurlMulti::socketCallback(CURL *, curl_socket_t socket, int what, void *self, void *) {
    static_cast<CurlMulti *>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::timerCallback(CURLM *, long timeoutMs, void *self) {
    auto *multi = static_cast<CurlMulti *>(self);
    // libcurl passes -1 to drop its timeout. Starting a running timer replaces the old deadline,
    // as libcurl keeps just one per multi handle.
    if (timeoutMs < 0) {
        multi->timer_.stop();
    } else {
        // Never act from inside a curl callback: even "now" goes through the event loop.
        multi->timer_.start(static_cast<int>(timeoutMs));
    }
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what) {
    auto &w = watches_[socket];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    auto ensure = [this, socket](std::unique_ptr<QSocketNotifier> &notifier,
                                 QSocketNotifier::Type type, int event) {
        // An existing notifier is reused, so its signal is not connected twice.
        if (!notifier) {
            notifier = std::make_unique<QSocketNotifier>(socket, type);
            connect(notifier.get(), &QSocketNotifier::activated, this,
                    [this, socket, event] { act(socket, event); });
        }
        notifier->setEnabled(true);
    };
    if (wantRead) {
        ensure(w.read, QSocketNotifier::Read, CURL_CSELECT_IN);
    } else {
        retire(std::move(w.read));
    }
    if (wantWrite) {
        ensure(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    } else {
        retire(std::move(w.write));
    }
    // Removal wants neither direction, so both notifiers are already retired here. A change from
    // INOUT to IN retires only the write one and keeps the entry.
    if (what == CURL_POLL_REMOVE) {
        watches_.erase(socket);
    }
}

void CurlMulti::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    collectFinished();
}

void CurlMulti::collectFinished() {
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        void *owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        auto *response = static_cast<HttpResponse *>(owner);
        // Copied before transferDone(), since a message does not outlive the removal of its easy
        // handle.
        const CURLcode code = message->data.result;
        // The pointer is looked up before it is used, so a response already taken out by remove()
        // is not called.
        if (response && responses_.count(response)) {
            response->transferDone(code);
        }
    }
}
