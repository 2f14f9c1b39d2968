/*
 * Runs dbus-monitor as a child process and gathers its output in log_, which the waits search and
 * headers() filters. The constructor finishes with an empty skipReason() only after the child
 * watches the bus and a first mark has come through. Before reading headers(), call catchUp(), or
 * messages still on their way may be absent. The log methods use the child process, so they need
 * an empty skipReason().
 */
#include "tests/host/support/bus_monitor.h"

#include <QDBusMessage>
#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int kWaitMs = 20000;

} // namespace

BusMonitor::BusMonitor(const QString &address, QDBusConnection bus) : bus_(std::move(bus)) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
    if (program.isEmpty()) {
        skipReason_ = QStringLiteral("dbus-monitor is not installed (scripts/install-deps does)");
        return;
    }
    monitor_ = std::make_unique<QProcess>();
    monitor_->setProgram(program);
    monitor_->setArguments({QStringLiteral("--address"), address});
    monitor_->setProcessChannelMode(QProcess::MergedChannels);
    monitor_->start();
    // Once it is a monitor, the bus takes its name away, and it prints that first.
    if (!monitor_->waitForStarted(kWaitMs) || !waitForLog("member=NameLost") || !catchUp()) {
        skipReason_ = QStringLiteral("dbus-monitor did not watch the bus");
    }
}

BusMonitor::~BusMonitor() {
    if (monitor_ && monitor_->state() != QProcess::NotRunning) {
        monitor_->kill();
        monitor_->waitForFinished();
    }
}

bool BusMonitor::catchUp() {
    // The bus answers GetNameOwner for an unknown name with an error; the monitor prints the
    // call with its argument, after everything sent before it.
    const QString mark = QStringLiteral("quillon.test.mark%1").arg(++marks_);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call.setArguments({mark});
    bus_.call(call);
    // The closing quote matters: without it, mark1 would also be found inside mark10.
    return waitForLog("\"" + mark.toUtf8() + "\"");
}

bool BusMonitor::waitForLog(const QByteArray &text) {
    // qWaitFor keeps the event loop running, and log_ keeps earlier output, so a text split over
    // two reads is still found.
    return QTest::qWaitFor(
        [&] {
            log_ += monitor_->readAll();
            return log_.contains(text);
        },
        kWaitMs);
}

QStringList BusMonitor::headers() {
    log_ += monitor_->readAll();
    QStringList lines;
    for (const QByteArray &line : log_.split('\n')) {
        // Arguments are printed on indented lines, so these prefixes leave them out.
        if (line.startsWith("method call") || line.startsWith("signal") ||
            line.startsWith("method return") || line.startsWith("error")) {
            lines << QString::fromUtf8(line);
        }
    }
    return lines;
}

void BusMonitor::clear() {
    // Output already waiting is read first, or it would turn up in the next headers().
    log_ += monitor_->readAll();
    log_.clear();
}
