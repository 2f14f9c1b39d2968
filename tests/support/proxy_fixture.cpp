/*
 * Runs tinyproxy or danted as a child process on loopback, with its configuration and log in a
 * temporary folder. start() picks a port, writes the configuration, launches the proxy and probes
 * until it accepts connections. Tests then search the log to learn whether a request went through
 * the proxy. A retry can change the port, so url() is to be asked after start() has returned.
 */
#include "tests/support/proxy_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <unistd.h>

#include <stdexcept>

namespace {

// Listening on port 0 lets the system choose. The probe closes on return, which frees the port for
// the proxy.
int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        throw std::runtime_error("no free loopback port");
    }
    return probe.serverPort();
}

void writeFile(const QString &path, const QByteArray &text) {
    QFile file(path);
    // A short write counts as a failure too, so the proxy is not started on a cut-off
    // configuration.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

} // namespace

ProxyFixture::ProxyFixture(Kind kind, bool verboseLog) : kind_(kind), verboseLog_(verboseLog) {
    if (!dir_.isValid()) {
        throw std::runtime_error("no temporary folder for the proxy");
    }
}

ProxyFixture::~ProxyFixture() {
    stop();
}

void ProxyFixture::start() {
    // The port is free when probed but may be taken before the proxy binds it; try again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The port is part of the configuration, so each attempt writes the file anew.
        port_ = freeLoopbackPort();
        writeConfig();
        if (kind_ == Kind::Http) {
            // "-d" keeps tinyproxy in the foreground; a daemon would detach, and process_ could
            // then neither watch nor end it.
            process_.start(QStringLiteral("tinyproxy"),
                           {QStringLiteral("-d"), QStringLiteral("-c"),
                            dir_.filePath(QStringLiteral("proxy.conf"))});
        } else {
            // The pid file goes to the temporary folder as well, so no system location has to be
            // writable.
            process_.start(QStringLiteral("danted"),
                           {QStringLiteral("-f"), dir_.filePath(QStringLiteral("proxy.conf")),
                            QStringLiteral("-p"), dir_.filePath(QStringLiteral("proxy.pid")),
                            QStringLiteral("-N"), QStringLiteral("1")});
        }
        // waitForStarted() tells that the program was launched, not that its port is open, hence
        // the second wait.
        if (process_.waitForStarted(5000) && waitUntilListening(std::chrono::seconds(10))) {
            return;
        }
        // QProcess refuses to start while its program is still running, so a failed attempt is
        // ended before the next.
        stop();
    }
    throw std::runtime_error("the proxy did not start: " + log().toStdString());
}

void ProxyFixture::stop() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    // Asks first and kills after 5 seconds; the second wait lets QProcess collect the ended child.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QUrl ProxyFixture::url(const QString &scheme) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_));
}

QString ProxyFixture::log() const {
    QFile file(dir_.filePath(QStringLiteral("proxy.log")));
    // A log that does not exist yet reads as empty, so waitForLog() keeps polling.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

bool ProxyFixture::waitForLog(const QString &text, std::chrono::milliseconds limit) const {
    // qWaitFor() processes events between checks, so a client on this thread can go on with its
    // request meanwhile. The whole log is searched, including lines from earlier requests.
    return QTest::qWaitFor([&] { return log().contains(text); }, static_cast<int>(limit.count()));
}

void ProxyFixture::writeConfig() {
    const QByteArray log = dir_.filePath(QStringLiteral("proxy.log")).toUtf8();
    const QByteArray port = QByteArray::number(port_);
    if (kind_ == Kind::Http) {
        writeFile(dir_.filePath(QStringLiteral("proxy.conf")), "Port " + port +
                                                                   "\n"
                                                                   "Listen 127.0.0.1\n"
                                                                   "Timeout 60\n"
                                                                   "LogFile \"" +
                                                                   log +
                                                                   "\"\n"
                                                                   "LogLevel Info\n"
                                                                   "MaxClients 100\n"
                                                                   "Allow 127.0.0.1\n");
        return;
    }
    QByteArray config = "logoutput: " + log +
                        "\n"
                        "internal: 127.0.0.1 port = " +
                        port +
                        "\n"
                        "external: 127.0.0.1\n"
                        "clientmethod: none\n"
                        "socksmethod: none\n";
    if (verboseLog_) {
        // Only the debug log names the SOCKS version a client spoke.
        config += "debug: 1\n";
    }
    // Switching users needs root, so the two accounts are named just in that case.
    if (::geteuid() == 0) {
        config += "user.privileged: root\nuser.unprivileged: nobody\n";
    }
    config += "client pass {\n"
              "  from: 127.0.0.0/8 to: 0.0.0.0/0\n"
              "  log: connect disconnect error\n"
              "}\n"
              "socks pass {\n"
              "  from: 127.0.0.0/8 to: 127.0.0.0/8\n"
              "  command: connect\n"
              "  protocol: tcp\n"
              "  log: connect disconnect error\n"
              "}\n";
    writeFile(dir_.filePath(QStringLiteral("proxy.conf")), config);
}

bool ProxyFixture::waitUntilListening(std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    // Gives up as soon as the proxy exits, for instance because its port was taken, so start() can
    // retry without sitting out the limit.
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port_));
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        // Refused at once while the proxy is still starting; give it a moment.
        QTest::qWait(10);
    }
    return false;
}

// The HTTP proxy logs the full request line, so the path can be matched. A SOCKS proxy sees a mere
// TCP connection, so `path` is not used there: "socks5" with port 8080 looks for "socks_v5" and
// for "-> 127.0.0.1.8080". The version line needs a fixture made with verboseLog.
bool ProxyFixture::carried(const QString &scheme, int originPort, const QString &path) const {
    const QString port = QString::number(originPort);
    if (scheme == QLatin1String("http")) {
        return waitForLog(QStringLiteral("GET http://127.0.0.1:") + port + path);
    }
    return waitForLog(QStringLiteral("using proxyprotocol socks_v") + scheme.right(1)) &&
           waitForLog(QStringLiteral("-> 127.0.0.1.") + port);
}
