/*
 * Starts a dbus-daemon as a child, takes the bus address from the first line it prints, and can
 * run a gnome-keyring-daemon beside it. Connections are opened by that address, while the keyring
 * daemon finds the bus through the process environment, which the caller has to set from address()
 * before startSecretService().
 */
#include "tests/host/support/private_session_bus.h"

#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int kStartMs = 20000;
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// Asks the process to end and kills it only after kStartMs; a null pointer, for a process that was
// never created, is accepted.
void stop(QProcess *process) {
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(kStartMs)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

} // namespace

PrivateSessionBus::PrivateSessionBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        skipReason_ = QStringLiteral("dbus-daemon is not installed (scripts/install-deps does)");
        return;
    }
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProgram(program);
    // The address goes to standard output, where the constructor reads it; without --nofork the
    // daemon would leave this child process and stop() could not reach it.
    daemon_->setArguments({QStringLiteral("--session"), QStringLiteral("--print-address=1"),
                           QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    daemon_->start();
    // A started process may not have printed yet, and waiting for a whole line keeps readLine()
    // from returning half an address.
    if (!daemon_->waitForStarted(kStartMs) ||
        !QTest::qWaitFor([this] { return daemon_->canReadLine(); }, kStartMs)) {
        skipReason_ = QStringLiteral("the private D-Bus session bus did not start");
        return;
    }
    address_ = QString::fromUtf8(daemon_->readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus() {
    // The keyring daemon is a client of the bus, so it goes first.
    stop(keyring_.get());
    stop(daemon_.get());
}

QDBusConnection PrivateSessionBus::connect(const QString &name) const {
    return QDBusConnection::connectToBus(address_, name);
}

QString PrivateSessionBus::startSecretService() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (program.isEmpty()) {
        return QStringLiteral("gnome-keyring-daemon is not installed (scripts/install-deps does)");
    }
    const QString watcherName = QStringLiteral("secret-service-watch");
    QDBusConnection bus = connect(watcherName);
    keyring_ = std::make_unique<QProcess>();
    keyring_->setProgram(program);
    keyring_->setArguments({QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                            QStringLiteral("--foreground")});
    keyring_->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    keyring_->start();
    if (!keyring_->waitForStarted(kStartMs)) {
        return QStringLiteral("gnome-keyring-daemon did not start: ") + keyring_->errorString();
    }
    // The test keyring's password; the daemon reads it up to the end of its input.
    keyring_->write("keyring-test-password");
    keyring_->closeWriteChannel();
    const bool up = QTest::qWaitFor(
        [&] {
            // A daemon that exits also ends the wait, so a failed start does not cost the full 20
            // seconds; the state is therefore checked again below.
            return bus.interface()->isServiceRegistered(kSecretService).value() ||
                   keyring_->state() == QProcess::NotRunning;
        },
        kStartMs);
    QDBusConnection::disconnectFromBus(watcherName);
    if (!up || keyring_->state() == QProcess::NotRunning) {
        return QStringLiteral("gnome-keyring-daemon did not offer the Secret Service: ") +
               QString::fromUtf8(keyring_->readAllStandardError()).trimmed();
    }
    return {};
}
