// The Quillon program itself, started as a process on a private session bus with a stand-in
// App (probe_app) in place of the real one: media keys sent with dbus-send reach App in order,
// also those pressed before App is ready; the player's status follows App; a second launch
// hands its alarm to the running program and ends, leaving the window where it is; --version
// answers without a display.
#include "tests/host/support/private_session_bus.h"
#include "tests/host/support/program_run.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.quillon");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr int kWaitMs = 60000;

// What App gets for an alarm launch: the station and the planned ring time.
QJsonObject alarmCommand(const char *station, qint64 atMs) {
    return {{"type", "alarm"}, {"stationId", station}, {"at", atMs}};
}

} // namespace

class TestQuillonProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        bus_ = std::make_unique<PrivateSessionBus>();
        if (!bus_->skipReason().isEmpty()) {
            QSKIP(qPrintable(bus_->skipReason()));
        }
        QVERIFY(dir_.isValid());
        // The program as built, with the probe where it looks for App.
        QVERIFY(QDir().mkpath(dir_.filePath("program/bin")));
        QVERIFY(QDir().mkpath(dir_.filePath("program/lib")));
        program_ = dir_.filePath("program/bin/Quillon");
        QVERIFY(QFile::copy(QStringLiteral(QUILLON_PROGRAM), program_));
        QVERIFY(
            QFile::link(QStringLiteral(QUILLON_PROBE_APP), dir_.filePath("program/lib/libApp.so")));
        QVERIFY(QDir().mkpath(probeDir()));
        const QString runtime = dir_.filePath("run");
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("DBUS_SESSION_BUS_ADDRESS", bus_->address());
        environment_.insert("HOME", dir_.filePath("home"));
        environment_.insert("XDG_CONFIG_HOME", dir_.filePath("home/config"));
        environment_.insert("XDG_DATA_HOME", dir_.filePath("home/data"));
        environment_.insert("XDG_RUNTIME_DIR", runtime);
        environment_.insert("QT_QPA_PLATFORM", "offscreen");
        environment_.insert("QUILLON_PROBE_DIR", probeDir());
        // This test is about what the programs do; in a sanitizer build their exit code must
        // not carry the leak check of libraries they load (D-Bus, fonts).
        environment_.insert("ASAN_OPTIONS", "detect_leaks=0");
        client_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("client")));
    }

    void cleanupTestCase() {
        if (first_) {
            first_->kill();
            first_->waitForFinished();
        }
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    void versionNeedsNoDisplay() {
        QProcess version;
        QProcessEnvironment bare;
        bare.insert("PATH", qEnvironmentVariable("PATH"));
        version.setProcessEnvironment(bare);
        version.start(program_, {QStringLiteral("--version")});
        QVERIFY(version.waitForFinished(kWaitMs));
        QCOMPARE(version.exitCode(), 0);
        QVERIFY2(version.readAllStandardOutput().startsWith("Quillon "), "no version line");
    }

    void mediaKeysAndLaterLaunchesReachApp() {
        if (QStandardPaths::findExecutable("dbus-send").isEmpty()) {
            QSKIP("dbus-send is not installed");
        }
        first_ = std::make_unique<QProcess>();
        first_->setProcessEnvironment(environment_);
        first_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 launchAt = now() - 10000;
        first_->start(program_, programrun::alarmArguments("st-launch", launchAt));
        QVERIFY(first_->waitForStarted(kWaitMs));
        QVERIFY2(QTest::qWaitFor([this] { return playerOnBus(); }, kWaitMs), "no MPRIS player");
        // The player goes on the bus before App starts.
        QTRY_VERIFY_WITH_TIMEOUT(!firstEvent("plugins").isUndefined(), kWaitMs);
        QCOMPARE(firstEvent("plugins"),
                 QJsonValue(QJsonArray{"secure_store", "preferences_store"}));

        for (const char *key : {"PlayPause", "Next", "Previous"}) {
            dbusSend(QString::fromLatin1(key));
        }
        // A second launch before App is ready: its alarm waits with the keys.
        const qint64 secondAt = now();
        QCOMPARE(launchAgain(programrun::alarmArguments("st-second", secondAt)), 0);
        QCOMPARE(first_->state(), QProcess::Running);

        touch(QDir(probeDir()).filePath("ready"));
        QTRY_VERIFY_WITH_TIMEOUT(!firstEvent("ready").isUndefined(), kWaitMs);
        QCOMPARE(firstEvent("ready").toArray(),
                 QJsonArray({alarmCommand("st-launch", launchAt), QJsonObject{{"type", "toggle"}},
                             QJsonObject{{"type", "next"}}, QJsonObject{{"type", "previous"}},
                             alarmCommand("st-second", secondAt)}));

        // Once App is ready, keys and later launches go to it at once, one per call.
        dbusSend(QStringLiteral("Next"));
        QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, kWaitMs);
        const qint64 thirdAt = now();
        QCOMPARE(launchAgain(programrun::alarmArguments("st-third", thirdAt)), 0);
        QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 2, kWaitMs);
        // A plain second launch only shows the window.
        QCOMPARE(launchAgain({}), 0);
        QCOMPARE(commands(), QList<QJsonValue>({QJsonArray{QJsonObject{{"type", "next"}}},
                                                QJsonArray{alarmCommand("st-third", thirdAt)}}));
        QCOMPARE(first_->state(), QProcess::Running);
    }

    // An alarm launch handed to the running program leaves its window where it is: App may
    // have rung that alarm from its own tick already. Any other launch brings the window back.
    void alarmLaunchLeavesTheWindowWhereItIs() {
        if (!first_ || first_->state() != QProcess::Running) {
            QSKIP("the program of an earlier test does not run");
        }
        touch(QDir(probeDir()).filePath("minimize"));
        QTRY_COMPARE_WITH_TIMEOUT(windowStates(), QStringList{"minimized"}, kWaitMs);

        const qint64 at = now();
        QCOMPARE(launchAgain(programrun::alarmArguments("st-fourth", at)), 0);
        QTRY_VERIFY_WITH_TIMEOUT(commands().contains(QJsonArray{alarmCommand("st-fourth", at)}),
                                 kWaitMs);
        QCOMPARE(windowStates(), QStringList{"minimized"});

        QCOMPARE(launchAgain({}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(windowStates(), (QStringList{"minimized", "normal"}), kWaitMs);
    }

    void playbackStatusFollowsApp() {
        if (!first_ || first_->state() != QProcess::Running) {
            QSKIP("the program of the previous test does not run");
        }
        writeState(
            1,
            R"({"stationId":"s1","name":"Radio Zoor","country":"","language":"German","favicon":"","playing":true})");
        QTRY_COMPARE_WITH_TIMEOUT(playbackStatus(), QStringLiteral("Playing"), kWaitMs);
        writeState(
            2,
            R"({"stationId":"s1","name":"Radio Zoor","country":"","language":"German","favicon":"","playing":false})");
        QTRY_COMPARE_WITH_TIMEOUT(playbackStatus(), QStringLiteral("Paused"), kWaitMs);
    }

private:
    QString probeDir() const { return dir_.filePath("probe"); }

    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    static void touch(const QString &path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void writeState(int n, const char *json) {
        // Written under another name first, so the probe never reads half a file.
        const QString final = QDir(probeDir()).filePath(QStringLiteral("state-%1.json").arg(n));
        QFile file(final + ".tmp");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        QVERIFY(QFile::rename(final + ".tmp", final));
    }

    bool playerOnBus() const { return client_->interface()->isServiceRegistered(kMpris).value(); }

    QString playbackStatus() const {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kMpris, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kPlayer << QStringLiteral("PlaybackStatus");
        const QDBusMessage reply = client_->call(get, QDBus::Block, kWaitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    void dbusSend(const QString &method) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=") + kMpris, kPath, kPlayer + '.' + method});
        QVERIFY(tool.waitForFinished(kWaitMs));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    }

    /// Starts the program once more; returns its exit code once it has ended.
    int launchAgain(const QStringList &arguments) {
        return programrun::launchAgain(program_, environment_, arguments, kWaitMs);
    }

    QList<QJsonObject> events() const { return programrun::events(probeDir()); }

    QJsonValue firstEvent(const QString &kind) const {
        for (const QJsonObject &event : events()) {
            if (event.contains(kind)) {
                return event.value(kind);
            }
        }
        return QJsonValue(QJsonValue::Undefined);
    }

    QStringList windowStates() const {
        QStringList all;
        for (const QJsonObject &event : events()) {
            if (event.contains("windowState")) {
                all.append(event.value("windowState").toString());
            }
        }
        return all;
    }

    QList<QJsonValue> commands() const {
        QList<QJsonValue> all;
        for (const QJsonObject &event : events()) {
            if (event.contains("commands")) {
                all.append(event.value("commands"));
            }
        }
        return all;
    }

    std::unique_ptr<PrivateSessionBus> bus_;
    QTemporaryDir dir_;
    QString program_;
    QProcessEnvironment environment_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<QProcess> first_;
};

QTEST_GUILESS_MAIN(TestQuillonProgram)
#include "tst_quillon_program.moc"
