/*
 * Tests how a LocalLocationService turns device steps or the answer of an IP service into a
 * LocalLocation, and the label made from one. Each device row prepares a FakeDevice and hands its
 * steps to the service, while a local HTTP server plays the IP service. The expected source is
 * "gps" when the device gives a usable position, "ip" when the HTTP answer has to serve, and
 * "unavailable" when both fail. The answer that the server gives is shared between the test and
 * the request handler, so both reach it under one mutex.
 */
#include "core/location/local_location_service.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/scripted_http_peer.h"

#include <QCoroTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <httplib.h>

#include <cmath>
#include <functional>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// The fake's coroutines read everything they need before their first suspension: a step that
// the lookup abandons on a time-out may resume after the test has moved on.
struct FakeDevice {
    bool enabled = true;
    LocationPermission permission = LocationPermission::WhileInUse;
    LocationPermission afterPrompt = LocationPermission::WhileInUse;
    std::chrono::milliseconds promptDelay = 0ms;
    std::optional<GeoPosition> position = GeoPosition{52.52, 13.405};
    std::chrono::milliseconds positionDelay = 0ms;
    // The two ways of having no placemark differ: an empty list is a geocoder that answers with
    // nothing, while nullopt makes the step throw. A position of nullopt throws in the same way.
    std::optional<QList<Placemark>> placemarks = QList<Placemark>{};
    std::chrono::milliseconds geocodeDelay = 0ms;
    // These counters let a test check which steps the lookup asked for, not only what it returned.
    int permissionChecks = 0;
    int prompts = 0;

    // The returned steps keep a pointer to this device, so it must stay in place for as long as
    // the lookup may call them.
    LocationSteps steps();
};

// Fake steps still waiting: a step that the lookup gave up on runs on until its delay ends, and
// each test waits for that, so none outlives the test.
int gStepsRunning = 0;

QCoro::Task<> after(std::chrono::milliseconds delay) {
    ++gStepsRunning;
    // The guard lives in the coroutine frame, so the count drops when the frame ends, whether the
    // coroutine runs to its end or is destroyed while waiting.
    const auto done = qScopeGuard([] { --gStepsRunning; });
    // With a delay of 0 ms the coroutine finishes without suspending, so such a step costs no turn
    // of the event loop.
    if (delay > 0ms) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
    }
}

// The answer is taken by value and so is copied into the coroutine frame; a step that resumes late
// reads its own copy and not the device.
QCoro::Task<LocationPermission> answerAfter(LocationPermission answer,
                                            std::chrono::milliseconds delay) {
    co_await after(delay);
    co_return answer;
}

QCoro::Task<GeoPosition> positionAfter(std::optional<GeoPosition> position,
                                       std::chrono::milliseconds delay) {
    co_await after(delay);
    // The exception is kept in the task and rethrown where the lookup awaits it, which is how a
    // row simulates a device that gets no fix.
    if (!position) {
        throw std::runtime_error("no fix");
    }
    co_return *position;
}

QCoro::Task<QList<Placemark>> placemarksAfter(std::optional<QList<Placemark>> placemarks,
                                              std::chrono::milliseconds delay) {
    co_await after(delay);
    if (!placemarks) {
        throw std::runtime_error("geocoder failed");
    }
    co_return *placemarks;
}

LocationSteps FakeDevice::steps() {
    // The steps are matched by position: service enabled, permission check, permission prompt,
    // position, geocoding. The counters go up when a step is called, before any delay, so a prompt
    // that times out still counts as one.
    return {
        [this]() -> QCoro::Task<bool> {
            const bool on = enabled;
            co_return on;
        },
        [this] {
            ++permissionChecks;
            return answerAfter(permission, 0ms);
        },
        [this] {
            ++prompts;
            return answerAfter(afterPrompt, promptDelay);
        },
        [this](std::chrono::milliseconds) { return positionAfter(position, positionDelay); },
        [this](GeoPosition) { return placemarksAfter(placemarks, geocodeDelay); },
    };
}

