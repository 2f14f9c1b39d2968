#include "tools/standin/server/hls_endpoints.h"
#include "tools/standin/server/ip_lookup_endpoints.h"
#include "tools/standin/server/media_library.h"
#include "tools/standin/server/standin_server.h"
#include "tools/standin/server/stream_endpoints.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

using Json = nlohmann::ordered_json;

namespace {

// Reads an endless body until `enough` bytes have come, then hangs up.
struct StreamRead {
    // Stays 0 when no response head arrived.
    int status = 0;
    httplib::Headers headers;
    std::string body;
};

// Haversine distance between two points given in degrees, on a sphere of radius 6371 km. From (0,
// 0) to (1, 0) it gives 2 * 6371 * asin(sin(0.5°)), about 111.2 km.
double distanceKm(double lat1, double lon1, double lat2, double lon2) {
    const double r = std::numbers::pi / 180.0;
    const double a =
        std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
        std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
    // min() guards against rounding: for points on opposite sides of the globe the root can land
    // just above 1, where asin() would return NaN.
    return 2 * 6371.0 * std::asin(std::min(1.0, std::sqrt(a)));
}

// Decrypts one AES-128-CBC segment, using the IV that HLS prescribes when the key line names none:
// the media sequence number as a 16-byte big-endian integer. `key` must hold 16 bytes, since
// OpenSSL reads that many from the bare pointer. Returns an empty string when the final padding
// does not check out.
std::string decrypt(const std::string &cipher, const std::string &key, std::int64_t sequence) {
    unsigned char iv[16] = {};
    // Sequence 258 (0x0102) sets iv[15] to 2 and iv[14] to 1. The number has 64 bits, so the first
    // eight bytes stay zero.
    for (int i = 0; i < 8; ++i) {
        iv[15 - i] = static_cast<unsigned char>((sequence >> (8 * i)) & 0xff);
    }
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    std::string out(cipher.size() + 16, '\0');
    int written = 0;
    int last = 0;
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char *>(key.data()), iv);
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &written,
                      reinterpret_cast<const unsigned char *>(cipher.data()),
                      static_cast<int>(cipher.size()));
    // The update holds back the last block until this call, which strips its padding. For 32
    // cipher bytes holding 20 plain ones, `written` is 16 and `last` is 4, so `out` shrinks to 20.
    const bool ok =
        EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char *>(out.data()) + written,
                            &last) == 1;
    EVP_CIPHER_CTX_free(context);
    out.resize(ok ? static_cast<std::size_t>(written + last) : 0);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, with initTestCase() first,
// cleanup() after each and cleanupTestCase() last. A slot ending in _data only supplies rows for
// its namesake. The helpers further down are not slots, so they are not run as tests.
class TestStandin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void searchPagesWithTotal();
    void searchFiltersAndSorts();
    void searchTooBroadOnlyWhenMoreThanListed();
    void badQueriesAnswerErrorObjects();
    void localByDistance();
    void localByCountry();
    void localWithoutPlaceAsksForCountry();
    void ipLookupPlacesTheCallerNearStations();
    void ipLookupAnswersOnlyTheAskedFields();
    void batchListsKnownStationsInRequestOrder();
    void singleStationAndNotFound();
    void disabledStationsLeaveTheCatalogue();
    void logosDecodeInEveryFormat();
    void logoPathsOutsideTheRuleAreRefused();
    void icyMetadataOnlyWhenAsked();
    void aacStreamIsPacedAudio();
    void streamParametersOutOfBoundsAreRefused_data();
    void streamParametersOutOfBoundsAreRefused();
    void hlsPlaylistGrows();
    void encryptedHlsServesItsKey();
    void faultDelaysTheHead();
    void faultAnswersStatusForAGivenNumberOfRequests();
    void faultStallsMidBody();
    void faultDropsTheConnectionAfterBytes();
    void malformedFaultIsRefused();
    void programPrintsItsAddress();
    void busyPortIsRefused();
    void stopEndsOpenStreams();

private:
    [[nodiscard]] Json getJson(const std::string &path, int expectedStatus = 200);
    [[nodiscard]] const CatalogueStation *firstOfKind(StreamKind kind) const;
    [[nodiscard]] StreamRead readStream(const std::string &path, const httplib::Headers &headers,
                                        std::size_t enough);
    void addFault(const Json &fault);

    std::unique_ptr<StandinServer> server_;
    std::unique_ptr<httplib::Client> client_;
};

void TestStandin::initTestCase() {
    server_ = std::make_unique<StandinServer>();
    server_->start();
    // Comes after start(), since it takes its port from the running server.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_read_timeout(std::chrono::seconds(10));
}

void TestStandin::cleanup() {
    // A rule still standing would otherwise meet the next test's requests.
    server_->clearFaults();
}

void TestStandin::cleanupTestCase() {
    // The client goes first, so its connection is closed before the server it talks to is
    // destroyed.
    client_.reset();
    server_.reset();
}

