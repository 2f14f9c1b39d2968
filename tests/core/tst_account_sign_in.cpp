// Sign-in, the saved token, sign-out, profile change and deletion of an account, through the
// controller against the stand-in service (and a scripted peer for answers it never gives).
#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "build_settings.h"
#include "core/account/account_errors.h"
#include "core/account/sync_engine.h"
#include "core/api/radio_api.h"
#include "core/model/account_document.h"
#include "core/radio_controller.h"
#include "core/settings/preference_keys.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "host/credential_reader.h"
#include "platform/json/bounded_json.h"
#include "platform/json_file_preferences_store.h"
#include "platform/secure_storage_error.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_secure_storage.h"
#include "tests/core/support/controller_test_services.h"
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"
#include "tools/standin/server/standin_server.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtCore/qfloat16.h>

#include <memory>
#include <optional>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Lets Json be the type of a test data column, which badServiceAnswersChangeNothing needs for its
// "answer" column.
Q_DECLARE_METATYPE(Json)

namespace {

const QString kPassword = QStringLiteral("a long password");

// Every message the program logs, to look for tokens in.
QStringList &loggedMessages() {
    // Built on first use, so the list exists whenever the message handler first appends to it.
    static QStringList messages;
    return messages;
}

// Qt takes a plain function pointer as message handler, so this cannot capture anything and writes
// to the shared list instead. Messages are kept but not passed on to the previous handler.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message) {
    loggedMessages().append(message);
}

// Runs `task` to its end on the event loop and hands back its failure, if any.
std::exception_ptr outcome(QCoro::Task<> task) {
    std::exception_ptr failure;
    // The failure is caught inside the wrapping coroutine, so a test gets it as a value to examine
    // instead of an exception. Capturing by reference holds because runCoroutine returns before
    // the lambda and the locals go away.
    runCoroutine(
        [&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                failure = std::current_exception();
            }
        }(),
        30s);
    return failure;
}

// True when the failure is an Error or a class derived from it, since the catch is by reference.
// Success is false for every type, so a test that expects a failure cannot pass without one.
template <typename Error> bool failedWith(const std::exception_ptr &failure) {
    // std::rethrow_exception must not be given a null pointer.
    if (!failure) {
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const Error &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Accepts success too: comparing an expected message with "(no failure)" then fails with a
// readable line.
QString failureText(const std::exception_ptr &failure) {
    return failure ? errorText(failure) : QStringLiteral("(no failure)");
}

// One installation of the app: its folder with the preferences file, its keychain, and the host's
// keychain reader on the credentials channel. start() is a start of the program.
class Device {
public:
    explicit Device(QUrl origin) : origin_(std::move(origin)) {}
    // The controller goes while the preferences, the keychain and the messenger it was given still
    // exist.
    ~Device() { controller.reset(); }
    // The reader's lookup captures `this` and the services hold the address of the keychain, so a
    // device has to stay where it was built. signedInDevice hands one out through a unique_ptr for
    // that reason.
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    // Calling it again is a restart: the controller, the preferences store and the reader are
    // replaced, while the folder, the keychain and the messenger carry over. References from an
    // earlier call dangle afterwards. It does not initialize the controller, so a test can set a
    // keychain failure or attach a watcher in between.
    RadioController &start() {
        // The old controller was given the old preferences store by reference, so it has to go
        // before the next line replaces that store.
        controller.reset();
        preferences = std::make_unique<JsonFilePreferencesStore>(preferencesPath());
        RadioControllerServices services =
            testcontroller::services(std::make_unique<FakeAudioPlayer>(), *preferences, messenger,
                                     testcontroller::foldersIn(folder.path()));
        // Only lent: the device owns the keychain, which is how a saved token outlives the
        // controller.
        services.secureStorage = &keychain;
        // The old reader goes first: it takes its handler off the channel when it goes.
        reader.reset();
        // The host reads the same keychain.
        reader = std::make_unique<CredentialReader>(
            &messenger, [this](QString key, QString service) -> QCoro::Task<KeychainAnswer> {
                // A failure set by a test reaches reads through the channel as well as the storage
                // that the controller uses directly.
                if (keychain.failure) {
                    co_return KeychainAnswer{kKeychainNotAvailable, {}};
                }
                // Items are keyed by service first and key second, the same order that
                // savedToken() uses.
                const auto it = keychain.values.constFind({service, key});
                if (it == keychain.values.constEnd()) {
                    co_return KeychainAnswer{kKeychainItemNotFound, {}};
                }
                co_return KeychainAnswer{kKeychainSuccess, it->toUtf8()};
            });
        // Answers every call on this channel with an empty list, whatever its method.
        MethodChannel(&messenger, QStringLiteral("quil/ios"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue::array());
            });
        // Each start builds a new RadioApi with no token set, so a restarted controller can only
        // get its token from the keychain. The services are moved away here and have to be
        // complete by now.
        controller = std::make_unique<RadioController>(std::make_unique<RadioApi>(origin_),
                                                       std::move(services));
        return *controller;
    }

    // Needs an earlier start(), as the controller is null until then.
    void initialize() const { runCoroutine(controller->initialize(), 30s); }

    [[nodiscard]] QString preferencesPath() const {
        return folder.filePath(QStringLiteral("preferences.json"));
    }
    // The raw bytes, so that a search for a token covers the whole file and not just known keys.
    // Empty when the file cannot be opened.
    [[nodiscard]] QByteArray preferencesFile() const {
        QFile file(preferencesPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    [[nodiscard]] QString origin() const { return controller->api().origin(); }
    // Looks straight into the keychain's values, past keychain.failure, so it tells what is stored
    // even while access is set to fail.
    [[nodiscard]] std::optional<QString> savedToken() const {
        const auto it = keychain.values.constFind(
            {QString::fromUtf8(kKeychainService), preferencekeys::sessionToken(origin())});
        if (it == keychain.values.constEnd()) {
            return std::nullopt;
        }
        return *it;
    }
    // Asks the store and not the file, under a key that depends on the service's origin; start()
    // must have run.
    [[nodiscard]] std::optional<QString> profileCache() const {
        return preferences->getString(preferencekeys::profileCache(origin()));
    }
    [[nodiscard]] std::optional<QString> accountCache(const QString &id) const {
        return preferences->getString(preferencekeys::accountCache(origin(), id));
    }
    // The service may give the id as a number or as a string. Both 7 and "7" become the text 7;
    // dump() alone would keep the quotes of the string and miss the cache key. An account must be
    // signed in.
    [[nodiscard]] QString accountId() const {
        const Json &id = (*controller->session().account())["id"];
        return id.is_string() ? QString::fromStdString(id.get<std::string>())
                              : QString::fromStdString(id.dump());
    }

    // Declared first and so destroyed last: QTemporaryDir deletes the folder only after the
    // preferences store that writes into it is gone.
    QTemporaryDir folder;
    MemorySecureStorage keychain;
    BinaryMessenger messenger;
    std::unique_ptr<JsonFilePreferencesStore> preferences;
    std::unique_ptr<CredentialReader> reader;
    std::unique_ptr<RadioController> controller;

private:
    QUrl origin_;
};

// Records the syncing flag at every notification of `controller`.
std::shared_ptr<QList<bool>> watchSyncing(RadioController &controller) {
    // Held by both the connection and the caller, so it stays valid whichever lets go first. An
    // operation that notifies once when it starts and once when it ends leaves {true, false}.
    auto seen = std::make_shared<QList<bool>>();
    // With the controller as context object, the connection ends when the controller does.
    QObject::connect(&controller, &RadioController::changed, &controller,
                     [seen, &controller] { seen->append(controller.activity().syncing()); });
    return seen;
}

} // namespace

// The tests share one service but build their own devices, and accounts on that service get a
// fresh address from newEmail(), so no test sees the accounts or keychain items of another. Tests
// that need malformed, held or fixed answers use a CloudApiPeer instead.
class TestAccountSignIn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void signInKeepsTheTokenOnlyInTheKeychain_data();
    void signInKeepsTheTokenOnlyInTheKeychain();
    void wrongPasswordStoresNothing();
    void restartRestoresTheSession();
    void expiredSessionKeepsTheAccountCache_data();
    void expiredSessionKeepsTheAccountCache();
    void serviceDemandsSignOut_data();
    void serviceDemandsSignOut();
    void logout_data();
    void logout();
    void profileChange();
    void accountDeletion();
    void appleDeletionFailsWithoutSending();
    void accountChangesNeedAnAccount_data();
    void accountChangesNeedAnAccount();
    void overlappingOperationsAreRefused();
    void keychainWriteFailureStoresNothing();
    void everySaveWritesBothCaches();
    void signInClearsTheCredentialMessage();
    void signingInToAnotherAccountReplacesTheLoadedOne();
    void badServiceAnswersChangeNothing_data();
    void badServiceAnswersChangeNothing();

private:
    [[nodiscard]] std::string newEmail();
    /// Creates an account on `server` directly; answers its session token.
    [[nodiscard]] static QString registerOnService(const StandinServer &server,
                                                   const std::string &email);
    // Calls the service with `token` alone, past any device and its controller, and answers the
    // failure or null.
    [[nodiscard]] static std::exception_ptr
    serviceCall(const StandinServer &server, const QString &token, QString method, QString path);
    /// A device of `server`, started, initialized and signed in to a new account.
    [[nodiscard]] std::unique_ptr<Device> signedInDevice(const StandinServer &server,
                                                         std::string *email = nullptr);
    /// Seeds the account cache of the account `token` belongs to; answers the text stored.
    [[nodiscard]] static QString seedAccountCache(Device &device, const StandinServer &server,
                                                  const QString &token);

    std::unique_ptr<StandinServer> server_;
    // Kept so that cleanupTestCase can put it back.
    QtMessageHandler previousHandler_ = nullptr;
    // Grows through the whole run and is not reset between tests or data rows.
    int accounts_ = 0;
};

void TestAccountSignIn::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    l10n::setLanguageOverride(QStringLiteral("en"));
    server_ = std::make_unique<StandinServer>(cheapHashingStandin());
    server_->start();
    // Installed once the service is running, so the list holds what is logged from here on.
    previousHandler_ = qInstallMessageHandler(recordMessage);
}

