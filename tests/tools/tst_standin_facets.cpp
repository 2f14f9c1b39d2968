/*
 * Starts one StandinServer and one HTTP client before the first test and shares them among all
 * tests. The tests read facet lists, mostly as JSON over HTTP; the country and language test calls
 * FacetEndpoints::answer() on the server's own catalogue instead. Several expected sizes are fixed
 * numbers, so a change to the catalogue's data has to be matched here.
 */
#include "tools/standin/server/facet_endpoints.h"
#include "tools/standin/server/standin_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QTest>

#include <algorithm>
#include <memory>

using Json = nlohmann::ordered_json;

class TestStandinFacets : public QObject {
    Q_OBJECT

private slots:
    // The client needs the port, so the server starts first. A request that hangs ends after ten
    // seconds with an empty result, which QVERIFY(res) reports.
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

    // Tag suggestions as the search dialog asks for them: every tag containing the text, any
    // case, most common first, each counted as the catalogue search would find it.
    void tagsContainingTheText() {
        // The text decodes to " O ", with spaces around a capital, yet the values need only
        // contain a small "o".
        const auto res = client_->Get("/api/v1/facets?kind=tag&q=%20O%20&limit=100");
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const Json items = Json::parse(res->body)["items"];
        QVERIFY(items.size() > 3);
        // Starting at the largest value lets the first count pass; after that equal counts are
        // allowed and rising ones are not.
        std::size_t previous = SIZE_MAX;
        for (const Json &item : items) {
            const auto value = item["value"].get<std::string>();
            QVERIFY2(value.find('o') != std::string::npos, value.c_str());
            const auto count = item["count"].get<std::size_t>();
            QVERIFY(count <= previous);
            previous = count;
            Catalogue::Filters filters;
            filters.tag = value;
            QCOMPARE(server_->catalogue().search(filters).size(), count);
        }
    }

    // An empty text lists every tag; the limit cuts the list.
    void emptyTextAndLimit() {
        const auto all = client_->Get("/api/v1/facets?kind=tag&q=&limit=500");
        QVERIFY(all);
        QCOMPARE(Json::parse(all->body)["items"].size(), std::size_t{28});
        // Leaves q out altogether, which is accepted like an empty one. Of the 28 tags, 3 remain.
        const auto few = client_->Get("/api/v1/facets?kind=tag&limit=3");
        QVERIFY(few);
        QCOMPARE(Json::parse(few->body)["items"].size(), std::size_t{3});
    }

    // Countries and languages are facets too.
    void countriesAndLanguages() {
        const Json countries = FacetEndpoints::answer(server_->catalogue(), "country", "", 500);
        QCOMPARE(countries["items"].size(), std::size_t{28});
        const Json languages =
            FacetEndpoints::answer(server_->catalogue(), "language", "swed", 500);
        QCOMPARE(languages["items"].size(), std::size_t{1});
        // Reached only with exactly one item, because a failed QCOMPARE leaves the function.
        QCOMPARE(languages["items"][0]["value"].get<std::string>(), std::string("swedish"));
    }

    void refusesBadRequests_data() {
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("no kind") << QByteArray("q=rock");
        QTest::newRow("unknown kind") << QByteArray("kind=genre");
        QTest::newRow("zero limit") << QByteArray("kind=tag&limit=0");
        QTest::newRow("huge limit") << QByteArray("kind=tag&limit=100000");
        QTest::newRow("text limit") << QByteArray("kind=tag&limit=ten");
    }

    void refusesBadRequests() {
        QFETCH(QByteArray, query);
        const auto res = client_->Get("/api/v1/facets?" + query.toStdString());
        QVERIFY(res);
        QCOMPARE(res->status, 400);
        QCOMPARE(Json::parse(res->body)["error"]["code"].get<std::string>(),
                 std::string("invalid_request"));
    }

private:
    // Members end in reverse order, so the client goes before its server here too.
    std::unique_ptr<StandinServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

QTEST_GUILESS_MAIN(TestStandinFacets)
#include "tst_standin_facets.moc"