// Fetches `path` and parses the body. qFail() records a failure without leaving the calling test,
// so after a failed request or a wrong status the caller gets a null Json.
Json TestStandin::getJson(const std::string &path, int expectedStatus) {
    const auto result = client_->Get(path);
    if (!result) {
        QTest::qFail("request failed", __FILE__, __LINE__);
        return {};
    }
    if (result->status != expectedStatus) {
        qWarning("status %d for %s", result->status, path.c_str());
        QTest::qFail("unexpected status", __FILE__, __LINE__);
        return {};
    }
    // Compared as a whole, charset included. Error answers pass through here too, so they must
    // carry the same type.
    if (result->get_header_value("Content-Type") != "application/json; charset=utf-8") {
        QTest::qFail("not a JSON answer", __FILE__, __LINE__);
    }
    return Json::parse(result->body);
}

// Returns null when the catalogue has no such station, hence the QVERIFY on the result in most
// callers. The pointer refers into the shared server's catalogue and must not outlive it.
const CatalogueStation *TestStandin::firstOfKind(StreamKind kind) const {
    for (const auto &station : server_->catalogue().stations()) {
        if (station.kind == kind) {
            return &station;
        }
    }
    return nullptr;
}

// Uses a client of its own, so that hanging up in mid-body leaves the shared client's connection
// alone. Get()'s result is ignored because a cancelled read is reported as an error even when it
// went as planned.
StreamRead TestStandin::readStream(const std::string &path, const httplib::Headers &headers,
                                   std::size_t enough) {
    StreamRead read;
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(std::chrono::seconds(10));
    client.Get(
        path, headers,
        [&](const httplib::Response &response) {
            read.status = response.status;
            read.headers = response.headers;
            return true;
        },
        [&](const char *data, std::size_t size) {
            read.body.append(data, size);
            // Returning false makes httplib cancel the request. Whole chunks are appended, so the
            // body may run past `enough`: with 100 wanted and chunks of 64, it stops at 128.
            return read.body.size() < enough;
        });
    return read;
}

// Goes through the HTTP route instead of injectFault(), so the route is exercised as well. A
// failing check here leaves only this helper; the test itself carries on.
void TestStandin::addFault(const Json &fault) {
    const auto result = client_->Post("/_faults", fault.dump(), "application/json");
    QVERIFY(result);
    QCOMPARE(result->status, 200);
}

void TestStandin::searchPagesWithTotal() {
    const Json first = getJson("/api/v1/stations?q=&sort=clickcount_desc&offset=0&limit=50");
    QCOMPARE(first["items"].size(), std::size_t{50});
    // The total counts every match, not just the 50 on this page.
    QCOMPARE(first["total"].get<int>(), static_cast<int>(server_->catalogue().stations().size()));
    const Json &station = first["items"][0];
    QStringList keys;
    for (const auto &item : station.items()) {
        keys << QString::fromStdString(item.key());
    }
    // Json keeps the order in which keys were sent, so this pins their order as well as their
    // names.
    QCOMPARE(keys, QStringList({"id", "name", "country_code", "favicon", "local_favicon",
                                "stream_url", "language", "tags"}));
    // Stream addresses must be absolute and lead back to this same server.
    QVERIFY(station["stream_url"].get<std::string>().starts_with(server_->origin() + "/"));

    const Json second = getJson("/api/v1/stations?q=&offset=50&limit=50");
    QCOMPARE(second["items"].size(), std::size_t{50});
    QVERIFY(second["items"][0]["id"] != first["items"][49]["id"]);
    QVERIFY(first["items"][49]["id"] != second["items"][0]["id"]);
    // Paging ends with the listed maximum.
    QCOMPARE(getJson("/api/v1/stations?offset=480&limit=50")["items"].size(), std::size_t{20});
    // The 20 items after offset 480 put the end at 500, so a page starting there is empty, but
    // still a normal answer.
    QCOMPARE(getJson("/api/v1/stations?offset=500&limit=50")["items"].size(), std::size_t{0});
    // Without parameters a page holds 50.
    QCOMPARE(getJson("/api/v1/stations")["items"].size(), std::size_t{50});
}

void TestStandin::searchFiltersAndSorts() {
    const Json byCountry = getJson("/api/v1/stations?country=DE&sort=name_asc&limit=100");
    QVERIFY(!byCountry["items"].empty());
    std::string previous;
    for (const auto &item : byCountry["items"]) {
        QCOMPARE(item["country_code"].get<std::string>(), std::string("DE"));
        // Folding case first makes "alpha" come before "Beta", where a plain byte comparison would
        // put the capital first. `previous` starts empty, which sorts before any name.
        const auto name = QString::fromStdString(item["name"]).toCaseFolded().toStdString();
        QVERIFY(previous <= name);
        previous = name;
    }
    // Holds only while all matches fit on the one page of 100.
    QCOMPARE(byCountry["total"].get<std::size_t>(), byCountry["items"].size());
    QCOMPARE(byCountry["tooBroad"].get<bool>(), false);

    const Json byTagAndLanguage = getJson("/api/v1/stations?tag=jazz&language=english&limit=100");
    QVERIFY(!byTagAndLanguage["items"].empty());
    // Both filters must apply together, so each item is checked for both values. Tags and
    // languages are arrays, and one matching element is enough.
    for (const auto &item : byTagAndLanguage["items"]) {
        QVERIFY(std::find(item["tags"].begin(), item["tags"].end(), "jazz") != item["tags"].end());
        QVERIFY(std::find(item["language"].begin(), item["language"].end(), "english") !=
                item["language"].end());
    }

    const auto &someone = server_->catalogue().stations().at(7);
    // The start of a known name serves as the keyword, so at least that station must be found. It
    // is percent-encoded because a name may hold spaces or other characters not allowed in a
    // query.
    const std::string word = someone.name.substr(0, 4);
    const Json byKeyword =
        getJson("/api/v1/stations?q=" +
                QUrl::toPercentEncoding(QString::fromStdString(word)).toStdString());
    QVERIFY(byKeyword["total"].get<int>() >= 1);

    const Json popular = getJson("/api/v1/stations?limit=100");
    for (std::size_t i = 1; i < popular["items"].size(); ++i) {
        // The answers do not carry click counts, so each id is looked up in the catalogue to check
        // the order. Equal counts may come in either order.
        const auto *a = server_->catalogue().find(popular["items"][i - 1]["id"]);
        const auto *b = server_->catalogue().find(popular["items"][i]["id"]);
        QVERIFY(a->clickCount >= b->clickCount);
    }
}

