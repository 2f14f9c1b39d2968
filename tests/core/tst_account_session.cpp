#include "core/account/account_session.h"
#include "core/api/app_errors.h"
#include "core/api/radio_api.h"
#include "core/l10n/l10n.h"
#include "core/settings/preference_keys.h"
#include "embedding/binary_messenger.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"

#include <QStandardPaths>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// A session against the scripted cloud peer, with hooks that record what they are told.
class Session {
public:
    Session()
        : api(peer.url()),
          session(api, preferences, &messenger, player,
                  AccountSessionHooks{
                      .adoptCachedStations = [](const Json &) {},
                      .signedOut = [this](const QString &text) { banners.append(text); },
                      .notifyChanged = [this](bool) { ++changes; },
                  }) {}

    CloudApiPeer peer;
    RadioApi api;
    MemoryPreferencesStore preferences;
    BinaryMessenger messenger;
    FakeAudioPlayer player;
    QStringList banners;
    int changes = 0;
    AccountSession session;
};

} // namespace

class TestAccountSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
    }

    void rejectedSessionSignsOutOnThisDevice_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("upgrade");
        QTest::newRow("expired") << 401 << "unauthorized" << false;
        QTest::newRow("disabled account") << 403 << "account_disabled" << false;
        QTest::newRow("client too old") << 426 << "upgrade_required" << true;
    }

    void rejectedSessionSignsOutOnThisDevice() {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, upgrade);
        Session s;
        const QString profileKey = preferencekeys::profileCache(s.api.origin());
        s.preferences.values.insert(profileKey, QStringLiteral("{\"id\":1}"));
        s.api.setToken(QStringLiteral("token"));
        s.peer.on("GET me", [status, code](const CloudApiPeer::Request &) {
            return CloudApiPeer::Reply{status, CloudApiPeer::errorBody(code.toStdString()), false};
        });
        runCoroutine(
            [&]() -> QCoro::Task<> {
                if (upgrade) {
                    CO_VERIFY_THROWS(
                        s.session.accountCall(QStringLiteral("GET"), QStringLiteral("me")),
                        UpgradeRequiredException);
                } else {
                    CO_VERIFY_THROWS(
                        s.session.accountCall(QStringLiteral("GET"), QStringLiteral("me")),
                        SessionExpiredException);
                }
            }(),
            10s);
        const QString banner =
            upgrade ? UpgradeRequiredException().text() : SessionExpiredException().text();
        QCOMPARE(s.banners, QStringList{banner});
        QVERIFY(!s.api.token());
        QVERIFY(!s.session.account());
        QVERIFY(!s.preferences.values.contains(profileKey));
    }

    void editsNeedAnAccount() {
        Session s;
        runCoroutine([&]() -> QCoro::Task<> {
            CO_VERIFY_THROWS(s.session.mutate([](AccountState &) {}), LoginRequiredException);
            CO_VERIFY_THROWS(s.session.toggleFavorite(QStringLiteral("a")), LoginRequiredException);
        }());
        QCOMPARE(s.changes, 0);
        QVERIFY(s.session.referencedStationIds().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAccountSession)
#include "tst_account_session.moc"
