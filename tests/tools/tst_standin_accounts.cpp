/*
 * Drives a StandinServer over HTTP on the loopback address and checks its account calls:
 * registering, logging in and out, reading and changing the profile, storing state under a
 * revision, deleting the account and answering injected faults. One server and one client serve
 * the whole run, so accounts made by one test still exist in the next, and the tests keep to
 * separate addresses. Most requests go through send(), which turns a Json body into text and the
 * reply into an Answer; tests that need a broken body call the client directly. Injected faults
 * are cleared after each test.
 */
#include "tests/support/cheap_hashing_standin.h"
#include "tests/support/json_to_string.h"
#include "tools/standin/server/standin_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QTest>
#include <QtCore/qfloat16.h>

#include <memory>
#include <optional>

using Json = nlohmann::ordered_json;

namespace {

// Result of one request, reduced to what the tests compare. When no response arrived it keeps its
// defaults, so status 0 with a null body means a transport failure and cannot match an expected
// HTTP status.
struct Answer {
    int status = 0;
    Json body;
};

} // namespace

class TestStandinAccounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void registerSignsInWithAToken();
    void loginChecksThePassword();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void stateRevisionsRefuseAStalePut();
    void badStateUploadChangesNothing_data();
    void badStateUploadChangesNothing();
    void logoutRevokesOnlyItsToken();
    void profileChangeNeedsThePasswordForEmailAndPassword();
    void deletionNeedsThePasswordAndEndsEverySession();
    void faultsAnswerTheAccountErrorCodes_data();
    void faultsAnswerTheAccountErrorCodes();

private:
    // An empty token sends no Authorization header, which is how a signed-out request is made.
    Answer send(const std::string &method, const std::string &path,
                const std::optional<Json> &body = std::nullopt, const std::string &token = {});
    // The default password is repeated as a literal in logoutRevokesOnlyItsToken(), so the two
    // must change together.
    std::string registerAccount(const std::string &email,
                                const std::string &password = "correct horse");

    // Declared before client_, so if both are still set when the object is destroyed, the client
    // goes first, as in cleanupTestCase().
    std::unique_ptr<StandinServer> server_;
    std::unique_ptr<httplib::Client> client_;
    // Numbers the addresses used by data-driven tests, whose functions run once per row against
    // the same server; a repeated address would be refused with 409. In a full run
    // malformedRequestsAreRefused() takes 1, the five rows of badStateUploadChangesNothing() take
    // 2 to 6 and the four fault rows take 7 to 10.
    int accounts_ = 0;
};

void TestStandinAccounts::initTestCase() {
    server_ = std::make_unique<StandinServer>(cheapHashingStandin());
    // The client below is built with the port the server reports once it has been started, so
    // these steps keep this order.
    server_->start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    // Bounds the wait for a reply, so a server that hangs makes a test fail instead of blocking
    // the run; send() then reports status 0.
    client_->set_read_timeout(std::chrono::seconds(10));
}

// Qt Test calls this after each test function and each data row, even when a check failed
// half-way. A fault that was injected but not used up therefore cannot refuse a request of a later
// test.
void TestStandinAccounts::cleanup() {
    server_->clearFaults();
}

void TestStandinAccounts::cleanupTestCase() {
    // The client goes first, so its connection is given up before the server behind it is
    // destroyed.
    client_.reset();
    server_.reset();
}