void TestAccountSignIn::cleanupTestCase() {
    // Put back before the service goes, so its shutdown is no longer recorded.
    qInstallMessageHandler(previousHandler_);
    server_.reset();
}

// Runs after each test and each data row. It removes rules that were never used up, such as the
// one appleDeletionFailsWithoutSending leaves behind, which would otherwise hit a later request.
void TestAccountSignIn::cleanup() {
    server_->clearFaults();
}

std::string TestAccountSignIn::newEmail() {
    return "listener" + std::to_string(++accounts_) + "@example.org";
}

// Goes through a RadioApi of its own, so no device learns of the account or the token. The
// nickname is always "Listener", which signInKeepsTheTokenOnlyInTheKeychain expects for an
// existing account.
QString TestAccountSignIn::registerOnService(const StandinServer &server,
                                             const std::string &email) {
    RadioApi api(server.url());
    const Json client = loginClientMetadata();
    const Json body{{"account", email},
                    {"password", kPassword.toStdString()},
                    {"clientOs", client["clientOs"]},
                    {"clientVersion", client["clientVersion"]},
                    {"nickname", "Listener"}};
    QString token;
    runCoroutine([&]() -> QCoro::Task<> {
        const Json answer =
            co_await api.call(QStringLiteral("POST"), QStringLiteral("auth/register"), body);
        token = QString::fromStdString(answer["token"].get<std::string>());
    }());
    return token;
}

std::exception_ptr TestAccountSignIn::serviceCall(const StandinServer &server, const QString &token,
                                                  QString method, QString path) {
    RadioApi api(server.url());
    api.setToken(token);
    // The strings move into the coroutine's own parameters. The client is passed by reference,
    // which holds because outcome() finishes the task before `api` leaves scope.
    return outcome([](RadioApi &client, QString m, QString p) -> QCoro::Task<> {
        co_await client.call(std::move(m), std::move(p));
    }(api, std::move(method), std::move(path)));
}

// Answers null when the sign-in fails, because QVERIFY returns without a value and cannot be used
// here. Callers check the pointer before anything else. The address is handed out before the
// attempt.
std::unique_ptr<Device> TestAccountSignIn::signedInDevice(const StandinServer &server,
                                                          std::string *email) {
    auto device = std::make_unique<Device>(server.url());
    device->start();
    device->initialize();
    const std::string address = newEmail();
    if (email) {
        *email = address;
    }
    const std::exception_ptr failure = outcome(device->controller->login(
        QString::fromStdString(address), kPassword, QStringLiteral("Listener"), true));
    if (failure) {
        qWarning().noquote() << "sign-in failed:" << failureText(failure);
        return nullptr;
    }
    return device;
}

