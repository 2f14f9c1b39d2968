#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "core/settings/device_settings.h"
#include "embedding/binary_messenger.h"
#include "platform/net/http_client.h"
#include "platform/net/proxy_http_server.h"
#include "platform/net/relay_audio_player.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "recording/stream_recorder.h"
#include "tests/core/support/controller_test_services.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/proxy_pair.h"
#include "tests/support/silent_mpv_player.h"
#include "tests/support/test_audio.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using Update = RadioController::DeviceSettingsUpdate;

namespace {

const QString kKey = QStringLiteral("radio-device-settings-v1");
const QString kProxyRejected =
    QStringLiteral("The proxy must be an HTTP, SOCKS4, or SOCKS5 URL without credentials");

// What updateDeviceSettings threw, as the screens would show it; none when it succeeded.
template <typename Failure> std::optional<QString> failureOf(QCoro::Task<> task) {
    std::optional<QString> text;
    runCoroutine([](QCoro::Task<> task, std::optional<QString> &text) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const Failure &failure) {
            text = errorText(failure);
        }
    }(std::move(task), text));
    return text;
}

// What `call` threw, as the screens would show it; none when it succeeded.
template <typename Failure>
std::optional<QString> failureOfCall(const std::function<void()> &call) {
    try {
        call();
    } catch (const Failure &failure) {
        return errorText(failure);
    }
    return std::nullopt;
}

// The settings on their own, with the proxy they last applied.
struct DirectSettings {
    explicit DirectSettings(PreferencesStore &preferences) : settings(preferences) {
        QObject::connect(&settings, &DeviceSettings::proxyChanged,
                         [this](const std::optional<QUrl> &proxy) { applied = proxy; });
    }

    std::optional<QUrl> applied;
    DeviceSettings settings;
};

} // namespace

class TestDeviceSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    BinaryMessenger messenger_;
    MemoryPreferencesStore preferences_;
    std::unique_ptr<RadioController> controller_;

    std::unique_ptr<RadioController> makeController(std::unique_ptr<AudioPlayer> player) {
        return std::make_unique<RadioController>(
            std::make_unique<RadioApi>(QUrl(QStringLiteral("http://127.0.0.1:9"))),
            testcontroller::services(std::move(player), preferences_, messenger_,
                                     {dir_.path(), dir_.path()}));
    }
    RelayAudioPlayer &relayPlayer() const {
        return dynamic_cast<RelayAudioPlayer &>(controller_->player());
    }
    std::optional<QUrl> appliedProxy() const { return relayPlayer().relay().httpProxy(); }
    void store(const QString &text) { preferences_.values.insert(kKey, text); }
    QString stored() const { return preferences_.values.value(kKey); }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
    }

    void init() {
        l10n::setLanguageOverride(QStringLiteral("en"));
        preferences_.values.clear();
        preferences_.refuseWrites = false;
        controller_ = makeController(std::make_unique<FakeAudioPlayer>());
    }

    void cleanup() {
        controller_.reset();
        l10n::setLanguageOverride(QStringLiteral("system"));
    }

    void rejectedProxyChangesNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("user name") << "socks5://user@127.0.0.1:1080";
        QTest::newRow("user and password") << "http://user:secret@127.0.0.1:3128";
        QTest::newRow("empty user information") << "http://@127.0.0.1:3128";
        QTest::newRow("https") << "https://127.0.0.1:443";
        QTest::newRow("query") << "http://127.0.0.1:3128/?user=a";
        QTest::newRow("fragment") << "socks5://127.0.0.1:1080#x";
        QTest::newRow("space inside") << "http://127.0.0.1 :3128";
        QTest::newRow("trailing word") << "socks5://127.0.0.1:7890 extra";
        QTest::newRow("garbage") << "not a proxy";
        QTest::newRow("host and port only") << "127.0.0.1:7890";
        QTest::newRow("other scheme") << "ftp://127.0.0.1:21";
        QTest::newRow("no host") << "socks5://";
        QTest::newRow("port out of range") << "http://127.0.0.1:70000";
        // The HTTP layer refuses these, so every stream would fail.
        QTest::newRow("port zero") << "http://127.0.0.1:0";
        QTest::newRow("ipv6 zone id") << "socks5://[fe80::1%25eth0]:1080";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
    }

    void rejectedProxyChangesNothing() {
        QFETCH(QString, text);
        const QString before = QString::fromStdString(Json{
            {"language", "system"},
            {"proxyEnabled", true},
            {"proxyUrl", "socks5://127.0.0.1:1080"}}.dump());
        store(before);
        DirectSettings direct(preferences_);
        direct.settings.load();
        QSignalSpy changed(&direct.settings, &DeviceSettings::changed);

        const auto failure = failureOfCall<std::invalid_argument>(
            [&] { direct.settings.update({.proxy = text, .useProxy = true}); });
        QCOMPARE(failure, std::optional(kProxyRejected));
        QVERIFY(direct.settings.proxyEnabled());
        QCOMPARE(direct.settings.proxyUrl(), QStringLiteral("socks5://127.0.0.1:1080"));
        // The player's relay and the recorder both get what the settings apply.
        QCOMPARE(direct.applied, std::optional(QUrl("socks5://127.0.0.1:1080")));
        QCOMPARE(stored(), before);
        QCOMPARE(changed.size(), 0);
    }

    void acceptedProxyIsAppliedAndStored_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("hint in capitals")
            << "SOCKS5://127.0.0.1:7890" << QStringLiteral("SOCKS5://127.0.0.1:7890");
        QTest::newRow("http with path, no port")
            << "  http://proxy.lan/some/path \t" << QStringLiteral("http://proxy.lan/some/path");
        QTest::newRow("socks4") << "socks4://10.0.0.1:1080"
                                << QStringLiteral("socks4://10.0.0.1:1080");
        QTest::newRow("ipv6") << "http://[::1]:8080" << QStringLiteral("http://[::1]:8080");
    }

    void acceptedProxyIsAppliedAndStored() {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QSignalSpy changed(controller_.get(), &RadioController::changed);
        QCOMPARE(failureOf<std::exception>(
                     controller_->updateDeviceSettings({.proxy = text, .useProxy = true})),
                 std::nullopt);
        QVERIFY(controller_->settings().proxyEnabled());
        QCOMPARE(controller_->settings().proxyUrl(), trimmed);
        QCOMPARE(appliedProxy(), std::optional(QUrl(trimmed)));
        QCOMPARE(controller_->recorder().proxy(), std::optional(QUrl(trimmed)));
        const Json expected = {
            {"language", "system"}, {"proxyEnabled", true}, {"proxyUrl", trimmed.toStdString()}};
        QCOMPARE(stored(), QString::fromStdString(expected.dump()));
        QCOMPARE(changed.size(), 1);
        // Nothing is started until a load needs the relay.
        QVERIFY(!relayPlayer().relay().running());
    }

    void switchOnWithoutUrlFails() {
        const auto failure =
            failureOf<std::invalid_argument>(controller_->updateDeviceSettings({.useProxy = true}));
        QCOMPARE(failure, std::optional(kProxyRejected));
        QVERIFY(!controller_->settings().proxyEnabled());
        QVERIFY(!preferences_.values.contains(kKey));
    }

    // With the switch off any text is kept for later, and no proxy is applied.
    void switchOffKeepsAnyText() {
        runCoroutine(controller_->updateDeviceSettings(
            {.proxy = QStringLiteral(" https://user@x?y "), .useProxy = false}));
        QVERIFY(!controller_->settings().proxyEnabled());
        QCOMPARE(controller_->settings().proxyUrl(), QStringLiteral("https://user@x?y"));
        QCOMPARE(appliedProxy(), std::nullopt);
        QCOMPARE(controller_->recorder().proxy(), std::nullopt);

        runCoroutine(controller_->updateDeviceSettings(
            {.proxy = QStringLiteral("socks5://127.0.0.1:1"), .useProxy = true}));
        runCoroutine(controller_->updateDeviceSettings({.useProxy = false}));
        QCOMPARE(controller_->settings().proxyUrl(), QStringLiteral("socks5://127.0.0.1:1"));
        QCOMPARE(appliedProxy(), std::nullopt);
    }

    void language() {
        const auto failure = failureOf<std::invalid_argument>(
            controller_->updateDeviceSettings({.language = QStringLiteral("ja")}));
        QCOMPARE(failure, std::optional(QStringLiteral("Unsupported language")));
        QCOMPARE(controller_->settings().language(), QStringLiteral("system"));
        QVERIFY(!preferences_.values.contains(kKey));

        runCoroutine(controller_->updateDeviceSettings({.language = QStringLiteral("zh")}));
        QCOMPARE(controller_->settings().language(), QStringLiteral("zh"));
        QCOMPARE(l10n::appLanguageCode(), QStringLiteral("zh"));
        // Refusals come in the language now in effect.
        QCOMPARE(failureOf<std::invalid_argument>(
                     controller_->updateDeviceSettings({.language = QStringLiteral("xx")})),
                 std::optional(QStringLiteral("不支持的语言")));

        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("de-DE")});
        runCoroutine(controller_->updateDeviceSettings({.language = QStringLiteral("system")}));
        QCOMPARE(l10n::appLanguageCode(), QStringLiteral("de"));
        l10n::setSystemPreferredLanguages(std::nullopt);
    }

    // A refused write reports the failure, keeps the new values in effect, notifies nobody.
    void refusedWrite() {
        preferences_.refuseWrites = true;
        QSignalSpy changed(controller_.get(), &RadioController::changed);
        const auto failure =
            failureOf<std::filesystem::filesystem_error>(controller_->updateDeviceSettings(
                {.proxy = QStringLiteral("http://127.0.0.1:3128"), .useProxy = true}));
        QVERIFY(failure);
        QVERIFY2(failure->contains(QStringLiteral("Failed to save device settings")),
                 qPrintable(*failure));
        QVERIFY(controller_->settings().proxyEnabled());
        QCOMPARE(appliedProxy(), std::optional(QUrl("http://127.0.0.1:3128")));
        QCOMPARE(changed.size(), 0);
        QVERIFY(!preferences_.values.contains(kKey));
    }

    void load_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("url");
        QTest::addColumn<std::optional<QUrl>>("applied");
        const std::optional<QUrl> none;
        QTest::newRow("nothing stored")
            << std::optional<QString>() << "system" << false << "" << none;
        QTest::newRow("not JSON") << std::optional(QStringLiteral("{oops")) << "system" << false
                                  << "" << none;
        QTest::newRow("not an object")
            << std::optional(QStringLiteral("[\"de\"]")) << "system" << false << "" << none;
        QTest::newRow("all set") << std::optional(QString::fromStdString(Json{
                                        {"language", "nb"},
                                        {"proxyEnabled", true},
                                        {"proxyUrl",
                                         "socks4://127.0.0.1:1080"}}.dump()))
                                 << "nb" << true << "socks4://127.0.0.1:1080"
                                 << std::optional(QUrl("socks4://127.0.0.1:1080"));
        QTest::newRow("unknown language")
            << std::optional(QString::fromStdString(Json{{"language", "ja"}}.dump())) << "system"
            << false << "" << none;
        QTest::newRow("wrong types")
            << std::optional(QString::fromStdString(
                   Json{{"language", 5}, {"proxyEnabled", "true"}, {"proxyUrl", nullptr}}.dump()))
            << "system" << false << "" << none;
        QTest::newRow("stored proxy no longer accepted")
            << std::optional(QString::fromStdString(Json{
                   {"language", "da"},
                   {"proxyEnabled", true},
                   {"proxyUrl", "https://127.0.0.1:1"}}.dump()))
            << "da" << false << "https://127.0.0.1:1" << none;
    }

    void load() {
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, language);
        QFETCH(bool, enabled);
        QFETCH(QString, url);
        QFETCH(std::optional<QUrl>, applied);
        if (text) {
            store(*text);
        }
        DirectSettings direct(preferences_);
        QSignalSpy changed(&direct.settings, &DeviceSettings::changed);
        direct.settings.load();
        QCOMPARE(direct.settings.language(), language);
        QCOMPARE(direct.settings.proxyEnabled(), enabled);
        QCOMPARE(direct.settings.proxyUrl(), url);
        // The player's relay and the recorder both get what the settings apply.
        QCOMPARE(direct.applied, applied);
        QCOMPARE(changed.size(), 1);
        // Loading never writes; a rejected stored proxy stays as it was for the user to fix.
        QCOMPARE(preferences_.values.value(kKey), text.value_or(QString()));
        if (language != QLatin1String("system")) {
            QCOMPARE(l10n::appLanguageCode(), language);
        }
    }
};

