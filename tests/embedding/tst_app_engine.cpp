/*
 * Runs the App engine against a complete test App, a library without the entry and a path that
 * does not exist. The first test starts the App, asks it over a method channel which plugins it
 * sees, and then tries a second start. The failure tests share one helper that turns an
 * AppLoadError into text. The last two tests use a PluginRegistry alone, without an engine.
 */
#include "embedding/app_engine.h"
#include "embedding/app_load_error.h"
#include "embedding/method_channel.h"
#include "tests/support/coro_test.h"

#include <QLabel>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// Stands for a platform service interface that is not itself a QObject.
class Greeter {
public:
    virtual ~Greeter() = default;
    [[nodiscard]] virtual QString greet() const = 0;
};

// Both bases matter: registration takes the object as a QObject, and a lookup by type has to get
// from there to Greeter, which is a separate base.
class GreeterPlugin : public QObject, public Greeter {
public:
    [[nodiscard]] QString greet() const override { return QStringLiteral("hello"); }
};

// Runs the library at path with no plugins registered and returns the AppLoadError text. A start
// that succeeds gives an empty string, which then fails the caller's comparison.
QString loadFailure(const QString &path) {
    AppEngine engine(path);
    try {
        delete engine.run();
    } catch (const AppLoadError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestAppEngine : public QObject {
    Q_OBJECT

private slots:
    void runsAppWithMessengerAndPlugins() {
        AppEngine engine(QStringLiteral(QUILLON_TEST_APP));
        QObject audioSession;
        GreeterPlugin greeter;
        // Registration has to come before run(), because the test App refuses to start with an
        // empty registry.
        engine.pluginRegistry()->registerPlugin(QStringLiteral("audio_session"), &audioSession);
        engine.pluginRegistry()->registerPlugin(QStringLiteral("greeter"), &greeter);

        // The caller owns the root widget. Being declared last, it is destroyed before the plugins
        // and the engine.
        std::unique_ptr<QWidget> root(engine.run());
        QVERIFY(root);
        auto *label = qobject_cast<QLabel *>(root.get());
        QVERIFY(label);
        QCOMPARE(label->objectName(), QStringLiteral("appRoot"));

        runCoroutine([&]() -> QCoro::Task<> {
            const MethodChannel channel(engine.messenger(), QStringLiteral("test/app"));
            const EncodableValue names = co_await channel.invokeMethod(QStringLiteral("names"));
            // The App lists the registry's names in order, so this also checks that host and App
            // see the same registry.
            CO_COMPARE(names.dump(), std::string(R"(["audio_session","greeter"])"));
        }());

        // An engine runs its App once; a second run() throws even though the first root is still
        // alive.
        QVERIFY_THROWS_EXCEPTION(AppLoadError, delete engine.run());
    }

    void missingLibraryIsAClearError() {
        const QString path = QStringLiteral("/nonexistent/libApp.so");
        const QString failure = loadFailure(path);
        QVERIFY2(failure.startsWith(QStringLiteral("Cannot load App from ") + path),
                 qPrintable(failure));
    }

    void missingEntryIsAClearError() {
        const QString failure = loadFailure(QStringLiteral(QUILLON_TEST_APP_WITHOUT_ENTRY));
        QVERIFY2(failure.endsWith(QStringLiteral("has no entry quillon_app_entry")),
                 qPrintable(failure));
    }

    // App's own reason for refusing to start reached the log only; the host showed a bare error.
    void appRefusalCarriesAppsReason() {
        const QString failure = loadFailure(QStringLiteral(QUILLON_TEST_APP));
        QCOMPARE(failure, QStringLiteral("App could not start: the host registered no services"));
    }

    void registryKeepsOrderAndFindsInterfaces() {
        PluginRegistry registry;
        QObject session;
        GreeterPlugin greeter;
        auto player = std::make_unique<QObject>();
        // The names are deliberately not in alphabetical order: a registry that sorted them would
        // put "alpha" first.
        registry.registerPlugin(QStringLiteral("zeta"), &session);
        registry.registerPlugin(QStringLiteral("alpha"), &greeter);
        registry.registerPlugin(QStringLiteral("player"), player.get());
        QCOMPARE(registry.names(), QStringList({QStringLiteral("zeta"), QStringLiteral("alpha"),
                                                QStringLiteral("player")}));
        QCOMPARE(registry.plugin(QStringLiteral("zeta")), &session);
        QVERIFY(!registry.plugin(QStringLiteral("unknown")));
        QVERIFY(registry.plugin<Greeter>(QStringLiteral("alpha")));
        QCOMPARE(registry.plugin<Greeter>(QStringLiteral("alpha"))->greet(),
                 QStringLiteral("hello"));
        // A known name with the wrong type gives null, just like an unknown name.
        QVERIFY(!registry.plugin<Greeter>(QStringLiteral("zeta")));

        // The registry does not own its plugins, so a deleted one has to be found as null, not as
        // a dangling pointer.
        player.reset();
        QVERIFY(!registry.plugin(QStringLiteral("player")));
    }

    void registryRefusesBadRegistrations() {
        PluginRegistry registry;
        QObject first;
        QObject second;
        registry.registerPlugin(QStringLiteral("store"), &first);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 registry.registerPlugin(QStringLiteral("store"), &second));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 registry.registerPlugin(QStringLiteral("other"), nullptr));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, registry.registerPlugin({}, &second));
        // The refused calls must leave no trace: "store" still means the first object.
        QCOMPARE(registry.names(), QStringList({QStringLiteral("store")}));
        QCOMPARE(registry.plugin(QStringLiteral("store")), &first);
    }
};

// The App creates a QLabel, so this needs the main that sets up a widgets application.
QTEST_MAIN(TestAppEngine)
#include "tst_app_engine.moc"