// Puts the same document in two places: on the service with a PUT, and in the device's preferences
// under the account's cache key. The device must be started and must belong to the same server, or
// the origin in the key would not match. An empty answer means that the preferences could not be
// written.
QString TestAccountSignIn::seedAccountCache(Device &device, const StandinServer &server,
                                            const QString &token) {
    RadioApi api(server.url());
    api.setToken(token);
    const Json document{
        {"favorites",
         Json::array({{{"stationId", "st-1"}, {"addedAt", 100}, {"groupId", "default"}}})}};
    // Revision 0 is the base for an account without a stored document. The cache takes the
    // revision from the service's answer, which expiredSessionKeepsTheAccountCache later finds to
    // be 1.
    const Json push{{"revision", 0}, {"state", document}};
    Json profile;
    Json stored;
    runCoroutine([&]() -> QCoro::Task<> {
        profile = co_await api.call(QStringLiteral("GET"), QStringLiteral("me"));
        stored = co_await api.call(QStringLiteral("PUT"), QStringLiteral("me/state"), push);
    }());
    // What an earlier session on this device left: the document as the service holds it.
    const Json cache{{"state", stored["state"]},
                     {"revision", stored["revision"]},
                     {"pending", false},
                     {"conflict", nullptr},
                     {"favoriteSortOverride", "duration"},
                     {"stations", Json::array()}};
    // The sort override goes into the cache but not to the service, so a test that finds
    // "duration" later knows that the cache was read.
    const QString text = QString::fromStdString(cache.dump());
    // The numeric id becomes plain decimal text, the same form that Device::accountId() gives for
    // the lookup.
    const bool written = device.preferences->setString(
        preferencekeys::accountCache(api.origin(), QString::number(profile["id"].get<qint64>())),
        text);
    return written ? text : QString();
}

void TestAccountSignIn::signInKeepsTheTokenOnlyInTheKeychain_data() {
    QTest::addColumn<bool>("registering");
    QTest::newRow("new account") << true;
    QTest::newRow("existing account") << false;
}

// Signs in by either way and then looks for the token where it belongs, in the keychain and the
// RadioApi, and where it must not be, in the preferences file and the log.
void TestAccountSignIn::signInKeepsTheTokenOnlyInTheKeychain() {
    QFETCH(bool, registering);
    Device device(server_->url());
    RadioController &controller = device.start();
    device.initialize();
    const std::string email = newEmail();
    if (!registering) {
        (void)registerOnService(*server_, email);
    }

    const std::exception_ptr failure = outcome(controller.login(
        QString::fromStdString(email), kPassword, QStringLiteral("Nick"), registering));
    QVERIFY2(!failure, qPrintable(failureText(failure)));

    QVERIFY(controller.session().account());
    QCOMPARE((*controller.session().account())["account"], Json(email));
    // A registration takes the nickname typed with it. For an existing account the service's own
    // nickname stands and "Nick" has no effect.
    QCOMPARE((*controller.session().account())["nickname"],
             Json(registering ? "Nick" : "Listener"));
    QVERIFY(controller.documents().syncEngine());
    QVERIFY(!controller.activity().signingIn());
    QVERIFY(controller.ready());
    QVERIFY(!controller.error());
    QVERIFY(!controller.session().credentialError());

    const std::optional<QString> token = device.savedToken();
    // Also a condition for the searches below: every text contains an empty string.
    QVERIFY(token && !token->isEmpty());
    QCOMPARE(controller.api().token(), token);
    QVERIFY(device.keychain.lastOptions);
    // The item is filed under the host of kApiBase even though this device talks to a local
    // service. The origin in use is part of the item's key instead.
    QCOMPARE(device.keychain.lastOptions->service, QUrl(QString::fromUtf8(kApiBase)).host());
    QCOMPARE(device.keychain.lastOptions->accessibility, QStringLiteral("unlocked"));
    QVERIFY(!device.keychain.lastOptions->synchronizable);
    QVERIFY(!device.keychain.lastOptions->dataProtectionKeychain);

    QVERIFY(!device.preferencesFile().contains(token->toUtf8()));
    // Covers everything in the list, including messages left by earlier tests.
    for (const QString &message : std::as_const(loggedMessages())) {
        QVERIFY2(!message.contains(*token), qPrintable(message));
    }
}

void TestAccountSignIn::wrongPasswordStoresNothing() {
    Device device(server_->url());
    RadioController &controller = device.start();
    device.initialize();
    const std::string email = newEmail();
    (void)registerOnService(*server_, email);

    // The account exists, so it is the password alone that the service refuses.
    const std::exception_ptr failure = outcome(controller.login(
        QString::fromStdString(email), QStringLiteral("not the password"), {}, false));

    QVERIFY(failedWith<ApiException>(failure));
    QCOMPARE(failureText(failure), QStringLiteral("Incorrect email or password"));
    QVERIFY(!controller.session().account());
    QVERIFY(!controller.api().token());
    QVERIFY(device.keychain.values.isEmpty());
    QVERIFY(!device.profileCache());
    // A wrong password goes back to the caller of login() only and raises no banner.
    QVERIFY(!controller.error());
    QVERIFY(!controller.activity().signingIn());
}

// Signs in, restarts the same device and expects the same account without another login.
void TestAccountSignIn::restartRestoresTheSession() {
    std::string email;
    const std::unique_ptr<Device> device = signedInDevice(*server_, &email);
    QVERIFY(device);
    // A copy, since start() destroys the controller that holds the original.
    const Json profile = *device->controller->session().account();
    const std::optional<QString> token = device->savedToken();

    RadioController &restarted = device->start();
    device->initialize();

    QVERIFY(restarted.session().account());
    QCOMPARE(*restarted.session().account(), profile);
    QCOMPARE(restarted.api().token(), token);
    // The sync engine exists only with a signed-in account, so the restart has to build it again.
    QVERIFY(restarted.documents().syncEngine());
    QVERIFY(!restarted.error());
    QVERIFY(!restarted.session().credentialError());
}

// No row joins start-up with a failing keychain: the token could not be read then, so the service
// would have nothing to reject.
void TestAccountSignIn::expiredSessionKeepsTheAccountCache_data() {
    QTest::addColumn<bool>("atStartUp");
    QTest::addColumn<bool>("keychainFails");
    QTest::newRow("profile change") << false << false;
    QTest::newRow("start-up") << true << false;
    QTest::newRow("profile change, keychain failing") << false << true;
}

