// The keychain token reader: its answers for every outcome of a keychain query (a stand-in
// query), its reads one after another in call order without holding up the event loop, and
// real reads and writes with gnome-keyring's Secret Service on a private bus, open and locked,
// watched for the keyring's password prompts.
#include "build_settings.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/missing_plugin_exception.h"
#include "embedding/platform_exception.h"
#include "host/credential_reader.h"
#include "host/secure_store_plugin.h"
#include "platform/secure_storage_error.h"
#include "tests/host/support/bus_monitor.h"
#include "tests/host/support/private_session_bus.h"
#include "tests/support/coro_test.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtCore/qfloat16.h>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(EncodableValue)

namespace {

const QString kKey = QStringLiteral("radio-token-https://api.example.org");

struct Answer {
    std::optional<EncodableValue> value;
    QString errorCode;
    QString errorMessage;
    EncodableValue details;
    bool notImplemented = false;
};

/// Opens once: what a held keychain query waits for.
class Gate : public QObject {
    Q_OBJECT

public:
    void open() {
        opened_ = true;
        emit opened();
    }
    [[nodiscard]] bool isOpen() const { return opened_; }

signals:
    void opened();

private:
    bool opened_ = false;
};

/// A keychain with fixed answers; records what was asked, in order, with what was going on.
struct FakeKeychain {
    QHash<QString, KeychainAnswer> items;
    int status = kKeychainSuccess;
    QStringList accounts;
    QString service;
    /// Whether a lookup was under way when the next one began.
    bool overlapped = false;
    int running = 0;
    /// When set, every lookup waits until it opens.
    Gate *gate = nullptr;

    KeychainQuery query() {
        return [this](QString account, QString itemService) {
            return lookup(std::move(account), std::move(itemService));
        };
    }

    QCoro::Task<KeychainAnswer> lookup(QString account, QString itemService) {
        overlapped = overlapped || running > 0;
        ++running;
        accounts.append(account);
        service = itemService;
        if (gate && !gate->isOpen()) {
            co_await qCoro(gate, &Gate::opened);
        }
        --running;
        if (status != kKeychainSuccess) {
            co_return KeychainAnswer{status, {}};
        }
        co_return items.value(account, KeychainAnswer{kKeychainItemNotFound, {}});
    }
};

/// gnome-keyring's Secret Service on a bus of its own, with a bus monitor and App's keychain
/// store; the keyring is open at the start.
struct RealKeyring {
    /// The password PrivateSessionBus gives the test keyring.
    static constexpr char kPassword[] = "keyring-test-password";
    static constexpr char kConnection[] = "credential-reader-test";

    RealKeyring() {
        skipReason = bus.skipReason();
        if (!skipReason.isEmpty()) {
            return;
        }
        const QString runtime = home.filePath("run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        // libsecret connects to the bus these name at its first call.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        skipReason = bus.startSecretService();
        if (!skipReason.isEmpty()) {
            return;
        }
        connection = bus.connect(QString::fromLatin1(kConnection));
        monitor = std::make_unique<BusMonitor>(bus.address(), connection);
        skipReason = monitor->skipReason();
        appSide = std::make_unique<SecureStorePlugin>(connection);
    }
    ~RealKeyring() { QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection)); }
    RealKeyring(const RealKeyring &) = delete;
    RealKeyring &operator=(const RealKeyring &) = delete;

    QTemporaryDir home;
    PrivateSessionBus bus;
    QDBusConnection connection{QString()};
    std::unique_ptr<BusMonitor> monitor;
    std::unique_ptr<SecureStorePlugin> appSide;
    QString skipReason;
};

QCoro::Task<> ask(BinaryMessenger *app, QString method, EncodableValue argument, Answer &out) {
    try {
        out.value = co_await MethodChannel(app, QStringLiteral("quil/credentials"))
                        .invokeMethod(method, std::move(argument));
    } catch (const PlatformException &e) {
        out.errorCode = e.code();
        out.errorMessage = e.message();
        out.details = e.details();
    } catch (const MissingPluginException &) {
        out.notImplemented = true;
    }
}

} // namespace