// The delays in the rows are chosen around these limits: 200 ms plus 150 ms overruns 300 ms, and
// 250 ms overruns 100 ms but not 300 ms. The 2 s entries leave the local HTTP server ample time to
// answer.
const LocalLocationBudgets kBudgets{300ms, 300ms, 100ms, 2s, 2s};

LocalLocation location(std::optional<double> latitude, std::optional<double> longitude,
                       const char *country, const char *city, const char *source) {
    return {latitude, longitude, QString::fromUtf8(country), QString::fromUtf8(city),
            QString::fromUtf8(source)};
}

// Must agree with the body that init() sets. The body says "de" and this says "DE", so each row
// that falls back to the IP service also checks that the country is put in upper case.
const LocalLocation kFromIp = location(48.1, 11.6, "DE", "Munich", "ip");
const LocalLocation kUnavailable = location(std::nullopt, std::nullopt, "", "", "unavailable");

// Comparing text makes a failed QCOMPARE show all five fields. A missing coordinate becomes "-",
// so it can't pass for 0. Numbers are written with six significant digits, so smaller differences
// go unnoticed.
QString describe(const LocalLocation &l) {
    auto number = [](const std::optional<double> &v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(number(l.latitude), number(l.longitude), l.countryCode, l.city, l.source);
}

using Setup = std::function<void(FakeDevice &)>;

} // namespace

// QTest columns need their types registered as metatypes, and the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(LocalLocation)
Q_DECLARE_METATYPE(Setup)

class TestLocalLocationService : public QObject {
    Q_OBJECT

private:
    LocalHttpServer server_;
    // Guards the three fields below: httplib runs the request handler on a thread of its own,
    // while the tests write the answer and read the query on the main thread.
    std::mutex mutex_;
    int ipStatus_ = 200;
    std::string ipBody_;
    std::string fieldsAsked_;

    void ipAnswers(int status, const std::string &body) {
        std::lock_guard lock(mutex_);
        ipStatus_ = status;
        ipBody_ = body;
    }

    LocalLocation resolve(LocationSteps steps, const QUrl &ipUrl) {
        const LocalLocationService service(std::move(steps), ipUrl, kBudgets);
        LocalLocation result;
        // The lambda is a temporary that lives until the end of this statement, so the references
        // it captures hold while runCoroutine drives the lookup. The 10 s limit lies well above
        // the budgets and only matters if the lookup hangs.
        runCoroutine([&]() -> QCoro::Task<> { result = co_await service.resolve(); }(), 10s);
        return result;
    }

private slots:
    void initTestCase() {
        server_.server().Get("/ip",
                             [this](const httplib::Request &request, httplib::Response &response) {
                                 std::lock_guard lock(mutex_);
                                 // Kept so that ipAnswers() can check which fields the lookup
                                 // requests.
                                 fieldsAsked_ = request.get_param_value("fields");
                                 response.status = ipStatus_;
                                 response.set_content(ipBody_, "application/json");
                             });
        server_.start();
    }

    void init() {
        // Runs before every data row, so an answer set by one row doesn't leak into the next.
        ipAnswers(200, R"({"success":true,"country_code":"de","city":"Munich","latitude":48.1,)"
                       R"("longitude":11.6})");
    }

    // Waiting here runs the event loop, which lets the timers of abandoned steps fire. After
    // "prompt outlasts the budget", for example, the 1 s prompt is still pending when the 300 ms
    // limit has ended the lookup.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(gStepsRunning, 0, 10000); }

    void cleanupTestCase() { server_.stop(); }