// Ends the session on the service and lets the app find out, by a profile change or by a restart.
// The account, its token, the engine and the profile cache have to go, while the account cache
// stays as it was.
void TestAccountSignIn::expiredSessionKeepsTheAccountCache() {
    QFETCH(bool, atStartUp);
    QFETCH(bool, keychainFails);
    Device device(server_->url());
    RadioController &first = device.start();
    device.initialize();
    const std::string email = newEmail();
    const QString serviceToken = registerOnService(*server_, email);
    // Seeded before the sign-in, which is what loads the cached document.
    const QString cache = seedAccountCache(device, *server_, serviceToken);
    QVERIFY(!cache.isEmpty());
    QVERIFY(!outcome(first.login(QString::fromStdString(email), kPassword, {}, false)));
    // The cached document came back with the account.
    QCOMPARE(AccountDocument(first.documents().state()).favorites().size(), std::size_t(1));
    QCOMPARE(first.documents().revision(), std::int64_t{1});
    // Read now, because accountId() needs the account that the expiry removes.
    const QString id = device.accountId();
    const std::optional<QString> cachedBefore = device.accountCache(id);
    QVERIFY(cachedBefore);
    const std::optional<QString> token = device.savedToken();
    QVERIFY(token);

    // The service ends the session behind the app's back.
    QVERIFY(!serviceCall(*server_, *token, QStringLiteral("POST"), QStringLiteral("auth/logout")));

    // Set only after the sign-in, which has to save the token first.
    if (keychainFails) {
        device.keychain.failure =
            SecureStorageError(QStringLiteral("access_denied"), QStringLiteral("keyring locked"));
    }
    // Leaves only messages of the expiry for the search at the end.
    loggedMessages().clear();
    RadioController *controller = &first;
    if (atStartUp) {
        // From here `first` refers to a destroyed controller, so the checks below go through the
        // pointer.
        controller = &device.start();
        device.initialize();
    } else {
        // The new nickname is never stored: the request carries the ended token and is answered as
        // expired.
        const std::exception_ptr failure = outcome(first.session().updateProfile(
            QString::fromStdString(email), std::nullopt, std::nullopt, QStringLiteral("Other")));
        QVERIFY(failedWith<SessionExpiredException>(failure));
        QCOMPARE(failureText(failure), QStringLiteral("Login expired. Please sign in again."));
    }

    QVERIFY(!controller->session().account());
    QVERIFY(!controller->documents().syncEngine());
    QVERIFY(!controller->api().token());
    QCOMPARE(controller->error(),
             std::optional(QStringLiteral("Login expired. Please sign in again.")));
    QCOMPARE(controller->documents().state(), emptyState());
    QCOMPARE(controller->documents().revision(), std::int64_t{0});
    QVERIFY(!controller->activity().syncing());
    // Polled while the event loop runs, so the removal may finish after the failure has been
    // handed back.
    QTRY_VERIFY(!device.profileCache());
    // Compared as text, so a rewrite with other content would be noticed too.
    QCOMPARE(device.accountCache(id), cachedBefore);
    if (keychainFails) {
        // Only the debug log hears of it; the item stays for the next start to find rejected.
        QTRY_VERIFY(loggedMessages().contains(
            QStringLiteral("Failed to remove expired login credentials: access_denied: keyring "
                           "locked")));
        QCOMPARE(device.savedToken(), token);
    } else {
        QTRY_VERIFY(!device.savedToken());
    }
}

// `onSignIn` picks the request that is refused, and `upgrade` the kind of failure and message
// expected from it.
void TestAccountSignIn::serviceDemandsSignOut_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("onSignIn");
    QTest::addColumn<bool>("upgrade");
    QTest::newRow("newer client, sign-in") << 426 << "upgrade_required" << true << true;
    QTest::newRow("disabled account, sign-in") << 403 << "account_disabled" << true << false;
    QTest::newRow("newer client, profile change") << 426 << "upgrade_required" << false << true;
    QTest::newRow("disabled account, profile change")
        << 403 << "account_disabled" << false << false;
}

// A refusal of the account or of the client has to end the session wherever it arrives, during a
// sign-in or in a call made while signed in.
void TestAccountSignIn::serviceDemandsSignOut() {
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(bool, onSignIn);
    QFETCH(bool, upgrade);
    std::string email;
    std::unique_ptr<Device> device;
    // A refused login needs an account the device does not know yet, while a refused PATCH needs a
    // device already signed in.
    if (onSignIn) {
        device = std::make_unique<Device>(server_->url());
        device->start();
        device->initialize();
        email = newEmail();
        (void)registerOnService(*server_, email);
    } else {
        device = signedInDevice(*server_, &email);
        QVERIFY(device);
    }
    RadioController &controller = *device->controller;
    const std::string path = onSignIn ? "/api/v1/auth/login" : "/api/v1/me";
    const std::string method = onSignIn ? "POST" : "PATCH";
    // Matches one path and method and applies once; other requests reach the service as usual.
    server_->injectFault({{"kind", "status"},
                          {"path", path},
                          {"method", method},
                          {"status", status},
                          {"code", code.toStdString()},
                          {"times", 1}});

    const std::exception_ptr failure =
        onSignIn ? outcome(controller.login(QString::fromStdString(email), kPassword, {}, false))
                 : outcome(controller.session().updateProfile(QString::fromStdString(email),
                                                              std::nullopt, std::nullopt,
                                                              QStringLiteral("Other")));

    // A disabled account gets the same message as an expired session. Only the demand for a newer
    // client has its own.
    const QString banner = upgrade ? UpgradeRequiredException().text()
                                   : QStringLiteral("Login expired. Please sign in again.");
    if (upgrade) {
        QVERIFY(failedWith<UpgradeRequiredException>(failure));
    } else {
        QVERIFY(failedWith<SessionExpiredException>(failure));
    }
    QCOMPARE(failureText(failure), banner);
    // The same text has to reach both the caller and the banner.
    QCOMPARE(controller.error(), std::optional(banner));
    QVERIFY(!controller.session().account());
    QVERIFY(!controller.api().token());
    QVERIFY(!controller.activity().signingIn());
    QVERIFY(!controller.activity().syncing());
    // After a refused profile change this shows a removal. After a refused sign-in nothing had
    // been saved, and nothing may appear.
    QTRY_VERIFY(!device->savedToken());
    QTRY_VERIFY(!device->profileCache());
}