void TestStandin::searchTooBroadOnlyWhenMoreThanListed() {
    const Json all = getJson("/api/v1/stations?q=");
    // The catalogue must hold more stations than can be listed, or the unfiltered search would
    // have no reason to report itself as too broad.
    QVERIFY(all["total"].get<std::size_t>() > Catalogue::kMaxListed);
    QCOMPARE(all["tooBroad"].get<bool>(), true);
    const Json narrow = getJson("/api/v1/stations?country=NL");
    QCOMPARE(narrow["tooBroad"].get<bool>(), false);
}

void TestStandin::badQueriesAnswerErrorObjects() {
    // In turn: an unknown sort, a negative offset, a limit that is no number, a latitude without a
    // longitude, and a latitude beyond 90 degrees.
    for (const std::string path :
         {"/api/v1/stations?sort=loudest", "/api/v1/stations?offset=-1",
          "/api/v1/stations?limit=ten", "/api/v1/local?lat=10", "/api/v1/local?lat=91&lon=0"}) {
        const Json error = getJson(path, 400);
        QVERIFY2(error["error"]["message"].is_string(), path.c_str());
        QCOMPARE(error["error"]["code"].get<std::string>(), std::string("invalid_request"));
    }
    // getJson() also checks the content type, so even an unknown route must answer in JSON.
    const Json missing = getJson("/api/v1/no-such-endpoint", 404);
    QCOMPARE(missing["error"]["code"].get<std::string>(), std::string("not_found"));
}

void TestStandin::localByDistance() {
    const auto &here = server_->catalogue().stations().at(3);
    // to_string() writes six decimals, about 0.1 m of latitude, so the chosen station lies almost
    // exactly at the point asked for and must come first.
    const Json answer = getJson("/api/v1/local?lat=" + std::to_string(here.latitude) + "&lon=" +
                                std::to_string(here.longitude) + "&radiusKm=200&offset=0&limit=50");
    QCOMPARE(answer["needsCountrySelection"].get<bool>(), false);
    QCOMPARE(answer["countryCode"].get<std::string>(), here.countryCode);
    QVERIFY(!answer["items"].empty());
    QCOMPARE(answer["items"][0]["id"].get<std::string>(), here.id);
    double previous = 0;
    for (const auto &item : answer["items"]) {
        const auto *station = server_->catalogue().find(item["id"]);
        const double distance =
            distanceKm(here.latitude, here.longitude, station->latitude, station->longitude);
        // The slack allows for small differences between this formula and the server's: 0.5 km on
        // the radius and 10 m on the order. After 12.345 km, 12.340 still passes and 12.330 fails.
        QVERIFY(distance <= 200.5);
        QVERIFY(distance + 0.01 >= previous);
        previous = distance;
    }

    // A point in the open South Pacific. Finding nothing is a normal answer with status 200, not
    // an error.
    const Json nowhere =
        getJson("/api/v1/local?lat=-60.0&lon=-140.0&radiusKm=200&offset=0&limit=50");
    QCOMPARE(nowhere["total"].get<int>(), 0);
    QVERIFY(nowhere["items"].empty());
}

void TestStandin::localByCountry() {
    // Sent in lower case on purpose: the code must match regardless of case and come back in
    // capitals.
    const Json answer = getJson("/api/v1/local?country=jp&offset=0&limit=50");
    QCOMPARE(answer["needsCountrySelection"].get<bool>(), false);
    QCOMPARE(answer["countryCode"].get<std::string>(), std::string("JP"));
    QVERIFY(!answer["items"].empty());
    for (const auto &item : answer["items"]) {
        QCOMPARE(item["country_code"].get<std::string>(), std::string("JP"));
    }
    QCOMPARE(answer["total"].get<std::size_t>(), answer["items"].size());
}

