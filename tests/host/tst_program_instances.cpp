// Copies of the Quillon program that share one home, started as processes with the stand-in App
// (probe_app): a copy on the same session bus still hands over to the running one; a copy on
// another session bus, or without one, finds the data folder in use, says so in one line and
// ends with a failure, writing nothing; the lock of a copy that was killed keeps nobody out.
#include "tests/host/support/private_session_bus.h"
#include "tests/host/support/program_run.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.quillon");
constexpr int kWaitMs = 60000;

struct Ended {
    int exitCode = -1;
    QString errors;
};

} // namespace

class TestProgramInstances : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        firstBus_ = std::make_unique<PrivateSessionBus>();
        otherBus_ = std::make_unique<PrivateSessionBus>();
        for (const auto *bus : {firstBus_.get(), otherBus_.get()}) {
            if (!bus->skipReason().isEmpty()) {
                QSKIP(qPrintable(bus->skipReason()));
            }
        }
        QVERIFY(dir_.isValid());
        program_ =
            programrun::install(dir_.filePath("program"), QUILLON_PROGRAM, QUILLON_PROBE_APP);
        QVERIFY(!program_.isEmpty());
        watcher_ = std::make_unique<QDBusConnection>(firstBus_->connect(QStringLiteral("watch")));
    }

    void cleanupTestCase() {
        watcher_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("watch"));
    }

    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
    }

    void cleanup() {
        if (first_ && first_->state() != QProcess::NotRunning) {
            first_->kill();
            first_->waitForFinished();
        }
        first_.reset();
    }

    void secondCopy_data() {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("the same session bus: hands over") << "same" << 0;
        QTest::newRow("another session bus") << "other" << 1;
        QTest::newRow("no session bus") << "none" << 1;
    }

    // Copies on another session bus, or without one, ran beside the first and wrote the same
    // preferences and account document.
    void secondCopy() {
        QFETCH(QString, bus);
        QFETCH(int, exitCode);
        QVERIFY(QDir().mkpath(dataFolder()));
        QFile preferences(QDir(dataFolder()).filePath("preferences.json"));
        QVERIFY(preferences.open(QIODevice::WriteOnly));
        preferences.write(R"({"language": "en"})");
        preferences.close();
        startFirst();
        const QMap<QString, QByteArray> before = snapshot();

        const QString address = bus == QLatin1String("same")    ? firstBus_->address()
                                : bus == QLatin1String("other") ? otherBus_->address()
                                                                : QString();
        const Ended second = runSecond(address);
        QCOMPARE(second.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(second.errors, QString());
        } else {
            QVERIFY2(!second.errors.contains(u'\n'), qPrintable(second.errors));
            QVERIFY2(second.errors.startsWith(QStringLiteral("Quillon is already running")),
                     qPrintable(second.errors));
        }
        QCOMPARE(snapshot(), before);
        QCOMPARE(first_->state(), QProcess::Running);
    }

    // A copy killed while it ran left its lock behind, and the next start was refused.
    void lockOfAKilledCopyKeepsNobodyOut() {
        startFirst();
        QCOMPARE(::kill(static_cast<pid_t>(first_->processId()), SIGKILL), 0);
        QVERIFY(first_->waitForFinished(kWaitMs));
        QVERIFY(QFileInfo::exists(QDir(dataFolder()).filePath("instance.lock")));
        // The killed copy's bus name goes with its connection.
        QVERIFY(QTest::qWaitFor([this] { return !onBus(); }, kWaitMs));

        startFirst();
        QCOMPARE(pluginEvents(), 2);
        QCOMPARE(::kill(static_cast<pid_t>(first_->processId()), SIGTERM), 0);
        QVERIFY(first_->waitForFinished(kWaitMs));
        QCOMPARE(first_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first_->exitCode(), 0);
        QVERIFY(!QFileInfo::exists(QDir(dataFolder()).filePath("instance.lock")));
    }

private:
    [[nodiscard]] QString probeDir() const { return home_->filePath("probe"); }
    [[nodiscard]] QString dataFolder() const { return home_->filePath("data/Quillon"); }

    [[nodiscard]] bool onBus() const {
        return watcher_->interface()->isServiceRegistered(kMpris).value();
    }

    [[nodiscard]] int pluginEvents() const {
        int count = 0;
        for (const QJsonObject &event : programrun::events(probeDir())) {
            count += event.contains("plugins") ? 1 : 0;
        }
        return count;
    }

    // Starts a copy on the first bus and waits until App runs in it.
    void startFirst() {
        const int started = pluginEvents();
        first_ = std::make_unique<QProcess>();
        first_->setProcessEnvironment(
            programrun::environment(home_->path(), probeDir(), firstBus_->address()));
        first_->setProcessChannelMode(QProcess::ForwardedChannels);
        first_->start(program_, {});
        QVERIFY(first_->waitForStarted(kWaitMs));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return (onBus() && pluginEvents() > started) ||
                                first_->state() == QProcess::NotRunning;
                     },
                     kWaitMs),
                 "the first copy did not start App");
        QCOMPARE(first_->state(), QProcess::Running);
    }

    [[nodiscard]] Ended runSecond(const QString &busAddress) const {
        QProcess second;
        second.setProcessEnvironment(
            programrun::environment(home_->path(), probeDir(), busAddress));
        second.start(program_, {});
        Ended ended;
        if (!second.waitForFinished(kWaitMs)) {
            second.kill();
            second.waitForFinished();
            return ended;
        }
        ended.exitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
        ended.errors = QString::fromUtf8(second.readAllStandardError()).trimmed();
        return ended;
    }

    // Every file of the home but the test's own, with its modification time and contents.
    [[nodiscard]] QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> files;
        const QDir home(home_->path());
        QDirIterator it(home_->path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = home.relativeFilePath(path);
            if (name.startsWith(QLatin1String("probe/")) ||
                name.startsWith(QLatin1String("run/"))) {
                continue;
            }
            QFile file(path);
            const QByteArray contents = file.open(QIODevice::ReadOnly) ? file.readAll() : "?";
            files.insert(
                name, QByteArray::number(it.fileInfo().lastModified().toMSecsSinceEpoch()) + ' ' +
                          QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex());
        }
        return files;
    }

    std::unique_ptr<PrivateSessionBus> firstBus_;
    std::unique_ptr<PrivateSessionBus> otherBus_;
    std::unique_ptr<QDBusConnection> watcher_;
    QTemporaryDir dir_;
    QString program_;
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QProcess> first_;
};

QTEST_GUILESS_MAIN(TestProgramInstances)
#include "tst_program_instances.moc"
