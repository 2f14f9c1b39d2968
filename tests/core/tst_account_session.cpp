/*
 * Checks what the account session and the document store leave behind when the service refuses a
 * session, when a saved token is unusable and when no account is signed in. Tests that reach for
 * the service script the peer's answer first, run one call as a coroutine, and then read the
 * token, the account, the preferences and the recorded banners. A fresh Session fixture for each
 * test row keeps those records apart.
 */
#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "core/account/account_activity.h"
#include "core/account/account_document_store.h"
#include "core/account/account_session.h"
#include "core/api/radio_api.h"
#include "core/settings/preference_keys.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/clock.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/support/cloud_api_peer.h"
#include "tests/support/coro_test.h"

#include <QStandardPaths>
#include <QTest>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// A session against the scripted cloud peer, with the document store beside it, recording what
// they tell their owner.
class Session {
public:
    Session()
        : api(peer.url()), session(api, preferences, &messenger, nullptr, activity, clock),
          documents(preferences, session, activity, clock, {}) {
        QObject::connect(&session, &AccountSession::rejected,
                         [this](const QString &text) { banners.append(text); });
        QObject::connect(&session, &AccountSession::changed, [this] { ++changes; });
        QObject::connect(&documents, &AccountDocumentStore::changed, [this] { ++changes; });
    }

    // Members are built in this order and destroyed in reverse: api needs the peer's URL, session
    // is given api, preferences, messenger, activity and clock, and documents is given session.
    CloudApiPeer peer;
    RadioApi api;
    MemoryPreferencesStore preferences;
    BinaryMessenger messenger;
    Clock clock;
    AccountActivity activity;
    QStringList banners;
    // Counts the notifications of both objects together, so 0 means that neither spoke.
    int changes = 0;
    AccountSession session;
    AccountDocumentStore documents;
};

} // namespace

class TestAccountSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Test mode moves Qt's standard paths away from the user's real folders.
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
        // Planted so that its absence at the end shows a removal.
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
        // The whole list is compared, so a second banner for the same refusal would fail here.
        QCOMPARE(s.banners, QStringList{banner});
        QVERIFY(!s.api.token());
        QVERIFY(!s.session.account());
        QVERIFY(!s.preferences.values.contains(profileKey));
    }

    // A saved token with a line break was sent as it was and could add header lines.
    void tokenWithControlCharactersIsNoToken_data() {
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("CR") << QByteArray("abc\rX-Injected: 1");
        QTest::newRow("LF") << QByteArray("abc\nX-Injected: 1");
        // The literal holds a NUL, so its length is given: 3 + 1 + 3 = 7. Without it the array
        // would end at "abc" and be an ordinary token.
        QTest::newRow("NUL") << QByteArray("abc\0def", 7);
    }

    void tokenWithControlCharactersIsNoToken() {
        QFETCH(QByteArray, token);
        Session s;
        const std::string saved = token.toStdString();
        // Plays the host's side of the credentials channel and answers every call with the saved
        // token.
        MethodChannel(&s.messenger, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([saved](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue(saved));
            });
        // Scripted so that a request sent with the token would succeed and show up in requests()
        // below.
        s.peer.answer("GET me", Json{{"id", 1}});
        runCoroutine(
            [&]() -> QCoro::Task<> {
                try {
                    // A token that cannot be used counts as none: the result is false and no
                    // exception reaches the caller.
                    CO_VERIFY(!co_await s.session.restoreToken());
                } catch (...) {
                    CO_FAIL("the session was not restored quietly");
                }
            }(),
            10s);
        QVERIFY(!s.api.token());
        QVERIFY(!s.session.account());
        QVERIFY(s.peer.requests().empty());
    }

    void editsNeedAnAccount() {
        Session s;
        runCoroutine([&]() -> QCoro::Task<> {
            CO_VERIFY_THROWS(s.documents.mutate([](AccountState &) {}), LoginRequiredException);
            CO_VERIFY_THROWS(s.documents.toggleFavorite(QStringLiteral("a")),
                             LoginRequiredException);
        }());
        // Both edits are refused before any notification goes out.
        QCOMPARE(s.changes, 0);
        QVERIFY(s.documents.referencedStationIds().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAccountSession)
#include "tst_account_session.moc"