void TestStandin::localWithoutPlaceAsksForCountry() {
    // With neither coordinates nor a country the server still sends a page of stations, but sets
    // the flag and leaves the country code out altogether instead of sending null.
    const Json answer = getJson("/api/v1/local?offset=0&limit=50");
    QCOMPARE(answer["needsCountrySelection"].get<bool>(), true);
    QVERIFY(!answer.contains("countryCode"));
    QCOMPARE(answer["items"].size(), std::size_t{50});
}

void TestStandin::ipLookupPlacesTheCallerNearStations() {
    const Json place = getJson("/ip-lookup?fields=success,country_code,city,latitude,longitude");
    QStringList keys;
    for (const auto &item : place.items()) {
        keys << QString::fromStdString(item.key());
    }
    QCOMPARE(keys, QStringList({"success", "country_code", "city", "latitude", "longitude"}));
    // Comparing with a Json boolean rejects 1 and "true", which a looser check might let through.
    QVERIFY(place["success"] == Json(true));
    QVERIFY(place["city"].is_string() && !place["city"].get<std::string>().empty());
    QVERIFY(place["latitude"].is_number() && place["longitude"].is_number());
    const std::string country = place["country_code"].get<std::string>();
    QVERIFY(!server_->catalogue().inCountry(country).empty());

    // The app asks for stations near the place it was given, within the default radius.
    const Json local = getJson("/api/v1/local?lat=" + place["latitude"].dump() + "&lon=" +
                               place["longitude"].dump() + "&radiusKm=200&offset=0&limit=50");
    // Ties the lookup to the catalogue: at least five stations must lie within 200 km of the
    // place, and the country worked out from its coordinates must be the one the lookup named.
    QVERIFY(local["items"].size() >= 5);
    QCOMPARE(local["countryCode"].get<std::string>(), country);
    QCOMPARE(local["needsCountrySelection"].get<bool>(), false);
}

void TestStandin::ipLookupAnswersOnlyTheAskedFields() {
    // Asked with a trailing slash here and without one below, so both spellings of the route are
    // covered.
    const Json narrowed = getJson("/ip-lookup/?fields=city,latitude");
    QVERIFY(narrowed ==
            (Json{{"city", IpLookupEndpoints::kCity}, {"latitude", IpLookupEndpoints::kLatitude}}));
    const Json whole = getJson("/ip-lookup");
    // Leaving out `fields` gives all five.
    QCOMPARE(whole.size(), std::size_t{5});
    QVERIFY(whole["country_code"] == Json(IpLookupEndpoints::kCountryCode));

    // Faults reach it like any other route, so a failed lookup can be tried out.
    addFault({{"kind", "status"}, {"path", "/ip-lookup"}, {"status", 503}, {"times", 1}});
    const auto failed = client_->Get("/ip-lookup");
    QVERIFY(failed);
    QCOMPARE(failed->status, 503);
}

void TestStandin::batchListsKnownStationsInRequestOrder() {
    const auto &stations = server_->catalogue().stations();
    // Four ids go in: station 5, an unknown one, station 2 and station 5 again. The unknown id is
    // dropped and the repeat is listed once, leaving 5 and then 2, which is the order of the
    // request and not of the catalogue.
    const Json request = {
        {"ids", {stations[5].id, "no-such-station", stations[2].id, stations[5].id}}};
    const auto result = client_->Post("/api/v1/stations/batch", request.dump(), "application/json");
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    const Json answer = Json::parse(result->body);
    QCOMPARE(answer["items"].size(), std::size_t{2});
    QCOMPARE(answer["items"][0]["id"].get<std::string>(), stations[5].id);
    QCOMPARE(answer["items"][1]["id"].get<std::string>(), stations[2].id);

    // A number where the array of ids belongs must be refused with an error object, not treated as
    // an empty list.
    const auto bad = client_->Post("/api/v1/stations/batch", "{\"ids\": 3}", "application/json");
    QVERIFY(bad);
    QCOMPARE(bad->status, 400);
    QVERIFY(Json::parse(bad->body)["error"]["message"].is_string());
}

void TestStandin::singleStationAndNotFound() {
    const auto &station = server_->catalogue().stations().at(11);
    const Json answer = getJson("/api/v1/stations/" + station.id);
    QCOMPARE(answer["id"].get<std::string>(), station.id);
    QCOMPARE(answer["name"].get<std::string>(), station.name);
    // An unknown station has its own code, distinct from the "not_found" of an unknown route.
    const Json missing = getJson("/api/v1/stations/not-a-station", 404);
    QCOMPARE(missing["error"]["code"].get<std::string>(), std::string("station_not_found"));
}

void TestStandin::disabledStationsLeaveTheCatalogue() {
    // Makes sure no earlier test left a station disabled.
    QVERIFY(getJson("/api/v1/catalog/disabled")["items"].empty());
    const auto &station = server_->catalogue().stations().at(0);
    addFault({{"kind", "disable"}, {"station", station.id}});

    const Json disabled = getJson("/api/v1/catalog/disabled");
    QVERIFY(disabled["items"] == Json::array({station.id}));
    (void)getJson("/api/v1/stations/" + station.id, 404);
    // Asked for by itself the station is a 404, but in a batch it is merely left out, like an
    // unknown id.
    const auto batch = client_->Post("/api/v1/stations/batch", Json{{"ids", {station.id}}}.dump(),
                                     "application/json");
    QVERIFY(batch);
    QVERIFY(Json::parse(batch->body)["items"].empty());
    // Searches the station's own country, the filter it would otherwise match.
    const Json all = getJson("/api/v1/stations?limit=100&country=" + station.countryCode);
    for (const auto &item : all["items"]) {
        QVERIFY(item["id"] != station.id);
    }

    // Clears the rules over HTTP instead of leaving it to cleanup(), to show that this route
    // brings the station back.
    const auto cleared = client_->Delete("/_faults");
    QVERIFY(cleared);
    QVERIFY(getJson("/api/v1/catalog/disabled")["items"].empty());
}