class TestCredentialReader : public QObject {
    Q_OBJECT

private slots:
    void init() {
        hostEnd_ = std::make_unique<BinaryMessenger>();
        appEnd_ = std::make_unique<BinaryMessenger>();
        BinaryMessenger::pair(*hostEnd_, *appEnd_);
        keychain_ = std::make_unique<FakeKeychain>();
        reader_ = std::make_unique<CredentialReader>(hostEnd_.get(), keychain_->query());
    }

    void cleanup() {
        reader_.reset();
        keychain_.reset();
    }

    void savedTokenIsAnsweredAsText() {
        keychain_->items.insert(kKey, {kKeychainSuccess, QByteArray("saved-token-ü")});
        const Answer answer = call("readSessionToken", EncodableValue(kKey.toStdString()));
        QCOMPARE(answer.value, std::optional(EncodableValue("saved-token-ü")));
        QCOMPARE(keychain_->service, QString::fromUtf8(kKeychainService));
    }

    void answers_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<EncodableValue>("argument");
        QTest::addColumn<int>("status");      // of the keychain
        QTest::addColumn<QByteArray>("data"); // of the item, when found
        QTest::addColumn<EncodableValue>("value");
        QTest::addColumn<QString>("code"); // "" for a value, "-" for not implemented
        QTest::addColumn<EncodableValue>("details");
        QTest::addColumn<bool>("keychainAsked");
        const EncodableValue key(kKey.toStdString());
        const EncodableValue none;
        QTest::newRow("missing item is no value")
            << "readSessionToken" << key << kKeychainItemNotFound << QByteArray() << none << ""
            << none << true;
        QTest::newRow("empty token") << "readSessionToken" << key << kKeychainSuccess
                                     << QByteArray("") << EncodableValue("") << "" << none << true;
        QTest::newRow("key without the prefix")
            << "readSessionToken" << EncodableValue("token-elsewhere") << kKeychainSuccess
            << QByteArray("x") << none << "keychain_unavailable" << EncodableValue(-50) << false;
        QTest::newRow("number as key")
            << "readSessionToken" << EncodableValue(7) << kKeychainSuccess << QByteArray("x")
            << none << "keychain" << none << false;
        QTest::newRow("no argument") << "readSessionToken" << none << kKeychainSuccess
                                     << QByteArray("x") << none << "keychain" << none << false;
        QTest::newRow("item that is no UTF-8")
            << "readSessionToken" << key << kKeychainSuccess << QByteArray("tok\xff\xfe") << none
            << "keychain_unavailable" << EncodableValue(-26275) << true;
        QTest::newRow("keychain unavailable")
            << "readSessionToken" << key << kKeychainNotAvailable << QByteArray() << none
            << "keychain_unavailable" << EncodableValue(-25291) << true;
        QTest::newRow("access denied")
            << "readSessionToken" << key << kKeychainAuthFailed << QByteArray() << none
            << "keychain_unavailable" << EncodableValue(-25293) << true;
        QTest::newRow("other method") << "writeSessionToken" << key << kKeychainSuccess
                                      << QByteArray("x") << none << "-" << none << false;
    }

    void answers() {
        QFETCH(QString, method);
        QFETCH(EncodableValue, argument);
        QFETCH(int, status);
        QFETCH(QByteArray, data);
        QFETCH(EncodableValue, value);
        QFETCH(QString, code);
        QFETCH(EncodableValue, details);
        QFETCH(bool, keychainAsked);
        keychain_->status = status;
        keychain_->items.insert(kKey, {kKeychainSuccess, data});
        keychain_->items.insert(QStringLiteral("token-elsewhere"), {kKeychainSuccess, data});
        const Answer answer = call(method, argument);
        if (code.isEmpty()) {
            QCOMPARE(answer.value, std::optional(value));
        } else if (code == QStringLiteral("-")) {
            QVERIFY(answer.notImplemented);
        } else {
            QVERIFY(!answer.value);
            QCOMPARE(answer.errorCode, code);
            QCOMPARE(answer.details, details);
            QCOMPARE(answer.errorMessage, code == QStringLiteral("keychain")
                                              ? QStringLiteral("Invalid credential key")
                                              : QStringLiteral("Saved login unavailable"));
        }
        QCOMPARE(!keychain_->accounts.isEmpty(), keychainAsked);
    }

    // While a read waits for the keychain the event loop goes on; the second read begins only
    // after the first, and the answers come in the order of the calls.
    void readsRunOneAfterAnotherInCallOrder() {
        Gate gate;
        keychain_->gate = &gate;
        keychain_->items.insert(kKey + "/1", {kKeychainSuccess, QByteArray("first")});
        keychain_->items.insert(kKey + "/2", {kKeychainSuccess, QByteArray("second")});
        QStringList answered;
        bool loopTurned = false;
        runCoroutine([](BinaryMessenger *app, Gate &gate, QStringList &answered,
                        bool &loopTurned) -> QCoro::Task<> {
            const MethodChannel channel(app, QStringLiteral("quil/credentials"));
            auto record = [&answered](MethodChannel channel, EncodableValue key) -> QCoro::Task<> {
                const EncodableValue token =
                    co_await channel.invokeMethod(QStringLiteral("readSessionToken"), key);
                answered.append(QString::fromStdString(token.get<std::string>()));
            };
            QCoro::Task<> first = record(channel, (kKey + "/1").toStdString());
            QCoro::Task<> second = record(channel, (kKey + "/2").toStdString());
            // A timer still fires while both reads are held.
            QTimer::singleShot(0, &gate, [&loopTurned, &gate] {
                loopTurned = true;
                gate.open();
            });
            co_await first;
            co_await second;
        }(appEnd_.get(), gate, answered, loopTurned));
        QVERIFY(loopTurned);
        QCOMPARE(answered, QStringList({"first", "second"}));
        QCOMPARE(keychain_->accounts, QStringList({kKey + "/1", kKey + "/2"}));
        QVERIFY(!keychain_->overlapped);
    }

    // Without its reader the channel still answers, with the key error.
    void goneReaderAnswersTheKeyError() {
        reader_.reset();
        const Answer answer = call("readSessionToken", EncodableValue(kKey.toStdString()));
        QCOMPARE(answer.errorCode, QStringLiteral("keychain"));
        QVERIFY(keychain_->accounts.isEmpty());
    }

    // What App writes with its keychain store, the reader reads back from the Secret Service.
    void realSecretService() {
        requireKeyring();
        storeToken(QStringLiteral("real-token-ü"));
        QCOMPARE(readToken(kKey), std::optional(EncodableValue("real-token-ü")));
        QCOMPARE(readToken(kKey + "/other"), std::optional(EncodableValue()));
        QCOMPARE(promptsAsked(), QStringList());
    }

    // A locked keyring brought up its password dialog at every start: now its token reads as
    // none, and a missing one too, without a prompt.
    void lockedKeyringReadsAsNoTokenWithoutAPrompt() {
        requireKeyring();
        storeToken(QStringLiteral("token-behind-the-lock"));
        setLocked(true);
        QCOMPARE(readToken(kKey), std::optional(EncodableValue()));
        QCOMPARE(readToken(kKey + "/other"), std::optional(EncodableValue()));
        QCOMPARE(promptsAsked(), QStringList());
        setLocked(false);
        QCOMPARE(readToken(kKey), std::optional(EncodableValue("token-behind-the-lock")));
    }

    // Signing in with the keyring locked asked for its password: now the token is not stored,
    // the write fails as a refused access, and no prompt comes up.
    void lockedKeyringStoresNoTokenWithoutAPrompt() {
        requireKeyring();
        storeToken(QStringLiteral("first-token"));
        setLocked(true);
        QString failure;
        runCoroutine([](SecureStorePlugin &store, QString &failure) -> QCoro::Task<> {
            const SecureStorageOptions options{QString::fromUtf8(kKeychainService)};
            try {
                co_await store.write(kKey, QStringLiteral("second-token"), options);
            } catch (const SecureStorageError &e) {
                failure = e.code();
            }
        }(*keyring_->appSide, failure));
        QCOMPARE(failure, QStringLiteral("access_denied"));
        QCOMPARE(promptsAsked(), QStringList());
        setLocked(false);
        QCOMPARE(readToken(kKey), std::optional(EncodableValue("first-token")));
    }

    void cleanupTestCase() { keyring_.reset(); }