Answer TestStandinAccounts::send(const std::string &method, const std::string &path,
                                 const std::optional<Json> &body, const std::string &token) {
    httplib::Headers headers;
    if (!token.empty()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    // Without a body the text is empty, yet every method except GET still passes it on with the
    // JSON content type.
    const std::string text = body ? body->dump() : std::string();
    const std::string url = "/api/v1/" + path;
    const char *type = "application/json; charset=utf-8";
    const auto request = [&] {
        if (method == "GET") {
            return client_->Get(url, headers);
        }
        if (method == "POST") {
            return client_->Post(url, headers, text, type);
        }
        if (method == "PUT") {
            return client_->Put(url, headers, text, type);
        }
        if (method == "PATCH") {
            return client_->Patch(url, headers, text, type);
        }
        // A method name not matched above ends up here, so a misspelt one would be sent as DELETE.
        return client_->Delete(url, headers, text, type);
    };
    const httplib::Result result = request();
    if (!result) {
        return {};
    }
    // The last argument turns off parse exceptions: an empty or non-JSON reply becomes a discarded
    // value, so a test that looks only at the status still works.
    return {result->status, Json::parse(result->body, nullptr, false)};
}

std::string TestStandinAccounts::registerAccount(const std::string &email,
                                                 const std::string &password) {
    const Answer answer = send("POST", "auth/register",
                               Json{{"account", email},
                                    {"password", password},
                                    {"clientOs", "macos"},
                                    {"clientVersion", "1.6.25+87"},
                                    {"nickname", "Listener"}});
    // The status is tested first, and the short circuit keeps the null body of a failed request
    // from being indexed, which would throw. Callers see any failure as an empty token.
    if (answer.status != 200 || !answer.body["token"].is_string()) {
        return {};
    }
    return answer.body["token"].get<std::string>();
}

void TestStandinAccounts::registerSignsInWithAToken() {
    const std::string token = registerAccount("New.Listener@Example.org");
    QVERIFY(!token.empty());

    const Answer profile = send("GET", "me", std::nullopt, token);
    QCOMPARE(profile.status, 200);
    QVERIFY(profile.body["id"].is_number_integer());
    // The address was registered with capitals and must come back in lower case.
    QCOMPARE(profile.body["account"], Json("new.listener@example.org"));
    QCOMPARE(profile.body["nickname"], Json("Listener"));
    QCOMPARE(profile.body["hasPassword"], Json(true));

    // Password and nickname differ from the first registration and the address is spelt in lower
    // case, so the 409 shows that the address alone decides, whatever its case.
    const Answer again = send("POST", "auth/register",
                              Json{{"account", "new.listener@example.org"},
                                   {"password", "another one"},
                                   {"nickname", "Other"}});
    QCOMPARE(again.status, 409);
    QCOMPARE(again.body["error"]["code"], Json("account_exists"));
}

void TestStandinAccounts::loginChecksThePassword() {
    const std::string first = registerAccount("login@example.org", "first password");
    const Answer wrong =
        send("POST", "auth/login", Json{{"account", "login@example.org"}, {"password", "nope"}});
    QCOMPARE(wrong.status, 401);
    QCOMPARE(wrong.body["error"]["code"], Json("invalid_credentials"));
    // An address without an account gets the same status as a wrong password.
    const Answer unknown =
        send("POST", "auth/login", Json{{"account", "nobody@example.org"}, {"password", "x"}});
    QCOMPARE(unknown.status, 401);

    // The capitals in the address must not matter here either, as the account was registered in
    // lower case.
    const Answer right = send("POST", "auth/login",
                              Json{{"account", "LOGIN@example.org"},
                                   {"password", "first password"},
                                   {"clientOs", "macos"},
                                   {"clientVersion", "1.6.25+87"}});
    QCOMPARE(right.status, 200);
    // The status check above leaves the function on a mismatch, so the token is looked up only in
    // a successful reply. It must differ from the one given at registration, since each sign-in is
    // a session of its own.
    const auto second = right.body["token"].get<std::string>();
    QVERIFY(second != first);
    QCOMPARE(send("GET", "me", std::nullopt, second).status, 200);
}

void TestStandinAccounts::malformedRequestsAreRefused_data() {
    // Each row has to stream its values in this column order and with these types; literals are
    // turned into QString for the text columns.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");

    // The password has eight characters, which is long enough, so the missing nickname is the only
    // defect.
    QTest::newRow("register without nickname")
        << "POST"
        << "auth/register"
        << R"({"account":"a@b.org","password":"12345678"})" << false << 400;
    // Seven characters, one fewer than the password in the neighbouring rows, with everything else
    // in order.
    QTest::newRow("register with a short password")
        << "POST"
        << "auth/register"
        << R"({"account":"a@b.org","password":"1234567","nickname":"A"})" << false << 400;
    QTest::newRow("register with a bad email")
        << "POST"
        << "auth/register"
        << R"({"account":"not-an-email","password":"12345678","nickname":"A"})" << false << 400;
    QTest::newRow("login with a list") << "POST"
                                       << "auth/login"
                                       << "[]" << false << 400;
    // A bare word is not JSON at all, whereas the list in the row before is valid JSON of the
    // wrong type.
    QTest::newRow("login with text") << "POST"
                                     << "auth/login"
                                     << "password" << false << 400;
    QTest::newRow("profile without token") << "GET"
                                           << "me"
                                           << "" << false << 401;
    QTest::newRow("state without token") << "GET"
                                         << "me/state"
                                         << "" << false << 401;
    QTest::newRow("logout without token") << "POST"
                                          << "auth/logout"
                                          << "" << false << 401;
    // Signed in, so the refusal cannot come from a missing token. The row also changes the address
    // without a currentPassword, which alone would give 403; expecting 400 means the type of the
    // nickname is judged before the password.
    QTest::newRow("profile change with a number")
        << "PATCH"
        << "me"
        << R"({"account":"a@b.org","nickname":5})" << true << 400;
}

// Calls the client directly because send() takes parsed Json and could not carry a body such as
// the bare word in the login row.
void TestStandinAccounts::malformedRequestsAreRefused() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(bool, signedIn);
    QFETCH(int, status);

    const std::string token =
        signedIn ? registerAccount("malformed" + std::to_string(++accounts_) + "@example.org")
                 : std::string();
    httplib::Headers headers;
    if (signedIn) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    const std::string url = "/api/v1/" + path.toStdString();
    // Only GET and PATCH are told apart; any other method in a row is sent as POST.
    const auto result = method == "GET" ? client_->Get(url, headers)
                        : method == "PATCH"
                            ? client_->Patch(url, headers, body.toStdString(), "application/json")
                            : client_->Post(url, headers, body.toStdString(), "application/json");
    // An httplib result holds no response after a transport error, so this has to pass before
    // status and body are read.
    QVERIFY(result);
    QCOMPARE(result->status, status);
    const Json answer = Json::parse(result->body, nullptr, false);
    QVERIFY(answer["error"]["code"].is_string());
}