void TestStandin::logosDecodeInEveryFormat() {
    // Two forms are allowed: a folder of two hex digits with a name of 64 hex digits, or a folder
    // of two decimal digits with a name of 1 to 128 letters, digits, "_" or "-".
    const QRegularExpression rule(QStringLiteral(
        R"(^(?:[a-f0-9]{2}/[a-f0-9]{64}|[0-9]{2}/[A-Za-z0-9_-]{1,128})\.(?:png|jpg|webp|gif)$)"));
    QSet<QString> formatsSeen;
    bool bothForms[2] = {false, false};
    for (const auto &station : server_->catalogue().stations()) {
        if (station.logoPath.empty()) {
            continue;
        }
        const QString path = QString::fromStdString(station.logoPath);
        QVERIFY2(rule.match(path).hasMatch(), station.logoPath.c_str());
        // The hex form has 2 + 1 + 64 + 1 + 3 = 71 characters with a three-letter suffix and 72
        // with "webp", so a length above 70 stands for it. This relies on the other form's names
        // staying short.
        bothForms[path.length() > 70 ? 0 : 1] = true;
        const QString suffix = path.section(QLatin1Char('.'), -1);
        // Every path is checked against the rule, but one download per format is enough.
        if (formatsSeen.contains(suffix)) {
            continue;
        }
        formatsSeen.insert(suffix);
        const auto result = client_->Get("/station-logos/" + station.logoPath);
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        const QImage image = QImage::fromData(QByteArray::fromStdString(result->body));
        // fromData() gives a null image when no Qt plugin can decode the bytes, so this test needs
        // the WebP plugin installed.
        QVERIFY2(!image.isNull(), station.logoPath.c_str());
        QVERIFY(image.width() > 16 && image.height() > 16);
    }
    QCOMPARE(formatsSeen, QSet<QString>({"png", "jpg", "webp", "gif"}));
    QVERIFY(bothForms[0] && bothForms[1]);
}

void TestStandin::logoPathsOutsideTheRuleAreRefused() {
    // Parent steps, plain and percent-encoded, then a name that fits neither path form, then one
    // that fits but belongs to no logo. All must look alike from outside: a plain 404.
    for (const std::string path :
         {"/station-logos/../../etc/passwd", "/station-logos/%2e%2e/%2e%2e/etc/passwd",
          "/station-logos/ab/notahash.png", "/station-logos/00/unknown.png"}) {
        const auto result = client_->Get(path);
        QVERIFY(result);
        QCOMPARE(result->status, 404);
    }
}

void TestStandin::icyMetadataOnlyWhenAsked() {
    const CatalogueStation *station = firstOfKind(StreamKind::Mp3);
    QVERIFY(station);
    const std::string path = "/streams/" + station->id + ".mp3";
    const std::size_t metaInt = StreamEndpoints::kMetaInt;

    // Three intervals are well past the point where the first metadata block would sit, so a block
    // sent unasked would show up.
    const StreamRead plain = readStream(path, {}, 3 * metaInt);
    QCOMPARE(plain.status, 200);
    QVERIFY(plain.headers.find("icy-metaint") == plain.headers.end());
    QVERIFY(plain.body.find("StreamTitle") == std::string::npos);
    QCOMPARE(static_cast<unsigned char>(plain.body[0]), 0xffu); // an MP3 frame header

    // The extra 2048 bytes make room for the blocks themselves. The third one is reached as long
    // as the first two take less than 2048 bytes together.
    const StreamRead icy = readStream(path, {{"Icy-MetaData", "1"}}, 3 * metaInt + 2048);
    QCOMPARE(icy.status, 200);
    QCOMPARE(icy.headers.find("icy-metaint")->second, std::to_string(metaInt));
    QCOMPARE(icy.headers.find("Content-Type")->second, std::string("audio/mpeg"));
    // Walk the blocks: each sits after metaInt audio bytes.
    std::size_t position = 0;
    int blocks = 0;
    bool sawTitle = false;
    // Strictly less, because the length byte at position + metaInt must itself have been received.
    while (position + metaInt < icy.body.size()) {
        position += metaInt;
        // The length byte counts units of 16, so 2 stands for 32 bytes of text and padding. The
        // cast keeps values from 128 up from turning negative.
        const std::size_t length = static_cast<unsigned char>(icy.body[position]) * 16u;
        const std::string block = icy.body.substr(position + 1, length);
        // The first block must carry a title, as a new listener has none yet. Later ones may have
        // length 0, meaning no change.
        if (blocks == 0) {
            QVERIFY(length > 0);
        }
        if (length > 0) {
            QVERIFY(block.starts_with("StreamTitle='"));
            QVERIFY(block.find("';") != std::string::npos);
            sawTitle = true;
        }
        // Steps over the length byte and the text to the next audio byte.
        position += 1 + length;
        ++blocks;
    }
    QVERIFY(blocks >= 3);
    QVERIFY(sawTitle);
}

