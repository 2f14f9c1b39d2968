/*
 * Finds the device's location, first through the platform's location steps and then through an IP
 * lookup. resolve hands copies of its settings to resolveWith, which tries fromDevice and turns to
 * fromIp when that gives nothing or throws. The device steps draw on one shared time budget, while
 * the IP lookup has a limit for the whole and for each phase. When both ways fail, the caller gets
 * a location marked "unavailable" instead of an exception.
 */
#include "core/location/local_location_service.h"

#include "platform/json/bounded_json.h"
#include "platform/net/http_client.h"
#include "platform/net/network_error.h"
#include "platform/with_time_limit.h"

#include "build_settings.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// 64 * 1024 = 65536 bytes, applied both when the body is read and when it is parsed.
constexpr qint64 kMaxIpAnswerBytes = qint64{64} * 1024;

/// A device or IP answer that cannot be used. Never shown: it only moves the lookup on.
class LocationFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Runs device steps against one shared budget.
class NativeBudget {
public:
    // The clock starts with construction, so time spent between steps counts against the budget
    // too.
    explicit NativeBudget(std::chrono::milliseconds total) : total_(total) { clock_.start(); }

    // With a total of 10 s and 7 s elapsed, 3 s remain; the result turns negative once the total
    // is exceeded.
    [[nodiscard]] std::chrono::milliseconds remaining() const {
        return total_ - std::chrono::milliseconds(clock_.elapsed());
    }

    // A step is started only while time is left, and it may use all of the rest. The step is taken
    // by value, so the coroutine's frame keeps it alive while it runs.
    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> step) const {
        const auto left = remaining();
        if (left <= 0ms) {
            throw TimeoutError(std::string("Native location deadline reached"));
        }
        co_return co_await withTimeLimit(step(), left);
    }

private:
    std::chrono::milliseconds total_;
    QElapsedTimer clock_;
};

bool isGranted(LocationPermission permission) {
    return permission == LocationPermission::WhileInUse || permission == LocationPermission::Always;
}

// The bound itself is valid: a latitude of 90 passes, 90.1 does not. NaN and infinities are
// refused.
bool validCoordinate(double value, double bound) {
    return std::isfinite(value) && std::fabs(value) <= bound;
}

LocalLocation unavailable() {
    return LocalLocation{std::nullopt, std::nullopt, QString(), QString(),
                         QStringLiteral("unavailable")};
}

// A value that is not text gives its JSON form, so the number 12 becomes "12" and null becomes
// "null".
QString textOf(const nlohmann::ordered_json &value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

// A missing, null or out-of-range number only leaves the coordinate unknown, whereas a value of
// another type rejects the whole answer.
std::optional<double> coordinate(const nlohmann::ordered_json &answer, const char *key,
                                 double bound) {
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_number()) {
        throw LocationFormatError("IP lookup failed");
    }
    const double value = it->get<double>();
    return validCoordinate(value, bound) ? std::optional(value) : std::nullopt;
}

} // namespace

LocalLocation LocalLocationService::fromIpAnswer(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    (void)utf8.decode(bytes);
    nlohmann::ordered_json answer;
    try {
        answer = parseJson(bytes, kMaxIpAnswerBytes);
    } catch (const nlohmann::json::parse_error &) {
        throw LocationFormatError("IP lookup failed");
    }
    const auto success = answer.is_object() ? answer.find("success") : answer.end();
    if (utf8.hasError() || !answer.is_object() || success == answer.end() ||
        *success != nlohmann::ordered_json(true)) {
        throw LocationFormatError("IP lookup failed");
    }
    LocalLocation location;
    location.source = QStringLiteral("ip");
    if (const auto country = answer.find("country_code"); country != answer.end()) {
        // \A…\z: "$" would also match before a final line break.
        static const QRegularExpression twoLetters(QStringLiteral(R"(\A[A-Z]{2}\z)"));
        // Upper-casing comes first, so "de" is accepted as "DE". A JSON null turns into "NULL",
        // fails the two-letter test and leaves the code empty.
        const QString code = textOf(*country).toUpper();
        location.countryCode = twoLetters.match(code).hasMatch() ? code : QString();
    }
    // Each coordinate is judged on its own, so a latitude of 95 is left out while a valid
    // longitude is kept.
    location.latitude = coordinate(answer, "latitude", 90);
    location.longitude = coordinate(answer, "longitude", 180);
    // Null is tested here because textOf would turn it into a city called "null".
    if (const auto city = answer.find("city"); city != answer.end() && !city->is_null()) {
        location.city = textOf(*city);
    }
    return location;
}