void TestStandinAccounts::stateRevisionsRefuseAStalePut() {
    const std::string token = registerAccount("state@example.org");
    const Answer fresh = send("GET", "me/state", std::nullopt, token);
    QCOMPARE(fresh.status, 200);
    // An account without an upload starts at revision 0 with an empty object. Objects of
    // ordered_json compare in key order, so revision must also come before state in the reply.
    QCOMPARE(fresh.body, (Json{{"revision", 0}, {"state", Json::object()}}));

    const Json first{{"favorites", Json::array({{{"stationId", "a"}}})}};
    // A put names the revision it is based on. Here 0 matches the stored 0, so the state is taken
    // and the revision becomes 1.
    const Answer put = send("PUT", "me/state", Json{{"revision", 0}, {"state", first}}, token);
    QCOMPARE(put.status, 200);
    QCOMPARE(put.body, (Json{{"revision", 1}, {"state", first}}));

    // Still based on revision 0 while the server is at 1. Were it accepted, the empty list would
    // wipe the favorite stored above, so the final read checks that both revision and state are
    // unchanged.
    const Answer stale = send(
        "PUT", "me/state", Json{{"revision", 0}, {"state", {{"favorites", Json::array()}}}}, token);
    QCOMPARE(stale.status, 409);
    QCOMPARE(stale.body["error"]["code"], Json("revision_conflict"));
    QCOMPARE(send("GET", "me/state", std::nullopt, token).body,
             (Json{{"revision", 1}, {"state", first}}));
}