    void deviceSteps_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<LocalLocation>("expected");
        QTest::addColumn<int>("prompts");
        // The fields are the country, the locality and the sub-administrative area, in that order.
        const Placemark berlin{QStringLiteral("de"), QStringLiteral("Berlin"), std::nullopt};
        const auto gps = [](const char *country, const char *city) {
            return location(52.52, 13.405, country, city, "gps");
        };
        QTest::newRow("service off")
            << Setup([](FakeDevice &d) { d.enabled = false; }) << kFromIp << 0;
        QTest::newRow("granted") << Setup([berlin](FakeDevice &d) { d.placemarks = {{berlin}}; })
                                 << gps("DE", "Berlin") << 0;
        QTest::newRow("granted always")
            << Setup([](FakeDevice &d) { d.permission = LocationPermission::Always; })
            << gps("", "") << 0;
        // Only Denied leads to a prompt. The rows for DeniedForever and UnableToDetermine expect
        // none and go straight to the IP service.
        QTest::newRow("denied, then granted") << Setup([berlin](FakeDevice &d) {
            d.permission = LocationPermission::Denied;
            d.placemarks = {{berlin}};
        }) << gps("DE", "Berlin") << 1;
        QTest::newRow("denied, prompt refused") << Setup([](FakeDevice &d) {
            d.permission = LocationPermission::Denied;
            d.afterPrompt = LocationPermission::Denied;
        }) << kFromIp << 1;
        QTest::newRow("denied forever")
            << Setup([](FakeDevice &d) { d.permission = LocationPermission::DeniedForever; })
            << kFromIp << 0;
        QTest::newRow("undeterminable")
            << Setup([](FakeDevice &d) { d.permission = LocationPermission::UnableToDetermine; })
            << kFromIp << 0;
        // The prompt's time is taken from the position request.
        QTest::newRow("slow prompt leaves too little") << Setup([](FakeDevice &d) {
            d.permission = LocationPermission::Denied;
            // Each delay would fit into 300 ms alone; together they take 350 ms, so the position
            // comes too late.
            d.promptDelay = 200ms;
            d.positionDelay = 150ms;
        }) << kFromIp << 1;
        QTest::newRow("prompt outlasts the budget") << Setup([](FakeDevice &d) {
            d.permission = LocationPermission::Denied;
            d.promptDelay = 1s;
        }) << kFromIp << 1;
        QTest::newRow("no fix") << Setup([](FakeDevice &d) { d.position.reset(); }) << kFromIp << 0;
        QTest::newRow("latitude 91") << Setup([](FakeDevice &d) {
            d.position = {{91, 10}};
        }) << kFromIp << 0;
        QTest::newRow("longitude -180.5") << Setup([](FakeDevice &d) {
            d.position = {{10, -180.5}};
        }) << kFromIp << 0;
        // Comparisons such as NaN < -90 and NaN > 90 are both false, so a range check that only
        // looks for values outside the bounds would let this one through.
        QTest::newRow("latitude not a number") << Setup([](FakeDevice &d) {
            d.position = {{std::nan(""), 10}};
        }) << kFromIp << 0;
        QTest::newRow("longitude infinite") << Setup([](FakeDevice &d) {
            d.position = {{10, INFINITY}};
        }) << kFromIp << 0;
        // Both bounds belong to the valid range, so exactly -90 and 180 are kept.
        QTest::newRow("coordinates on the bounds") << Setup([](FakeDevice &d) {
            d.position = {{-90, 180}};
        }) << location(-90, 180, "", "", "gps") << 0;
        // A late or failed geocoder costs only the names: the coordinates stay and the source is
        // still "gps".
        QTest::newRow("geocoding too slow") << Setup([berlin](FakeDevice &d) {
            d.placemarks = {{berlin}};
            d.geocodeDelay = 250ms;
        }) << gps("", "") << 0;
        QTest::newRow("geocoding fails")
            << Setup([](FakeDevice &d) { d.placemarks.reset(); }) << gps("", "") << 0;
        QTest::newRow("no placemark") << Setup([](FakeDevice &) {}) << gps("", "") << 0;
        // The sub-administrative area steps in only when the locality is missing. An empty
        // locality, as in the next row, counts as present and is kept.
        QTest::newRow("sub-administrative area as city") << Setup([](FakeDevice &d) {
            d.placemarks = {{{QStringLiteral("fr"), std::nullopt, QStringLiteral("Gironde")}}};
        }) << gps("FR", "Gironde") << 0;
        QTest::newRow("empty locality stays empty") << Setup([](FakeDevice &d) {
            d.placemarks = {{{QStringLiteral("fr"), QString(), QStringLiteral("Gironde")}}};
        }) << gps("FR", "") << 0;
        // The names aren't merged across placemarks: the first has no country, and the "de" of the
        // second isn't borrowed.
        QTest::newRow("first placemark wins") << Setup([berlin](FakeDevice &d) {
            d.placemarks = {{{QString(), QStringLiteral("Nowhere"), std::nullopt}, berlin}};
        }) << gps("", "Nowhere") << 0;
    }

    void deviceSteps() {
        QFETCH(Setup, setup);
        QFETCH(LocalLocation, expected);
        QFETCH(int, prompts);
        FakeDevice device;
        setup(device);
        const LocalLocation result = resolve(device.steps(), server_.url(QStringLiteral("/ip")));
        QCOMPARE(describe(result), describe(expected));
        QCOMPARE(device.prompts, prompts);
        // The permission is checked once even when a prompt follows, and not at all when the
        // location service is off.
        QCOMPARE(device.permissionChecks, device.enabled ? 1 : 0);
    }

    void ipAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<LocalLocation>("expected");
        QTest::newRow("full answer") << 200
                                     << QByteArray(R"({"success":true,"country_code":"de",)"
                                                   R"("city":"Munich","latitude":48.1,)"
                                                   R"("longitude":11.6})")
                                     << kFromIp;
        QTest::newRow("success false")
            << 200 << QByteArray(R"({"success":false,"country_code":"DE"})") << kUnavailable;
        QTest::newRow("success as text")
            << 200 << QByteArray(R"({"success":"true","country_code":"DE"})") << kUnavailable;
        // The body alone would be accepted, as the row "only success" shows, so it is the status
        // that rejects it.
        QTest::newRow("status 500") << 500 << QByteArray(R"({"success":true})") << kUnavailable;
        QTest::newRow("not JSON") << 200 << QByteArray("<html></html>") << kUnavailable;
        QTest::newRow("not an object") << 200 << QByteArray("[true]") << kUnavailable;
        QTest::newRow("not UTF-8")
            << 200 << QByteArray("{\"success\":true,\"city\":\"\xff\"}") << kUnavailable;
        // A number out of range drops only that coordinate; the longitude and the names survive.
        QTest::newRow("latitude 95")
            << 200
            << QByteArray(R"({"success":true,"country_code":"US","city":"X","latitude":95,)"
                          R"("longitude":-100})")
            << location(std::nullopt, -100, "US", "X", "ip");
        QTest::newRow("three-letter country")
            << 200 << QByteArray(R"({"success":true,"country_code":"deu","city":"Bonn"})")
            << location(std::nullopt, std::nullopt, "", "Bonn", "ip");
        QTest::newRow("numeric country")
            << 200 << QByteArray(R"({"success":true,"country_code":12})")
            << location(std::nullopt, std::nullopt, "", "", "ip");
        // A coordinate of the wrong type rejects the whole answer, unlike the numeric country
        // above, which merely ends up empty.
        QTest::newRow("latitude as text")
            << 200 << QByteArray(R"({"success":true,"latitude":"48.1","longitude":11.6})")
            << kUnavailable;
        // The largest double is about 1.8e308, so 1e400 can't be held; the result is the same as
        // for a latitude out of range.
        QTest::newRow("latitude beyond a double")
            << 200
            << QByteArray(R"({"success":true,"country_code":"US","city":"X","latitude":1e400,)"
                          R"("longitude":-100})")
            << location(std::nullopt, -100, "US", "X", "ip");
        // In the raw string \n stays a JSON escape and becomes a line break only when parsed. A
        // pattern ending in $ could match just before that break and take "us" for valid.
        QTest::newRow("country with a final line break")
            << 200 << QByteArray(R"({"success":true,"country_code":"us\n","city":"Bonn"})")
            << location(std::nullopt, std::nullopt, "", "Bonn", "ip");
        QTest::newRow("nested deeper than 512")
            << 200
            << QByteArray(R"({"success":true,"city":)") + QByteArray(600, '[') +
                   QByteArray(600, ']') + "}"
            << kUnavailable;
        QTest::newRow("only success") << 200 << QByteArray(R"({"success":true})")
                                      << location(std::nullopt, std::nullopt, "", "", "ip");
        // A null counts as a missing field and not as a wrong type, so the answer is still
        // accepted.
        QTest::newRow("null city and coordinates")
            << 200 << QByteArray(R"({"success":true,"city":null,"latitude":null,"longitude":null})")
            << location(std::nullopt, std::nullopt, "", "", "ip");
    }

    void ipAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(LocalLocation, expected);
        ipAnswers(status, body.toStdString());
        FakeDevice device;
        // With the device service off, the lookup has nothing but the IP answer to go by.
        device.enabled = false;
        const LocalLocation result = resolve(device.steps(), server_.url(QStringLiteral("/ip")));
        QCOMPARE(describe(result), describe(expected));
        // The handler writes this field on its own thread, so reading it needs the lock too.
        std::lock_guard lock(mutex_);
        QCOMPARE(fieldsAsked_, std::string("success,country_code,city,latitude,longitude"));
    }

    void slowIpLookupIsUnavailable() {
        // The peer has nothing to send and holds the connection, so only a time limit can end the
        // lookup. The budgets are cut to 150 ms and 1 s to keep the test short.
        ScriptedHttpPeer peer(QByteArray(), ScriptedHttpPeer::After::Hold);
        FakeDevice device;
        device.enabled = false;
        const LocalLocationService service(device.steps(), peer.url(QStringLiteral("/ip")),
                                           LocalLocationBudgets{300ms, 300ms, 100ms, 150ms, 1s});
        LocalLocation result;
        runCoroutine([&]() -> QCoro::Task<> { result = co_await service.resolve(); }(), 5s);
        QCOMPARE(describe(result), describe(kUnavailable));
        // The lookup's client is closed when it ends.
        QTRY_VERIFY(peer.allClosed());
    }

    void everythingFailingIsUnavailable() {
        // Listening and closing again yields a port number on which nothing listens, so the
        // connection is refused at once instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl refused(QStringLiteral("http://127.0.0.1:%1/ip").arg(closed.serverPort()));
        closed.close();
        FakeDevice device;
        // Latitude 200 is out of range, so the device path fails as well and nothing is left to
        // fall back on.
        device.position = GeoPosition{200, 0};
        QCOMPARE(describe(resolve(device.steps(), refused)), describe(kUnavailable));
    }

    void label_data() {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("label");
        // The separator appears only between two names; with one of them empty, the label is the
        // other alone.
        QTest::newRow("both") << "Berlin"
                              << "DE" << QStringLiteral("Berlin \u00B7 DE");
        QTest::newRow("no city") << ""
                                 << "DE"
                                 << "DE";
        QTest::newRow("no country") << "Berlin"
                                    << ""
                                    << "Berlin";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }

    void label() {
        QFETCH(QString, city);
        QFETCH(QString, country);
        QFETCH(QString, label);
        // The country comes before the city in the struct, the reverse of the label. The extra
        // parentheses keep the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE((LocalLocation{std::nullopt, std::nullopt, country, city, "ip"}.label()), label);
    }
};

QTEST_GUILESS_MAIN(TestLocalLocationService)
#include "tst_local_location_service.moc"