namespace {

QCoro::Task<LocalLocation> fromIp(std::shared_ptr<HttpClient> client, QUrl url,
                                  std::chrono::milliseconds limit) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fields"),
                       QStringLiteral("success,country_code,city,latitude,longitude"));
    // This replaces any query the configured URL already carries.
    url.setQuery(query);
    HttpRequest request;
    request.url = url;
    const auto response = client->send(request);
    // Each phase gets the full limit anew. With 6 s each, the three phases could take 18 s, so
    // resolveWith puts the same limit around the whole lookup.
    co_await withTimeLimit(response->connected(), limit);
    const auto head = co_await withTimeLimit(response->head(), limit);
    const QByteArray body = co_await withTimeLimit(response->readAll(kMaxIpAnswerBytes), limit);
    if (head.status != 200) {
        throw LocationFormatError("IP lookup failed");
    }
    co_return LocalLocationService::fromIpAnswer(body);
}

// Only steps' copies are used, so the service may go away while a lookup runs.
QCoro::Task<std::optional<LocalLocation>> fromDevice(LocationSteps steps,
                                                     LocalLocationBudgets budgets) {
    const NativeBudget native(budgets.native);
    if (!co_await native.run<bool>(steps.serviceEnabled)) {
        co_return std::nullopt;
    }
    LocationPermission permission = co_await native.run<LocationPermission>(steps.checkPermission);
    // The prompt is shown only for Denied; any other state that grants nothing goes on to the IP
    // lookup without asking.
    if (permission == LocationPermission::Denied) {
        permission = co_await native.run<LocationPermission>(steps.requestPermission);
    }
    if (!isGranted(permission)) {
        co_return std::nullopt;
    }
    // The platform gets its own limit for the fix, but the shared budget still applies: if the
    // earlier steps took 8 s of 10, the fix has 2 s left.
    const GeoPosition position = co_await native.run<GeoPosition>(
        [&] { return steps.currentPosition(budgets.positionFix); });
    // Throwing here makes resolveWith try the IP lookup, just as for a failed step.
    if (!validCoordinate(position.latitude, 90) || !validCoordinate(position.longitude, 180)) {
        throw LocationFormatError("Invalid device coordinates");
    }
    LocalLocation location{position.latitude, position.longitude, QString(), QString(),
                           QStringLiteral("gps")};
    try {
        // Two limits are nested, so the shorter of the geocoding limit and the remaining budget
        // decides.
        const QList<Placemark> placemarks = co_await native.run<QList<Placemark>>(
            [&] { return withTimeLimit(steps.reverseGeocode(position), budgets.reverseGeocode); });
        if (!placemarks.isEmpty()) {
            const Placemark &first = placemarks.first();
            location.countryCode = first.isoCountryCode.toUpper();
            // An absent locality falls back to the wider area and then to empty text; a locality
            // that is present but empty is kept.
            location.city =
                first.locality.value_or(first.subAdministrativeArea.value_or(QString()));
        }
    } catch (...) {
        // Without a place name the position is still worth more than a guess from the address.
    }
    co_return location;
}

QCoro::Task<LocalLocation> resolveWith(LocationSteps steps, QUrl ipLookupUrl,
                                       LocalLocationBudgets budgets) {
    try {
        if (auto device = co_await fromDevice(steps, budgets)) {
            co_return *device;
        }
    } catch (...) {
        // Any device failure, time-outs included, moves on to the IP lookup.
    }
    // A fresh client per lookup, never the user's stream proxy; closed when the lookup ends so
    // an abandoned transfer cannot linger.
    auto client = std::make_shared<HttpClient>(HttpClientOptions{budgets.ipConnect, QString()});
    std::optional<LocalLocation> found;
    try {
        found = co_await withTimeLimit(fromIp(client, ipLookupUrl, budgets.ip), budgets.ip);
    } catch (...) {
    }
    // Reached after success and failure alike, because the handler above swallows every exception.
    client->close();
    co_return found.value_or(unavailable());
}

} // namespace

LocalLocationService::LocalLocationService(LocationSteps steps, const QUrl &ipLookupUrl,
                                           LocalLocationBudgets budgets)
    : steps_(std::move(steps)),
      ipLookupUrl_(ipLookupUrl.isEmpty() ? QUrl(QString::fromUtf8(kIpLookupUrl)) : ipLookupUrl),
      budgets_(budgets) {
}

QCoro::Task<LocalLocation> LocalLocationService::resolve() const {
    // This is a plain call, not a coroutine: the members are copied into the arguments right here,
    // so the returned task does not need the service afterwards.
    return resolveWith(steps_, ipLookupUrl_, budgets_);
}