// Apart from its one defect each body suits a new account: where a proper revision is given it is
// 0, so a refusal cannot be a revision conflict.
void TestStandinAccounts::badStateUploadChangesNothing_data() {
    QTest::addColumn<QString>("body");
    QTest::newRow("revision as text") << R"({"revision":"0","state":{}})";
    QTest::newRow("real revision") << R"({"revision":0.5,"state":{}})";
    QTest::newRow("state as list") << R"({"revision":0,"state":[]})";
    QTest::newRow("no state") << R"({"revision":0})";
    // The brackets balance, so this is valid JSON whose only fault is depth: 100 nested arrays
    // inside the state object.
    QTest::newRow("too deep") << QString(R"({"revision":0,"state":{"a":%1%2}})")
                                     .arg(QString(100, QLatin1Char('[')),
                                          QString(100, QLatin1Char(']')));
}

void TestStandinAccounts::badStateUploadChangesNothing() {
    QFETCH(QString, body);
    // A new account for each row makes the expected state afterwards known: revision 0 and an
    // empty object.
    const std::string token =
        registerAccount("badstate" + std::to_string(++accounts_) + "@example.org");
    const auto result = client_->Put("/api/v1/me/state", {{"Authorization", "Bearer " + token}},
                                     body.toStdString(), "application/json");
    QVERIFY(result);
    QCOMPARE(result->status, 400);
    QCOMPARE(send("GET", "me/state", std::nullopt, token).body,
             (Json{{"revision", 0}, {"state", Json::object()}}));
}

void TestStandinAccounts::logoutRevokesOnlyItsToken() {
    // Two sessions of one account: the first token comes from registering, the second from logging
    // in.
    const std::string first = registerAccount("logout@example.org");
    const Answer login =
        send("POST", "auth/login",
             Json{{"account", "logout@example.org"}, {"password", "correct horse"}});
    const auto second = login.body["token"].get<std::string>();

    QCOMPARE(send("POST", "auth/logout", std::nullopt, first).status, 200);
    QCOMPARE(send("GET", "me", std::nullopt, first).status, 401);
    // A revoked token no longer counts as signed in, so logging out twice gives 401 rather than a
    // second success.
    QCOMPARE(send("POST", "auth/logout", std::nullopt, first).status, 401);
    QCOMPARE(send("GET", "me", std::nullopt, second).status, 200);
}

void TestStandinAccounts::profileChangeNeedsThePasswordForEmailAndPassword() {
    const std::string token = registerAccount("profile@example.org", "old password");
    registerAccount("taken@example.org");

    // The address is sent but equals the current one, so only the nickname changes and no
    // currentPassword is needed.
    const Answer renamed = send(
        "PATCH", "me", Json{{"account", "profile@example.org"}, {"nickname", "Renamed"}}, token);
    QCOMPARE(renamed.status, 200);
    QCOMPARE(renamed.body["nickname"], Json("Renamed"));

    const Answer noPassword =
        send("PATCH", "me", Json{{"account", "moved@example.org"}, {"nickname", "Renamed"}}, token);
    QCOMPARE(noPassword.status, 403);
    QCOMPARE(noPassword.body["error"]["code"], Json("invalid_password"));
    // The password is right this time, so the 409 can only come from the address, which the second
    // account above holds.
    const Answer taken = send("PATCH", "me",
                              Json{{"account", "taken@example.org"},
                                   {"nickname", "Renamed"},
                                   {"currentPassword", "old password"}},
                              token);
    QCOMPARE(taken.status, 409);

    // Changes address and password in one request. The two logins below then use the new address,
    // so their differing results depend on the password alone.
    const Answer moved = send("PATCH", "me",
                              Json{{"account", "Moved@example.org"},
                                   {"nickname", "Renamed"},
                                   {"currentPassword", "old password"},
                                   {"newPassword", "new password"}},
                              token);
    QCOMPARE(moved.status, 200);
    QCOMPARE(moved.body["account"], Json("moved@example.org"));
    QCOMPARE(send("POST", "auth/login",
                  Json{{"account", "moved@example.org"}, {"password", "old password"}})
                 .status,
             401);
    QCOMPARE(send("POST", "auth/login",
                  Json{{"account", "moved@example.org"}, {"password", "new password"}})
                 .status,
             200);
}

