#pragma once

// Internal to the HTTP client: the only header besides the client's sources that sees libcurl.

#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <map>
#include <memory>
#include <set>

class HttpResponse;
class QSocketNotifier;

/// A curl multi handle driven by the Qt event loop: curl tells us which sockets to watch and
/// when to wake it, QSocketNotifier and a QTimer tell curl when that happened.
class CurlMulti : public QObject {
    Q_OBJECT

public:
    CurlMulti();
    ~CurlMulti() override;

    /// Starts `easy`, whose CURLOPT_PRIVATE is `response`.
    void add(CURL *easy, HttpResponse *response);
    /// Stops `easy` without reporting its end.
    void remove(CURL *easy, HttpResponse *response);
    /// Every response whose transfer is still attached.
    [[nodiscard]] std::set<HttpResponse *> responses() const { return responses_; }

private:
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static int socketCallback(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int timerCallback(CURLM *multi, long timeoutMs, void *self);

    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void collectFinished();

    CURLM *multi_ = nullptr;
    QTimer timer_;
    std::map<curl_socket_t, Watch> watches_;
    std::set<HttpResponse *> responses_;
};