void TestStandin::aacStreamIsPacedAudio() {
    const CatalogueStation *station = firstOfKind(StreamKind::Aac);
    QVERIFY(station);
    // Started before the request, so that the whole transfer is timed.
    QElapsedTimer timer;
    timer.start();
    // About five seconds of 64 kbit/s audio; two come at once, the rest in real time.
    const StreamRead read = readStream("/streams/" + station->id + ".aac", {}, 5 * 8000);
    QCOMPARE(read.status, 200);
    QCOMPARE(read.headers.find("Content-Type")->second, std::string("audio/aac"));
    QCOMPARE(static_cast<unsigned char>(read.body[0]), 0xffu); // ADTS sync word
    // The sync word is 12 bits long: all of the first byte and the upper half of this one.
    QCOMPARE(static_cast<unsigned char>(read.body[1]) & 0xf0, 0xf0);
    // 40000 bytes at 8000 a second are five seconds of audio. Less the two sent at once, about
    // three remain to be paced, and asking for 2000 ms leaves a second of margin.
    QVERIFY2(timer.elapsed() >= 2000, qPrintable(QString::number(timer.elapsed())));
}

// Several rows sit one step outside a bound: 16 MiB is 16777216 bytes and an hour 3600 seconds.
// "2x" checks that text after a number is not silently ignored, as a lenient parser would read it
// as 2.
void TestStandin::streamParametersOutOfBoundsAreRefused_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("answer");
    QTest::newRow("metaint 0") << "metaint=0"
                               << "Bad metaint";
    QTest::newRow("metaint past 16 MiB") << "metaint=16777217"
                                         << "Bad metaint";
    QTest::newRow("burst past an hour") << "burst=3601"
                                        << "Bad burst";
    QTest::newRow("burst negative") << "burst=-1"
                                    << "Bad burst";
    QTest::newRow("speed 0") << "speed=0"
                             << "Bad speed";
    QTest::newRow("speed past 100") << "speed=101"
                                    << "Bad speed";
    QTest::newRow("speed with a unit") << "speed=2x"
                                       << "Bad speed";
}

void TestStandin::streamParametersOutOfBoundsAreRefused() {
    QFETCH(QString, query);
    QFETCH(QString, answer);
    const CatalogueStation *station = firstOfKind(StreamKind::Mp3);
    QVERIFY(station);
    const auto result = client_->Get("/streams/" + station->id + ".mp3?" + query.toStdString());
    QVERIFY(result);
    QCOMPARE(result->status, 400);
    // These refusals are plain text, not the JSON error objects of the API routes. Trimming makes
    // a line end at the close of the body irrelevant.
    QCOMPARE(QString::fromStdString(result->body).trimmed(), answer);
}

void TestStandin::hlsPlaylistGrows() {
    const CatalogueStation *station = firstOfKind(StreamKind::Hls);
    QVERIFY(station);
    const std::string base = "/hls/" + station->id + "/";
    // Reads the number after the tag, whose text is 22 characters long; stoll() stops at the line
    // end, so "...SEQUENCE:1200" gives 1200. A playlist without the tag gives -1.
    const auto sequenceOf = [](const std::string &playlist) {
        const auto at = playlist.find("#EXT-X-MEDIA-SEQUENCE:");
        return at == std::string::npos ? -1 : std::stoll(playlist.substr(at + 22));
    };
    const auto first = client_->Get(base + "live.m3u8");
    QVERIFY(first);
    QCOMPARE(first->status, 200);
    QVERIFY(first->body.starts_with("#EXTM3U\n"));
    QVERIFY(first->body.find("#EXT-X-KEY") == std::string::npos);
    const auto start = sequenceOf(first->body);
    QVERIFY(start >= 0);

    // A failed request gives an empty string, which sequenceOf() turns into -1, so the wait below
    // simply tries again.
    const auto fetch = [&] {
        const auto result = client_->Get(base + "live.m3u8");
        return result ? result->body : std::string();
    };
    std::string latest;
    // The comma expression fetches the playlist afresh on each try and leaves the last one in
    // `latest` for the checks that follow.
    QTRY_VERIFY_WITH_TIMEOUT((latest = fetch(), sequenceOf(latest) > start), 10000);
    // The tag numbers the oldest segment listed. If that were 100 in a window of 6, the newest
    // would be 105.
    const auto newest = sequenceOf(latest) + HlsEndpoints::kWindow - 1;
    QVERIFY(latest.find("seg-" + std::to_string(newest) + ".ts") != std::string::npos);

    const auto segment = client_->Get(base + "seg-" + std::to_string(newest) + ".ts");
    QVERIFY(segment);
    QCOMPARE(segment->status, 200);
    QCOMPARE(segment->body[0], '\x47'); // MPEG-TS sync byte
    // Five ahead, so that a segment coming due during the test does not make this one exist.
    const auto future = client_->Get(base + "seg-" + std::to_string(newest + 5) + ".ts");
    QCOMPARE(future->status, 404);
}