// `signedOut` is about this device and `revoked` about the session on the service. With 503 or no
// service the device signs out alone; a 403 or a failing keychain stops the sign-out. `revoked` is
// not read in rows that stay signed in.
void TestAccountSignIn::logout_data() {
    QTest::addColumn<int>("faultStatus");
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<bool>("signedOut");
    QTest::addColumn<bool>("revoked");
    QTest::addColumn<bool>("keychainFails");
    QTest::newRow("online") << 0 << false << true << true << false;
    QTest::newRow("service failing") << 503 << false << true << false << false;
    QTest::newRow("service down") << 0 << true << true << false << false;
    QTest::newRow("refused") << 403 << false << false << false << false;
    QTest::newRow("keychain failing") << 0 << false << false << false << true;
}

// Decides which failures may hold up a sign-out. An unreachable service must not keep the user
// signed in, but a refusal or a token that cannot be removed leaves everything as it was.
void TestAccountSignIn::logout() {
    QFETCH(int, faultStatus);
    QFETCH(bool, serviceDown);
    QFETCH(bool, signedOut);
    QFETCH(bool, revoked);
    QFETCH(bool, keychainFails);
    // A service of its own, so that it can go away.
    std::unique_ptr<StandinServer> own;
    if (serviceDown) {
        own = std::make_unique<StandinServer>(cheapHashingStandin());
        own->start();
    }
    StandinServer &server = own ? *own : *server_;
    // Faults, shutdown and keychain failure come after this, because the sign-in needs all three
    // parts working.
    const std::unique_ptr<Device> device = signedInDevice(server);
    QVERIFY(device);
    RadioController &controller = *device->controller;
    const std::optional<QString> token = device->savedToken();
    const std::optional<QString> profile = device->profileCache();
    if (faultStatus != 0) {
        // Names no method, only the path.
        server.injectFault({{"kind", "status"},
                            {"path", "/api/v1/auth/logout"},
                            {"status", faultStatus},
                            {"code", "refused"},
                            {"times", 1}});
    }
    if (serviceDown) {
        server.stop();
    }
    if (keychainFails) {
        device->keychain.failure =
            SecureStorageError(QStringLiteral("failed"), QStringLiteral("keyring broke"));
    }
    // Attached after the sign-in, so only the notifications of logout() are counted.
    const auto syncing = watchSyncing(controller);

    const std::exception_ptr failure = outcome(controller.session().logout());

    // Holds for every row: the flag goes up once and comes down once, also when the operation
    // fails.
    QCOMPARE(*syncing, (QList<bool>{true, false}));
    QVERIFY(!controller.activity().syncing());
    if (!signedOut) {
        if (keychainFails) {
            QVERIFY(failedWith<SecureStorageError>(failure));
        } else {
            QVERIFY(failedWith<ApiException>(failure));
        }
        // A refused sign-out may not stop halfway: account, token in use, saved token and profile
        // cache all remain.
        QVERIFY(controller.session().account());
        QCOMPARE(controller.api().token(), token);
        device->keychain.failure.reset();
        QCOMPARE(device->savedToken(), token);
        QCOMPARE(device->profileCache(), profile);
        return;
    }
    QVERIFY2(!failure, qPrintable(failureText(failure)));
    QVERIFY(!controller.session().account());
    QVERIFY(!controller.documents().syncEngine());
    QVERIFY(!controller.api().token());
    QVERIFY(controller.ready());
    QCOMPARE(controller.documents().state(), emptyState());
    QVERIFY(!device->savedToken());
    QVERIFY(!device->profileCache());
    if (revoked) {
        QVERIFY(!controller.error());
        // The copy of the token taken before the sign-out is tried on the service directly. A
        // refusal shows that the session ended there and not just on the device.
        const std::exception_ptr check =
            serviceCall(server, *token, QStringLiteral("GET"), QStringLiteral("me"));
        QVERIFY(failedWith<ApiException>(check));
    } else {
        // The device is signed out, but the user is told that the session may live on at the
        // service.
        QCOMPARE(controller.error(),
                 std::optional(QStringLiteral("Signed out on this device. The cloud session could "
                                              "not be revoked while offline.")));
    }
}

// Changes all fields at once, then fails with a wrong password, and last signs in from a second
// device to see what the service kept.
void TestAccountSignIn::profileChange() {
    std::string email;
    const std::unique_ptr<Device> device = signedInDevice(*server_, &email);
    QVERIFY(device);
    RadioController &controller = *device->controller;
    const Json before = *controller.session().account();
    // Hides the member function newEmail() for the rest of this test. Built on a unique address,
    // it is unique as well.
    const QString newEmail = QStringLiteral("renamed-") + QString::fromStdString(email);
    const auto syncing = watchSyncing(controller);

    // The arguments are the new e-mail, the current password, the new password and the nickname.
    std::exception_ptr failure = outcome(controller.session().updateProfile(
        newEmail, kPassword, QStringLiteral("a newer password"), QStringLiteral("Renamed")));

    QVERIFY2(!failure, qPrintable(failureText(failure)));
    QCOMPARE(*syncing, (QList<bool>{true, false}));
    QCOMPARE((*controller.session().account())["account"], Json(newEmail.toStdString()));
    QCOMPARE((*controller.session().account())["nickname"], Json("Renamed"));
    // The id stays when the e-mail changes; the cache keys are built from it.
    QCOMPARE((*controller.session().account())["id"], before["id"]);
    // Parsed before comparing, so the spacing of the stored text does not matter.
    QCOMPARE(parseJson(device->profileCache()->toUtf8()), *controller.session().account());
    QVERIFY(!controller.error());

    // A wrong current password changes nothing.
    const Json changed = *controller.session().account();
    failure = outcome(controller.session().updateProfile(
        QStringLiteral("third@example.org"), QStringLiteral("not the password"),
        QStringLiteral("another password"), QStringLiteral("Third")));
    QVERIFY(failedWith<ApiException>(failure));
    QCOMPARE(failureText(failure), QStringLiteral("The current password is incorrect"));
    // The service checks the password before it takes any field, so the new nickname is not
    // applied either.
    QCOMPARE(*controller.session().account(), changed);
    QCOMPARE(parseJson(device->profileCache()->toUtf8()), changed);
    QVERIFY(!controller.activity().syncing());

    // The service took the new e-mail and password.
    Device other(server_->url());
    other.start();
    other.initialize();
    // This device has its own folder and keychain, so the sign-in can only succeed through what
    // the service stored.
    failure =
        outcome(other.controller->login(newEmail, QStringLiteral("a newer password"), {}, false));
    QVERIFY2(!failure, qPrintable(failureText(failure)));
    QCOMPARE((*other.controller->session().account())["id"], before["id"]);
}