void TestStandinAccounts::deletionNeedsThePasswordAndEndsEverySession() {
    const std::string token = registerAccount("delete@example.org", "delete password");
    // A second session, never used for the deletion itself, to show that deleting ends it as well.
    const auto other =
        send("POST", "auth/login",
             Json{{"account", "delete@example.org"}, {"password", "delete password"}})
            .body["token"]
            .get<std::string>();

    const Answer wrong = send("DELETE", "me", Json{{"currentPassword", "nope"}}, token);
    QCOMPARE(wrong.status, 403);
    // A refused deletion must leave both the account and the session working.
    QCOMPARE(send("GET", "me", std::nullopt, token).status, 200);

    const Answer deleted =
        send("DELETE", "me", Json{{"currentPassword", "delete password"}}, token);
    QCOMPARE(deleted.status, 200);
    // An empty or non-JSON reply would be a discarded value and fail here, so the answer has to
    // carry a JSON object.
    QVERIFY(deleted.body.is_object());
    QCOMPARE(send("GET", "me", std::nullopt, token).status, 401);
    QCOMPARE(send("GET", "me/state", std::nullopt, other).status, 401);
    // The right password no longer helps: the deleted account is answered like an address that was
    // never registered.
    QCOMPARE(send("POST", "auth/login",
                  Json{{"account", "delete@example.org"}, {"password", "delete password"}})
                 .status,
             401);
}

void TestStandinAccounts::faultsAnswerTheAccountErrorCodes_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("upgrade on login") << "POST"
                                      << "auth/login" << 426 << "upgrade_required";
    QTest::newRow("disabled on login") << "POST"
                                       << "auth/login" << 403 << "account_disabled";
    QTest::newRow("upgrade on state") << "PUT"
                                      << "me/state" << 426 << "upgrade_required";
    QTest::newRow("disabled on profile") << "GET"
                                         << "me" << 403 << "account_disabled";
}

void TestStandinAccounts::faultsAnswerTheAccountErrorCodes() {
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, code);
    const std::string token =
        registerAccount("faults" + std::to_string(++accounts_) + "@example.org");
    // The fault is matched against the full path, so the prefix that send() adds must be written
    // out here. With times set to 1 it covers a single request.
    server_->injectFault({{"kind", "status"},
                          {"path", "/api/v1/" + path.toStdString()},
                          {"method", method.toStdString()},
                          {"status", status},
                          {"code", code.toStdString()},
                          {"times", 1}});
    // GET ignores the body in send(), so the credentials matter only for the login rows.
    const Json body = method == "PUT" ? Json{{"revision", 0}, {"state", Json::object()}}
                                      : Json{{"account", "x@example.org"}, {"password", "x"}};
    const Answer refused = send(method.toStdString(), path.toStdString(), body, token);
    QCOMPARE(refused.status, status);
    QCOMPARE(refused.body["error"]["code"], Json(code.toStdString()));
    // Used up: the next request is served.
    if (method != "POST") {
        QCOMPARE(send(method.toStdString(), path.toStdString(), body, token).status, 200);
    }
}

// The Q_OBJECT class is defined in a .cpp file, so the generated moc source has to be included
// after it.
QTEST_GUILESS_MAIN(TestStandinAccounts)
#include "tst_standin_accounts.moc"