void TestStandin::encryptedHlsServesItsKey() {
    const CatalogueStation *station = firstOfKind(StreamKind::HlsEncrypted);
    QVERIFY(station);
    const std::string base = "/hls/" + station->id + "/";
    const auto playlist = client_->Get(base + "live.m3u8");
    QVERIFY(playlist);
    QVERIFY(playlist->body.find("#EXT-X-KEY:METHOD=AES-128,URI=\"aes.key\"") != std::string::npos);

    const auto key = client_->Get(base + "aes.key");
    QVERIFY(key);
    QCOMPARE(key->status, 200);
    QCOMPARE(key->body.size(), std::size_t{16});

    const auto at = playlist->body.find("#EXT-X-MEDIA-SEQUENCE:");
    // The tag numbers the first segment listed, and decrypt() needs that same number for its IV.
    const std::int64_t sequence = std::stoll(playlist->body.substr(at + 22));
    const auto segment = client_->Get(base + "seg-" + std::to_string(sequence) + ".ts");
    QVERIFY(segment);
    QCOMPARE(segment->status, 200);
    // A segment sent in the clear would start with the sync byte. Decrypted with the served key it
    // must do so again.
    QVERIFY(segment->body[0] != '\x47');
    const std::string plain = decrypt(segment->body, key->body, sequence);
    QVERIFY(!plain.empty());
    QCOMPARE(plain[0], '\x47');

    const CatalogueStation *clear = firstOfKind(StreamKind::Hls);
    // A station without encryption must not offer a key.
    QCOMPARE(client_->Get("/hls/" + clear->id + "/aes.key")->status, 404);
}