// Deletes with a wrong password, then with the right one. The first try must leave the account and
// its token, the second removes both.
void TestAccountSignIn::accountDeletion() {
    Device device(server_->url());
    RadioController &controller = device.start();
    device.initialize();
    const std::string email = newEmail();
    const QString serviceToken = registerOnService(*server_, email);
    const QString cache = seedAccountCache(device, *server_, serviceToken);
    QVERIFY(!cache.isEmpty());
    QVERIFY(!outcome(controller.login(QString::fromStdString(email), kPassword, {}, false)));
    const QString id = device.accountId();
    const std::optional<QString> cachedBefore = device.accountCache(id);
    QVERIFY(cachedBefore);

    std::exception_ptr failure =
        outcome(controller.session().deleteAccount(QStringLiteral("wrong")));
    QVERIFY(failedWith<ApiException>(failure));
    QVERIFY(controller.session().account());
    QVERIFY(device.savedToken());

    // Attached after the refused attempt, so its notifications do not count.
    const auto syncing = watchSyncing(controller);
    failure = outcome(controller.session().deleteAccount(kPassword));

    QVERIFY2(!failure, qPrintable(failureText(failure)));
    QCOMPARE(*syncing, (QList<bool>{true, false}));
    QVERIFY(!controller.session().account());
    QVERIFY(!controller.documents().syncEngine());
    QVERIFY(!controller.api().token());
    QVERIFY(!controller.error());
    QCOMPARE(controller.documents().state(), emptyState());
    QVERIFY(!device.savedToken());
    QVERIFY(!device.profileCache());
    // Deletion leaves the account cache in place, just as an expired session does.
    QCOMPARE(device.accountCache(id), cachedBefore);
    // The account is gone on the service.
    failure = outcome(controller.login(QString::fromStdString(email), kPassword, {}, false));
    // The service answers for a deleted account as it does for a wrong password.
    QCOMPARE(failureText(failure), QStringLiteral("Incorrect email or password"));
}

// With an account signed in, deletion through Apple fails on this platform before a request is
// made, and the account stays.
void TestAccountSignIn::appleDeletionFailsWithoutSending() {
    const std::unique_ptr<Device> device = signedInDevice(*server_);
    QVERIFY(device);
    RadioController &controller = *device->controller;
    const Json profile = *controller.session().account();
    // A request would use this rule up.
    server_->injectFault({{"kind", "status"},
                          {"path", "/api/v1/me"},
                          {"method", "DELETE"},
                          {"status", 500},
                          {"times", 1}});
    const auto syncing = watchSyncing(controller);

    const std::exception_ptr failure = outcome(controller.session().deleteAppleAccount());

    QVERIFY(failedWith<UnsupportedOperationError>(failure));
    QCOMPARE(failureText(failure), QStringLiteral("Sign in with Apple requires iOS"));
    // The flag is raised before the failure and still comes down.
    QCOMPARE(*syncing, (QList<bool>{true, false}));
    QCOMPARE(controller.session().account(), std::optional(profile));
    QVERIFY(device->savedToken());
    // The rule still has its one use left, so no DELETE reached the service.
    const Json faults = server_->faults()["faults"];
    QCOMPARE(faults.size(), std::size_t(1));
    QCOMPARE(faults[0]["times"], Json(1));
}

void TestAccountSignIn::accountChangesNeedAnAccount_data() {
    QTest::addColumn<int>("operation");
    QTest::newRow("profile change") << 0;
    QTest::newRow("deletion") << 1;
    QTest::newRow("Apple deletion") << 2;
}

void TestAccountSignIn::accountChangesNeedAnAccount() {
    QFETCH(int, operation);
    Device device(server_->url());
    RadioController &controller = device.start();
    device.initialize();
    const auto syncing = watchSyncing(controller);
    // Only the chosen operation is called. A QCoro task starts at the call and keeps its failure
    // until outcome() awaits it.
    QCoro::Task<> task =
        operation == 0
            ? controller.session().updateProfile(QStringLiteral("a@example.org"), std::nullopt,
                                                 std::nullopt, QStringLiteral("A"))
        : operation == 1 ? controller.session().deleteAccount(kPassword)
                         : controller.session().deleteAppleAccount();
    const std::exception_ptr failure = outcome(std::move(task));
    QVERIFY(failedWith<LoginRequiredException>(failure));
    QCOMPARE(failureText(failure), QStringLiteral("Please sign in first"));
    // The check for an account comes before the syncing flag goes up, so nothing is notified at
    // all. With an account, even the failing Apple deletion gives {true, false}.
    QVERIFY(syncing->isEmpty());
}

// Holds one sign-in open at the peer and tries a second sign-in and a sign-out meanwhile. Both are
// refused at once and the first still completes.
void TestAccountSignIn::overlappingOperationsAreRefused() {
    CloudApiPeer peer;
    // The last field holds the reply back until peer.release(), which keeps the sign-in in
    // progress for as long as the test needs.
    peer.on("POST auth/login", [](const CloudApiPeer::Request &) {
        return CloudApiPeer::Reply{200, Json{{"token", "peer-token"}}, true};
    });
    peer.answer("GET me", Json{{"id", 1}, {"account", "a@example.org"}});
    peer.answer("GET me/state", Json{{"revision", 0}, {"state", Json::object()}});
    Device device(peer.url());
    RadioController &controller = device.start();

    // The task runs at once up to its first wait. It is kept here because it is awaited only after
    // the release.
    QCoro::Task<> first = controller.login(QStringLiteral("a@example.org"), kPassword, {}, false);
    // Waits until the sign-in has reached the peer, so the calls below truly overlap with it.
    QTRY_COMPARE(peer.requests().size(), std::size_t(1));
    QVERIFY(controller.activity().signingIn());

    std::exception_ptr failure =
        outcome(controller.login(QStringLiteral("a@example.org"), kPassword, {}, false));
    QVERIFY(failedWith<StateError>(failure));
    QCOMPARE(failureText(failure), QStringLiteral("Syncing or signing in. Please wait."));
    failure = outcome(controller.session().logout());
    QVERIFY(failedWith<StateError>(failure));
    // Signing out has its own wording for the same busy state.
    QCOMPARE(failureText(failure), QStringLiteral("Syncing or signing in. Sign out later."));
    // Still the one request: the refusals come before anything is sent.
    QCOMPARE(peer.requests().size(), std::size_t(1));

    peer.release();
    // The refused calls must not have cleared the state of the one in progress.
    failure = outcome(std::move(first));
    QVERIFY2(!failure, qPrintable(failureText(failure)));
    QVERIFY(!controller.activity().signingIn());
    QCOMPARE((*controller.session().account())["id"], Json(1));
}

