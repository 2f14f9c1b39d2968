#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <thread>

namespace httplib {
class Server;
}

/// An HTTP server on 127.0.0.1 with a port the system picks, serving on its own thread until
/// destroyed. Register routes on server() before start(); handlers run on the server's thread.
class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    [[nodiscard]] httplib::Server &server() { return *server_; }

    /// Binds and starts serving; returns once connections are accepted.
    void start();
    void stop();

    [[nodiscard]] int port() const { return port_; }
    /// http://127.0.0.1:<port><path>
    [[nodiscard]] QUrl url(const QString &path = QStringLiteral("/")) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};
