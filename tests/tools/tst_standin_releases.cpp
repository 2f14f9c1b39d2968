#include "build_settings.h"
#include "tools/standin/server/release_endpoints.h"
#include "tools/standin/server/standin_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QString>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// Comparing the dumped text lets a failure show both values, and keeps types apart: true and
// "true" differ by their quotes.
QString dumped(const Json &value) {
    return QString::fromStdString(value.dump());
}

} // namespace

class TestStandinReleases : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        server_ = std::make_unique<StandinServer>();
        server_->start();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        client_->set_read_timeout(std::chrono::seconds(10));
    }
    void cleanupTestCase() {
        client_.reset();
        server_.reset();
    }

    // The app built alongside asks with its own build number and is offered the next version.
    void offersANewerReleaseToThisBuild() {
        // Takes what follows the first plus sign: "1.4.0+87" gives "87".
        const QString build = QString::fromLatin1(kClientVersion).section(QLatin1Char('+'), 1);
        const auto res =
            client_->Get("/api/v1/releases/latest?platform=macos&build=" + build.toStdString() +
                         "&channel=stable");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const Json answer = Json::parse(res->body);
        QCOMPARE(dumped(answer["available"]), dumped(true));
        const Json &release = answer["release"];
        QVERIFY(release["version"].is_string());
        QVERIFY(release["notes"].is_string());
        QVERIFY(QString::fromStdString(release["url"].get<std::string>())
                    .startsWith(QLatin1String("https://")));
        QCOMPARE(release["build"].get<long long>(), build.toLongLong() + 1);
        // Newer by version too: the next minor version.
        const QStringList ours = QString::fromLatin1(kDisplayVersion).split(QLatin1Char('.'));
        // Only the first two parts are compared, the second as a number: 1.9.3 expects 1.10 with
        // any last part, not 2.0.
        const QStringList theirs =
            QString::fromStdString(release["version"].get<std::string>()).split(QLatin1Char('.'));
        QCOMPARE(theirs.at(0), ours.at(0));
        QCOMPARE(theirs.at(1).toInt(), ours.at(1).toInt() + 1);
    }

    void noUpdateAtOrAfterTheReleaseOrOffTheStableChannel_data() {
        QTest::addColumn<QString>("query");
        // Read from the endpoint itself, so the first two rows stay exactly at the release's build
        // and five past it. The beta row asks with build 1, leaving the channel as the reason for
        // no offer.
        const long long next = ReleaseEndpoints::latestRelease()["build"].get<long long>();
        QTest::newRow("same build") << QStringLiteral("platform=macos&build=%1").arg(next);
        QTest::newRow("later build") << QStringLiteral("platform=macos&build=%1").arg(next + 5);
        QTest::newRow("beta channel") << QStringLiteral("platform=macos&build=1&channel=beta");
    }

    void noUpdateAtOrAfterTheReleaseOrOffTheStableChannel() {
        QFETCH(QString, query);
        const auto res = client_->Get("/api/v1/releases/latest?" + query.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        // The whole body is compared, so an added field or a space would fail as well.
        QCOMPARE(QString::fromStdString(res->body), QStringLiteral(R"({"available":false})"));
    }

    void badQueriesAreRefused_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("no platform") << QStringLiteral("build=87");
        QTest::newRow("no build") << QStringLiteral("platform=macos");
        QTest::newRow("signed build") << QStringLiteral("platform=macos&build=-5");
        QTest::newRow("text build") << QStringLiteral("platform=macos&build=8x");
        // This number is above the largest signed 64-bit value, 9223372036854775807, so it tests
        // overflow rather than syntax. The "8x" row above begins with a valid digit, so reading
        // just the leading number is not enough.
        QTest::newRow("huge build") << QStringLiteral("platform=macos&build=12345678901234567890");
    }

    void badQueriesAreRefused() {
        QFETCH(QString, query);
        const auto res = client_->Get("/api/v1/releases/latest?" + query.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, 400);
        QCOMPARE(dumped(Json::parse(res->body)["error"]["code"]), dumped("invalid_request"));
    }

private:
    std::unique_ptr<StandinServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

QTEST_MAIN(TestStandinReleases)
#include "tst_standin_releases.moc"