private:
    Answer call(const QString &method, const EncodableValue &argument) {
        Answer answer;
        runCoroutine(ask(appEnd_.get(), method, argument, answer));
        return answer;
    }

    std::optional<EncodableValue> readToken(const QString &key) {
        return call("readSessionToken", EncodableValue(key.toStdString())).value;
    }

    /// gnome-keyring on a bus of the test's own, for the whole run: libsecret keeps the first
    /// session bus it meets for the life of the process.
    void requireKeyring() {
        if (!keyring_) {
            keyring_ = std::make_unique<RealKeyring>();
        }
        if (!keyring_->skipReason.isEmpty()) {
            QSKIP(qPrintable(keyring_->skipReason));
        }
        // The program's reader in place of the stand-in one.
        reader_.reset();
        reader_ = std::make_unique<CredentialReader>(hostEnd_.get(),
                                                     secretServiceQuery(keyring_->connection));
        // Each test starts with the keyring open and an empty log.
        setLocked(false);
        QVERIFY(keyring_->monitor->catchUp());
        keyring_->monitor->clear();
    }

    // As App stores it: through the program's keychain plugin.
    void storeToken(const QString &token) {
        runCoroutine([](SecureStorePlugin &store, QString token) -> QCoro::Task<> {
            const SecureStorageOptions options{QString::fromUtf8(kKeychainService)};
            co_await store.write(kKey, token, options);
        }(*keyring_->appSide, token));
    }

    // Locks as the desktop's screen lock or a user does; opens with the keyring's password,
    // through gnome-keyring's interface for that, which shows nothing.
    void setLocked(bool locked) {
        QDBusConnection &bus = keyring_->connection;
        const QString service = QStringLiteral("org.freedesktop.secrets");
        const QString root = QStringLiteral("/org/freedesktop/secrets");
        const QDBusReply<QDBusObjectPath> alias =
            bus.call(QDBusMessage::createMethodCall(service, root, "org.freedesktop.Secret.Service",
                                                    "ReadAlias")
                     << QStringLiteral("default"));
        QVERIFY(alias.isValid());
        const QDBusObjectPath collection = alias.value();
        if (locked) {
            const QDBusMessage reply =
                bus.call(QDBusMessage::createMethodCall(service, root,
                                                        "org.freedesktop.Secret.Service", "Lock")
                         << QVariant::fromValue(QList<QDBusObjectPath>{collection}));
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        } else {
            const QDBusMessage session = bus.call(
                QDBusMessage::createMethodCall(service, root, "org.freedesktop.Secret.Service",
                                               "OpenSession")
                << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString())));
            QCOMPARE(session.type(), QDBusMessage::ReplyMessage);
            QDBusArgument secret;
            secret.beginStructure();
            secret << session.arguments().at(1).value<QDBusObjectPath>() << QByteArray()
                   << QByteArray(RealKeyring::kPassword) << QStringLiteral("text/plain");
            secret.endStructure();
            const QDBusMessage reply = bus.call(
                QDBusMessage::createMethodCall(
                    service, root, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                    "UnlockWithMasterPassword")
                << QVariant::fromValue(collection) << QVariant::fromValue(secret));
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        }
        const QDBusMessage state = bus.call(
            QDBusMessage::createMethodCall(service, collection.path(),
                                           "org.freedesktop.DBus.Properties", "Get")
            << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked"));
        QCOMPARE(state.arguments().value(0).value<QDBusVariant>().variant().toBool(), locked);
    }

    /// The calls, replies and signals of the Secret Service's prompts seen on the bus so far:
    /// an Unlock, a Prompt object, or a call to one.
    QStringList promptsAsked() {
        if (!keyring_->monitor->catchUp()) {
            return {QStringLiteral("the bus monitor fell behind")};
        }
        static const QRegularExpression prompt(
            QStringLiteral("member=(Unlock|Prompt)$|interface=org\\.freedesktop\\.Secret\\."
                           "Prompt;|/org/freedesktop/secrets/prompt/"));
        return keyring_->monitor->headers().filter(prompt);
    }

    std::unique_ptr<BinaryMessenger> hostEnd_;
    std::unique_ptr<BinaryMessenger> appEnd_;
    std::unique_ptr<FakeKeychain> keychain_;
    std::unique_ptr<CredentialReader> reader_;
    std::unique_ptr<RealKeyring> keyring_;
};

QTEST_GUILESS_MAIN(TestCredentialReader)
#include "tst_credential_reader.moc"
