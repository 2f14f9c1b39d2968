#include "tests/ui/support/accessibility_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

namespace {

constexpr int kReadMs = 60000;
using Environment = QMap<QString, QString>;

} // namespace

AccessibilityBus::AccessibilityBus(QString reader) : reader_(std::move(reader)) {
    if (!runtime_.isValid()) {
        skipReason_ = QStringLiteral("no temporary folder for the accessibility bus");
        return;
    }
    // The bus launcher takes its socket's folder from XDG_RUNTIME_DIR, else a folder of the
    // user's shared by every run; the session bus starts it with the environment given here.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    qDBusRegisterMetaType<Environment>();
    QDBusConnection session = QDBusConnection::sessionBus();
    QDBusMessage environment = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    environment << QVariant::fromValue(
        Environment{{QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path()}});
    const QDBusMessage updated = session.call(environment);
    // Asking for the bus's address starts it, and its registry with the first client.
    const QDBusMessage address = session.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (updated.type() == QDBusMessage::ErrorMessage) {
        skipReason_ =
            QStringLiteral("the session bus took no environment: ") + updated.errorMessage();
    } else if (address.type() == QDBusMessage::ErrorMessage) {
        skipReason_ = QStringLiteral("no accessibility bus (at-spi2-core, which "
                                     "scripts/install-deps installs): ") +
                      address.errorMessage();
    }
}

QList<AccessibilityBus::Node> AccessibilityBus::read(QString *failure) const {
    const auto fail = [failure](const QString &why) {
        if (failure != nullptr) {
            *failure = why;
        }
        return QList<Node>{};
    };
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(reader_, {QString::number(QCoreApplication::applicationPid())});
    if (!process.waitForStarted()) {
        return fail(QStringLiteral("the reader did not start: ") + process.errorString());
    }
    // The reader calls into this process many times: a running event loop answers each call at
    // once, where a loop polled between naps would answer each after a nap.
    if (!finished.wait(kReadMs)) {
        process.kill();
        process.waitForFinished();
        return fail(QStringLiteral("the reader did not finish"));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return fail(QStringLiteral("the reader found nothing: ") +
                    QString::fromUtf8(process.readAllStandardError()).trimmed());
    }
    QList<Node> nodes;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const auto json = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
        if (!json.is_object()) {
            return fail(QStringLiteral("the reader wrote ") + QString::fromUtf8(line));
        }
        Node node{QString::fromStdString(json.value("role", std::string())),
                  QString::fromStdString(json.value("name", std::string())), std::nullopt};
        if (json.contains("text")) {
            node.text = QString::fromStdString(json.at("text").get<std::string>());
        }
        nodes.append(node);
    }
    return nodes;
}