// The controller on the real player, playing stations from a local origin through real proxies.
class TestDeviceSettingsPlayback : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QByteArray mp3_;
    LocalHttpServer origin_;
    std::mutex mutex_;
    QList<QByteArray> agents_;
    BinaryMessenger messenger_;
    MemoryPreferencesStore preferences_;
    std::unique_ptr<ProxyPair> proxies_;
    std::unique_ptr<RadioController> controller_;

    QByteArray lastAgent() {
        std::lock_guard lock(mutex_);
        return agents_.isEmpty() ? QByteArray() : agents_.constLast();
    }
    ProxyHttpServer &relay() const {
        return dynamic_cast<RelayAudioPlayer &>(controller_->player()).relay();
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
        QVERIFY(dir_.isValid());
        mp3_ = testaudio::makeMp3(dir_.filePath("station.mp3"), 20);
        origin_.server().Get("/station.mp3", [this](const httplib::Request &request,
                                                    httplib::Response &res) {
            {
                std::lock_guard lock(mutex_);
                agents_.append(QByteArray::fromStdString(request.get_header_value("User-Agent")));
            }
            res.set_content(mp3_.toStdString(), "audio/mpeg");
        });
        origin_.start();
        proxies_ = std::make_unique<ProxyPair>();
    }

    void init() {
        controller_ = std::make_unique<RadioController>(
            std::make_unique<RadioApi>(QUrl(QStringLiteral("http://127.0.0.1:9"))),
            testcontroller::services(silentMpvPlayer(), preferences_, messenger_,
                                     {dir_.path(), dir_.path()}));
    }

    void cleanup() {
        controller_->dispose();
        QVERIFY(!relay().running());
        controller_.reset();
    }

    void cleanupTestCase() {
        proxies_.reset();
        origin_.stop();
    }

    void playsWithoutRelayWhenNoProxy() {
        const auto tone =
            testcontroller::streamStation(QStringLiteral("tone"), origin_.url("/station.mp3"));
        runCoroutine(controller_->play(tone, {tone}), 30s);
        QVERIFY(controller_->player().playing());
        QVERIFY(!relay().running());
        QVERIFY(lastAgent() != HttpClient::defaultUserAgent());
    }

    void playsThroughEachProxy_data() { ProxyPair::addSchemeRows(); }

    void playsThroughEachProxy() {
        QFETCH(QString, scheme);
        ProxyFixture &proxy = proxies_->forScheme(scheme);
        runCoroutine(controller_->updateDeviceSettings(
            {.proxy = proxy.url(scheme).toString(), .useProxy = true}));
        const auto tone =
            testcontroller::streamStation(QStringLiteral("tone"), origin_.url("/station.mp3"));
        runCoroutine(controller_->play(tone, {tone}), 30s);
        QVERIFY(controller_->player().playing());
        QVERIFY(!controller_->error());
        QVERIFY(relay().running());
        QCOMPARE(lastAgent(), HttpClient::defaultUserAgent());
        QVERIFY(proxy.carried(scheme, origin_.port(), QStringLiteral("/station.mp3")));
    }
};

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestDeviceSettings settings;
        status |= QTest::qExec(&settings, argc, argv);
    }
    {
        TestDeviceSettingsPlayback playback;
        status |= QTest::qExec(&playback, argc, argv);
    }
    return status;
}

#include "tst_device_settings.moc"