// The service accepts the password, but the token cannot be saved. The sign-in then fails as a
// whole, and the token may not remain in memory, in the preferences, in the message or in the log.
void TestAccountSignIn::keychainWriteFailureStoresNothing() {
    CloudApiPeer peer;
    peer.answer("POST auth/login", Json{{"token", "peer-secret-token"}});
    peer.answer("GET me", Json{{"id", 1}, {"account", "a@example.org"}});
    peer.answer("GET me/state", Json{{"revision", 0}, {"state", Json::object()}});
    Device device(peer.url());
    RadioController &controller = device.start();
    // initialize() is not called here, so the failure first matters when the sign-in saves its
    // token.
    device.keychain.failure =
        SecureStorageError(QStringLiteral("unavailable"), QStringLiteral("No keyring daemon"));

    const std::exception_ptr failure =
        outcome(controller.login(QStringLiteral("a@example.org"), kPassword, {}, false));

    QVERIFY(failedWith<CredentialStorageException>(failure));
    // The type alone does not tell saving from reading, so the exception is caught again to ask
    // it.
    try {
        std::rethrow_exception(failure);
    } catch (const CredentialStorageException &e) {
        QVERIFY(e.saving());
    }
    QCOMPARE(failureText(failure),
             QStringLiteral("Could not save your login. Allow system keychain access and sign in "
                            "again."));
    QVERIFY(!controller.api().token());
    QVERIFY(!controller.session().account());
    QVERIFY(!controller.activity().signingIn());
    QVERIFY(!device.profileCache());
    QVERIFY(device.keychain.values.isEmpty());
    // Searches for the literal token, as the keychain has no copy to compare with.
    QVERIFY(!device.preferencesFile().contains("peer-secret-token"));
    QVERIFY(!failureText(failure).contains(QStringLiteral("peer-secret-token")));
    for (const QString &message : std::as_const(loggedMessages())) {
        QVERIFY2(!message.contains(QStringLiteral("peer-secret-token")), qPrintable(message));
    }
    // No request beyond the sign-in went out.
    QCOMPARE(peer.requests().size(), std::size_t(1));
}

// Each row replaces one answer by a malformed or mismatched one. The routes cover the token, the
// profile fetched at sign-in and the profile returned by a change.
void TestAccountSignIn::badServiceAnswersChangeNothing_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<Json>("answer");

    const Json profile{{"id", 1}, {"account", "a@example.org"}, {"nickname", "A"}};
    const auto withId = [&profile](Json id) {
        Json changed = profile;
        // A discarded value stands for "leave the id out". It cannot be part of a document, so
        // null, empty and other real values stay free for use as ids.
        if (id.is_discarded()) {
            changed.erase("id");
        } else {
            changed["id"] = std::move(id);
        }
        return changed;
    };
    QTest::newRow("token a number") << "POST auth/login" << Json{{"token", 42}};
    QTest::newRow("token null") << "POST auth/login" << Json{{"token", nullptr}};
    QTest::newRow("token a list") << "POST auth/login" << Json{{"token", Json::array({"t"})}};
    QTest::newRow("token missing") << "POST auth/login" << Json::object();
    QTest::newRow("token empty") << "POST auth/login" << Json{{"token", ""}};
    // Reads as a string, but a line break cannot be part of a token sent in a header.
    QTest::newRow("token with a line break")
        << "POST auth/login" << Json{{"token", "abc\r\nX-Injected: 1"}};
    QTest::newRow("sign-in profile id an object") << "GET me" << withId(Json{{"n", 1}});
    QTest::newRow("sign-in profile id missing")
        << "GET me" << withId(Json(Json::value_t::discarded));
    QTest::newRow("sign-in profile id a boolean") << "GET me" << withId(Json(true));
    QTest::newRow("sign-in profile id empty") << "GET me" << withId(Json(""));
    QTest::newRow("changed profile id a list") << "PATCH me" << withId(Json::array({1}));
    QTest::newRow("changed profile id missing")
        << "PATCH me" << withId(Json(Json::value_t::discarded));
    // Well formed, but the signed-in account has id 1, so taking over id 2 would mix two accounts.
    QTest::newRow("changed profile of another account") << "PATCH me" << withId(Json(2));
}

// One bad answer has to fail as an AccountFormatError and leave the preferences as they were,
// whether it comes during a sign-in or during a profile change.
void TestAccountSignIn::badServiceAnswersChangeNothing() {
    QFETCH(QString, route);
    QFETCH(Json, answer);
    const bool atSignIn = route != QStringLiteral("PATCH me");
    const Json profile{{"id", 1}, {"account", "a@example.org"}, {"nickname", "A"}};
    CloudApiPeer peer;
    peer.answer("POST auth/login", Json{{"token", "peer-token"}});
    peer.answer("GET me", profile);
    peer.answer("GET me/state",
                Json{{"revision", 3}, {"state", Json{{"favorites", Json::array()}}}});
    // Comes after the good answers because it has to take the place of the one for its route.
    // "PATCH me" has no good answer before it.
    peer.answer(route.toStdString(), answer);
    Device device(peer.url());
    RadioController &controller = device.start();
    const QString cacheKey = preferencekeys::accountCache(device.origin(), QStringLiteral("1"));
    // A cache for account 1 exists from the start, so a failed sign-in that overwrote or removed
    // it would show.
    const QString cache = QStringLiteral(
        R"({"state":{"favorites":[]},"revision":3,"pending":false,"conflict":null,"stations":[]})");
    QVERIFY(device.preferences->setString(cacheKey, cache));

    // A profile change needs an account, and this sign-in gets good answers only.
    if (!atSignIn) {
        const std::exception_ptr failure =
            outcome(controller.login(QStringLiteral("a@example.org"), kPassword, {}, false));
        QVERIFY2(!failure, qPrintable(failureText(failure)));
    }
    // Taken after that sign-in, so what it wrote itself does not count as a change.
    const QStringList keys = device.preferences->keys();
    const std::optional<QString> profileCache = device.profileCache();
    const std::optional<QString> accountCache = device.preferences->getString(cacheKey);

    const std::exception_ptr failure =
        atSignIn ? outcome(controller.login(QStringLiteral("a@example.org"), kPassword, {}, false))
                 : outcome(controller.session().updateProfile(QStringLiteral("b@example.org"),
                                                              std::nullopt, std::nullopt,
                                                              QStringLiteral("B")));

    QVERIFY2(failedWith<AccountFormatError>(failure), qPrintable(failureText(failure)));
    QCOMPARE(device.preferences->getString(cacheKey), accountCache);
    // The same keys as before: nothing was added and nothing removed.
    QCOMPARE(device.preferences->keys(), keys);
    QCOMPARE(device.profileCache(), profileCache);
    QVERIFY(!controller.activity().signingIn());
    QVERIFY(!controller.activity().syncing());
    if (atSignIn) {
        QVERIFY(!controller.session().account());
    } else {
        // The profile from before the change, without the "B" that was asked for.
        QCOMPARE(controller.session().account(), std::optional(profile));
    }
    // Checked only where the token itself was bad. The other rows were given a usable token.
    if (route == QStringLiteral("POST auth/login")) {
        QVERIFY(device.keychain.values.isEmpty());
        QVERIFY(!controller.api().token());
    }
}