void TestStandin::faultDelaysTheHead() {
    // Its own server: a delay this long ends only when the server stops.
    StandinServer server;
    server.start();
    (void)server.injectFault(
        {{"kind", "delay"}, {"path", "/api/v1/catalog/*"}, {"ms", 600'000}, {"times", 1}});
    // 0 means no answer yet and -1 that the request failed; otherwise it is the HTTP status.
    std::atomic<int> delayedStatus{0};
    std::thread delayed([&] {
        httplib::Client client("127.0.0.1", server.port());
        const auto result = client.Get("/api/v1/catalog/disabled");
        delayedStatus = result ? result->status : -1;
    });
    httplib::Client client("127.0.0.1", server.port());
    // The rule is used up once the delayed request has met it.
    QTRY_VERIFY_WITH_TIMEOUT(server.faults()["faults"].empty(), 10000);
    const auto other = client.Get("/api/v1/stations/" + server.catalogue().stations().at(0).id);
    QVERIFY(other);
    QCOMPARE(other->status, 200);
    // Still 0, which shows that the first request really is waiting.
    QCOMPARE(delayedStatus.load(), 0);
    // Must come before join(): the thread is waiting for an answer that the rule holds back for
    // ten minutes. Stopping cuts the delay short, and the held request gets a 503.
    server.stop();
    delayed.join();
    QCOMPARE(delayedStatus.load(), 503);
}

void TestStandin::faultAnswersStatusForAGivenNumberOfRequests() {
    // With "times" at 2 the loop uses the rule up, and the request after it must be answered
    // normally.
    addFault({{"kind", "status"}, {"path", "/api/v1/stations"}, {"status", 503}, {"times", 2}});
    for (int i = 0; i < 2; ++i) {
        const Json error = getJson("/api/v1/stations", 503);
        QCOMPARE(error["error"]["code"].get<std::string>(), std::string("injected"));
        QVERIFY(error["error"]["message"].is_string());
    }
    (void)getJson("/api/v1/stations");

    // Gives its own message and code, in place of the "injected" code seen above, and applies to
    // one method.
    addFault({{"kind", "status"},
              {"path", "/api/v1/stations/batch"},
              {"method", "POST"},
              {"status", 404},
              {"message", "No batch here"},
              {"code", "not_found"}});
    const auto batch = client_->Post("/api/v1/stations/batch", "{\"ids\":[]}", "application/json");
    QCOMPARE(batch->status, 404);
    QCOMPARE(Json::parse(batch->body)["error"]["message"].get<std::string>(),
             std::string("No batch here"));
}

void TestStandin::faultStallsMidBody() {
    addFault({{"kind", "stall"}, {"path", "/api/v1/stations"}, {"afterBytes", 100}, {"ms", 3000}});
    httplib::Client client("127.0.0.1", server_->port());
    // Shorter than the stall. The shared client waits 10 s and would sit it out.
    client.set_read_timeout(std::chrono::seconds(1));
    std::string body;
    const auto result = client.Get("/api/v1/stations", [&](const char *data, std::size_t size) {
        body.append(data, size);
        return true;
    });
    // The client's read timeout (1 s) ended it inside the stall (3 s).
    QVERIFY(!result);
    QCOMPARE(result.error(), httplib::Error::Read);
    // The bytes sent before the stall still reach the receiver, and there must be exactly
    // `afterBytes` of them.
    QCOMPARE(body.size(), std::size_t{100});
}

void TestStandin::faultDropsTheConnectionAfterBytes() {
    const CatalogueStation *station = firstOfKind(StreamKind::Mp3);
    addFault({{"kind", "drop"}, {"path", "/streams/*"}, {"afterBytes", 5000}});
    // Asks for 1 MiB, far more than the rule lets through, so it is the server that ends the read
    // and not the client.
    const StreamRead stream = readStream("/streams/" + station->id + ".mp3", {}, 1 << 20);
    QCOMPARE(stream.status, 200);
    QCOMPARE(stream.body.size(), std::size_t{5000});

    addFault({{"kind", "drop"}, {"path", "/api/v1/stations"}, {"afterBytes", 10}});
    std::string body;
    const auto result = client_->Get("/api/v1/stations", [&](const char *data, std::size_t size) {
        body.append(data, size);
        return true;
    });
    // Unlike an endless stream, this answer has an expected end, so being cut off after ten bytes
    // makes the request fail.
    QVERIFY(!result);
    QCOMPARE(body.size(), std::size_t{10});
}

void TestStandin::malformedFaultIsRefused() {
    // In turn: an unknown kind, a delay without its length, an unknown station, and text that is
    // not JSON.
    for (const std::string body :
         {"{\"kind\":\"explode\",\"path\":\"/x\"}", "{\"kind\":\"delay\",\"path\":\"/x\"}",
          "{\"kind\":\"disable\",\"station\":\"nope\"}", "not json"}) {
        const auto result = client_->Post("/_faults", body, "application/json");
        QVERIFY(result);
        QCOMPARE(result->status, 400);
        QVERIFY(Json::parse(result->body)["error"]["message"].is_string());
    }
    // A catch-all pattern leaves the fault administration reachable.
    addFault({{"kind", "status"}, {"path", "*"}, {"status", 500}});
    // "*" would match this route too. If the rule applied here, the rules could no longer be
    // listed or removed over HTTP.
    const auto listed = client_->Get("/_faults");
    QCOMPARE(listed->status, 200);
    // Just the one rule, so none of the refused ones was stored.
    QCOMPARE(Json::parse(listed->body)["faults"].size(), std::size_t{1});
}

void TestStandin::programPrintsItsAddress() {
    QProcess program;
    // Needs QUILLON_BINARY_DIR in the environment. Port 0 lets the system pick a free one, which
    // the test then learns from the printed line.
    program.start(qEnvironmentVariable("QUILLON_BINARY_DIR") +
                      QStringLiteral("/bin/quillon-standin"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                   MediaLibrary::defaultDataDir()});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 60000);
    const QString line = QString::fromUtf8(program.readLine()).trimmed();
    // Anchored at both ends, so the line must have exactly this form for others to read the port
    // from it.
    const QRegularExpression pattern(QStringLiteral(R"(^listening on http://127\.0\.0\.1:(\d+)$)"));
    const auto match = pattern.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));

    httplib::Client client("127.0.0.1", match.captured(1).toInt());
    const auto result = client.Get("/api/v1/catalog/disabled");
    QVERIFY(result);
    QCOMPARE(result->status, 200);

    // On Unix this sends SIGTERM. A normal exit with code 0 shows that the program handles the
    // signal and shuts down, as dying from it would count as a crash.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// A second stand-in used to bind the same port and share its requests.
void TestStandin::busyPortIsRefused() {
    StandinServer second({server_->port(), {}});
    // The port belongs to the shared server, which is still running, so start() has to throw.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, second.start());

    QProcess program;
    program.start(qEnvironmentVariable("QUILLON_BINARY_DIR") +
                      QStringLiteral("/bin/quillon-standin"),
                  {QStringLiteral("--port"), QString::number(server_->port()),
                   QStringLiteral("--data-dir"), MediaLibrary::defaultDataDir()});
    // Nobody terminates the program here: it must give up by itself, with code 1 and a message
    // that names the port.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("port %1 on 127.0.0.1 is in use").arg(server_->port())),
             qPrintable(errors));
}

void TestStandin::stopEndsOpenStreams() {
    StandinServer server;
    server.start();
    // The id comes from the shared server's catalogue but is used on the new server, so both must
    // offer the same stations.
    const CatalogueStation *station = firstOfKind(StreamKind::Aac);
    // Atomic because the listener thread adds to it while the test polls it.
    std::atomic<std::size_t> received{0};
    std::thread listener([&] {
        httplib::Client client("127.0.0.1", server.port());
        client.Get("/streams/" + station->id + ".aac", [&](const char *, std::size_t size) {
            received += size;
            // Never hangs up, so only the server can end this stream.
            return true;
        });
    });
    // Waits for audio to arrive, so that stop() meets a stream that is really open.
    QTRY_VERIFY_WITH_TIMEOUT(received > 0, 10000);
    // Returns only once every stream has ended: an open one would hang the test.
    server.stop();
    listener.join();
}

// Runs without a GUI application, so no display is needed; QImage can decode without one.
QTEST_GUILESS_MAIN(TestStandin)
#include "tst_standin.moc"
