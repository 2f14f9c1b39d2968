/*
 * Runs an httplib server on a thread of its own between start() and stop(). A joinable thread
 * marks a server to be stopped, so stop() can be called repeatedly or without start().
 */
#include "tests/support/local_http_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {
}

LocalHttpServer::~LocalHttpServer() {
    stop();
}

void LocalHttpServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("could not bind a loopback port");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // httplib ignores a stop() that comes before the server runs, and the join would then never
    // return.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LocalHttpServer::stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

QUrl LocalHttpServer::url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}