// Stages an edit through the sync engine and then reads both the account cache and the profile
// cache from the preferences.
void TestAccountSignIn::everySaveWritesBothCaches() {
    Device device(server_->url());
    RadioController &controller = device.start();
    device.initialize();
    const std::string email = newEmail();
    const QString serviceToken = registerOnService(*server_, email);
    QVERIFY(!seedAccountCache(device, *server_, serviceToken).isEmpty());
    QVERIFY(!outcome(controller.login(QString::fromStdString(email), kPassword, {}, false)));
    // Fills the catalogue. The cache can describe only stations the app knows, and the edit below
    // needs two of them.
    QVERIFY(!outcome(controller.catalogue().search({})));
    QVERIFY(controller.catalogue().stations().size() >= 2);
    const QString played = controller.catalogue().stations()[0].id();
    const QString liked = controller.catalogue().stations()[1].id();
    // Dropped from the profile cache, so that the save has to write it again.
    QVERIFY(device.preferences->remove(preferencekeys::profileCache(device.origin())));

    // The engine's own staging, as the controller's edits run it.
    auto *engine = const_cast<SyncEngine *>(controller.documents().syncEngine());
    const std::string likedId = liked.toStdString();
    const std::string playedId = played.toStdString();
    // The document already has the seeded favorite "st-1". After the edit the favorites are st-1
    // and `liked`, the recent plays `played`, `liked` and never-seen. The cache should list
    // `liked` and then `played`: `liked` once although it is in both lists, and neither of the two
    // unknown ids.
    const std::exception_ptr failure = outcome(engine->stage([&](AccountState &document) {
        document["favorites"].push_back(Json{{"stationId", likedId}, {"addedAt", 200}});
        document["recent"] = Json::array({Json{{"stationId", playedId}, {"playedAt", 300}},
                                          Json{{"stationId", likedId}, {"playedAt", 250}},
                                          Json{{"stationId", "never-seen"}, {"playedAt", 100}}});
    }));
    QVERIFY2(!failure, qPrintable(failureText(failure)));

    const Json cache = parseJson(device.accountCache(device.accountId())->toUtf8());
    QStringList keys;
    for (const auto &[key, value] : cache.items()) {
        keys.append(QString::fromStdString(key));
    }
    // An ordered_json keeps its keys in the order of writing, so this checks the order as well as
    // the names.
    QCOMPARE(keys, (QStringList{"state", "revision", "pending", "conflict", "favoriteSortOverride",
                                "stations"}));
    QCOMPARE(cache["state"], engine->snapshot()["state"]);
    // The edit is staged but not yet sent.
    QCOMPARE(cache["pending"], Json(true));
    // Came from the seeded cache, so it survived both the sign-in and this save.
    QCOMPARE(cache["favoriteSortOverride"], Json("duration"));
    // Favorites first, then recent plays; ids the app does not know are left out.
    QCOMPARE(cache["stations"],
             Json::array({controller.catalogue().stationsById().at(liked).toJson(),
                          controller.catalogue().stationsById().at(played).toJson()}));
    // Removed above, so only the save can have written it.
    QCOMPARE(parseJson(device.profileCache()->toUtf8()), *controller.session().account());
}

// A failed read of the saved token at start-up leaves a message, which the next successful sign-in
// has to clear.
void TestAccountSignIn::signInClearsTheCredentialMessage() {
    Device device(server_->url());
    RadioController &controller = device.start();
    // Set between start() and initialize(), so the failure meets the attempt to read the token.
    device.keychain.failure =
        SecureStorageError(QStringLiteral("unavailable"), QStringLiteral("no keyring"));
    device.initialize();
    // `false` marks a failure while reading; the one in keychainWriteFailureStoresNothing is about
    // saving.
    QCOMPARE(controller.session().credentialError(),
             std::optional(CredentialStorageException(false).text()));
    // The keychain message is kept apart from the general error.
    QVERIFY(!controller.error());

    device.keychain.failure.reset();
    const std::exception_ptr failure = outcome(controller.login(
        QString::fromStdString(newEmail()), kPassword, QStringLiteral("Listener"), true));
    QVERIFY2(!failure, qPrintable(failureText(failure)));
    QVERIFY(!controller.session().credentialError());
    QVERIFY(device.savedToken());
}

// Signs in twice without signing out between. The second account must bring its own profile,
// document and token, with nothing left of the first.
void TestAccountSignIn::signingInToAnotherAccountReplacesTheLoadedOne() {
    Device device(server_->url());
    RadioController &controller = device.start();
    device.initialize();
    const std::string first = newEmail();
    const std::string second = newEmail();
    (void)registerOnService(*server_, first);
    // Only the second account gets a favorite, so the number of favorites tells the two documents
    // apart.
    QVERIFY(!seedAccountCache(device, *server_, registerOnService(*server_, second)).isEmpty());

    QVERIFY(!outcome(controller.login(QString::fromStdString(first), kPassword, {}, false)));
    const Json firstProfile = *controller.session().account();
    // A new account's document may come without a "favorites" list at all.
    QVERIFY(AccountDocument(controller.documents().state()).favorites().empty());

    QVERIFY(!outcome(controller.login(QString::fromStdString(second), kPassword, {}, false)));
    QCOMPARE((*controller.session().account())["account"], Json(second));
    // Also compares ids, since the caches are keyed by them.
    QVERIFY((*controller.session().account())["id"] != firstProfile["id"]);
    // The second account's own document, from its cache.
    QCOMPARE(AccountDocument(controller.documents().state()).favorites().size(), std::size_t(1));
    // The item's key names the origin and not the account, so the second token takes the place of
    // the first.
    QCOMPARE(controller.api().token(), device.savedToken());
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAccountSignIn)
#include "tst_account_sign_in.moc"
