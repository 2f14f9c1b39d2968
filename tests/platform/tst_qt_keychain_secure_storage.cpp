// The keychain store against a real Secret Service: gnome-keyring on a private D-Bus session bus,
// with a test login keyring that the daemon unlocks with a password given on its stdin.
#include "platform/qt_keychain_secure_storage.h"
#include "platform/secure_storage_error.h"
#include "tests/support/coro_test.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
// Key of the connection in Qt's own table; cleanupTestCase must pass the same text to close it.
const QString kBusName = QStringLiteral("keychain-test-bus");
// Limit for one wait, not for the whole start: startSecretService can use it four times in a row.
constexpr int kStartMs = 10000;

SecureStorageOptions tokenOptions() {
    return {QStringLiteral("quillon-test.invalid")};
}

} // namespace

class TestQtKeychainSecureStorage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void writesReadsAndDeletesAToken();
    void tokenIsNotStoredInTheClear();

private:
    /// Starts the bus and the keyring daemon; returns why it could not, or an empty text.
    QString startSecretService();

    // Declared first, so destroyed last: the directory is removed after both process objects are
    // gone.
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> keyring_;
    // Empty once the service is up; otherwise both tests skip with this text instead of failing.
    QString skipReason_;
};

void TestQtKeychainSecureStorage::initTestCase() {
    skipReason_ = startSecretService();
}

// The steps depend on each other: the bus gives the address, the environment passes it on, the
// watcher listens on that bus, and the daemon starts last. An early return leaves the later
// members null, and cleanupTestCase allows for that.
QString TestQtKeychainSecureStorage::startSecretService() {
    const QString busProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringProgram =
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (busProgram.isEmpty() || keyringProgram.isEmpty()) {
        return QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed "
                              "(scripts/install-deps installs them)");
    }
    home_ = std::make_unique<QTemporaryDir>();
    const QString runtime = home_->filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // The XDG runtime directory has to belong to its user alone, so group and others get no
    // access.
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    bus_ = std::make_unique<QProcess>();
    bus_->setProgram(busProgram);
    // The address comes out on descriptor 1 and is read below; without forking, the daemon stays
    // the child that bus_ can terminate.
    bus_->setArguments({QStringLiteral("--session"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    bus_->start();
    // Waits for a whole line, so readLine cannot return half an address; qWaitFor runs the event
    // loop that takes in the process output.
    if (!bus_->waitForStarted(kStartMs) ||
        !QTest::qWaitFor([&] { return bus_->canReadLine(); }, kStartMs)) {
        return QStringLiteral("the private D-Bus session bus did not start");
    }
    const QString address = QString::fromUtf8(bus_->readLine()).trimmed();

    // Set before the first keychain call: libsecret connects to the session bus it names.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    // These move the keyring's files under home_, which tokenIsNotStoredInTheClear searches later.
    qputenv("HOME", home_->path().toUtf8());
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());

    QDBusConnection bus = QDBusConnection::connectToBus(address, kBusName);
    if (!bus.isConnected()) {
        return QStringLiteral("could not connect to the private bus: ") + bus.lastError().message();
    }
    // Made before the daemon starts, so that a quick registration is not missed.
    QDBusServiceWatcher watcher(kSecretService, bus, QDBusServiceWatcher::WatchForRegistration);
    bool registered = false;
    connect(&watcher, &QDBusServiceWatcher::serviceRegistered, this,
            [&registered] { registered = true; });

    keyring_ = std::make_unique<QProcess>();
    keyring_->setProgram(keyringProgram);
    keyring_->setArguments({QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                            QStringLiteral("--foreground")});
    // Read after the qputenv calls, so the daemon gets the private bus address and the temporary
    // directories.
    keyring_->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    keyring_->start();
    if (!keyring_->waitForStarted(kStartMs)) {
        return QStringLiteral("gnome-keyring-daemon did not start: ") + keyring_->errorString();
    }
    // The password of the test keyring; the daemon reads it up to the end of its input.
    keyring_->write("keyring-test-password");
    keyring_->closeWriteChannel();
    // Three things end the wait: the signal, a direct query of the bus, or the daemon's exit,
    // which would otherwise use up the full ten seconds.
    const bool ready = QTest::qWaitFor(
        [&] {
            return registered || bus.interface()->isServiceRegistered(kSecretService).value() ||
                   keyring_->state() == QProcess::NotRunning;
        },
        kStartMs);
    if (!ready || keyring_->state() == QProcess::NotRunning) {
        return QStringLiteral("gnome-keyring-daemon did not offer the Secret Service: ") +
               QString::fromUtf8(keyring_->readAllStandardError()).trimmed();
    }
    return {};
}

void TestQtKeychainSecureStorage::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(kBusName);
    // The keyring goes before the bus it is connected to. Either pointer is null if the start
    // failed before that process was made.
    for (QProcess *process : {keyring_.get(), bus_.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(kStartMs)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
}

void TestQtKeychainSecureStorage::writesReadsAndDeletesAToken() {
    if (!skipReason_.isEmpty()) {
        QSKIP(qPrintable(skipReason_));
    }
    QtKeychainSecureStorage storage;
    const QString key = QStringLiteral("radio-token-http://127.0.0.1:8080");
    runCoroutine([&]() -> QCoro::Task<> {
        // A key that was never written reads as an empty optional, not as an error.
        CO_COMPARE(co_await storage.read(key, tokenOptions()), std::optional<QString>());
        co_await storage.write(key, QStringLiteral("first-token"), tokenOptions());
        // The second write must replace the first value, and its ü shows that text beyond ASCII
        // survives the round trip.
        co_await storage.write(key, QStringLiteral("second-token-ü"), tokenOptions());
        CO_COMPARE(co_await storage.read(key, tokenOptions()),
                   std::optional<QString>(QStringLiteral("second-token-ü")));
        // Another key of the same service is another item.
        CO_COMPARE(co_await storage.read(key + QStringLiteral("/other"), tokenOptions()),
                   std::optional<QString>());
        co_await storage.remove(key, tokenOptions());
        CO_COMPARE(co_await storage.read(key, tokenOptions()), std::optional<QString>());
        // The key is already gone here; removing it again has to complete as well.
        co_await storage.remove(key, tokenOptions());
    }());
}

void TestQtKeychainSecureStorage::tokenIsNotStoredInTheClear() {
    if (!skipReason_.isEmpty()) {
        QSKIP(qPrintable(skipReason_));
    }
    QtKeychainSecureStorage storage;
    // ASCII text has the same bytes in Latin-1 and UTF-8, so the search below matches either form.
    const QByteArray token = "plain-token-7f3a9c";
    runCoroutine([&]() -> QCoro::Task<> {
        co_await storage.write(QStringLiteral("radio-token-clear-check"),
                               QString::fromLatin1(token), tokenOptions());
    }());
    int files = 0;
    // Without QDir::System the iterator leaves out sockets, which QFile could not open.
    QDirIterator it(home_->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(token), qPrintable(file.fileName()));
        ++files;
    }
    // The keyring file itself was written.
    QVERIFY(files > 0);
}

QTEST_GUILESS_MAIN(TestQtKeychainSecureStorage)
#include "tst_qt_keychain_secure_storage.moc"
