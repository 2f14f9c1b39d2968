/*
 * Answers update checks by comparing the client's build with a made-up release derived from the
 * build settings. The route handler checks the query, then answer() asks latestRelease() for the
 * offer and decides whether the client is behind it. Nothing is stored between requests.
 */
#include "tools/standin/server/release_endpoints.h"

#include "build_settings.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <charconv>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxBuildDigits = 9;

// "<version>+<build>" of the app built alongside.
std::pair<QStringList, long long> thisBuild() {
    // "1.4.2+57" gives {1, 4, 2} and 57. Missing version parts become "0", so that at(1) is valid
    // later, and without a "+" the build is 0.
    const QString client = QString::fromLatin1(kClientVersion);
    QStringList version = client.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
    while (version.size() < 3) {
        version.append(QStringLiteral("0"));
    }
    return {version, client.section(QLatin1Char('+'), 1).toLongLong()};
}

} // namespace

void ReleaseEndpoints::install(Router &router) {
    router.get("/api/v1/releases/latest", [](const httplib::Request &req, httplib::Response &res) {
        const std::string platform = req.get_param_value("platform");
        const auto build = parseBuild(req.get_param_value("build"));
        const std::string channel =
            req.has_param("channel") ? req.get_param_value("channel") : std::string("stable");
        if (platform.empty()) {
            Router::replyError(res, 400, "Invalid platform", "invalid_request");
        } else if (!build) {
            Router::replyError(res, 400, "Invalid build", "invalid_request");
        } else {
            Router::replyJson(res, answer(*build, channel));
        }
    });
}

Json ReleaseEndpoints::latestRelease() {
    const auto [version, build] = thisBuild();
    // With "1.4.2+57" the offer is version 1.5.0, build 58; the patch number is reset.
    const QString next =
        QStringLiteral("%1.%2.0").arg(version.at(0)).arg(version.at(1).toInt() + 1);
    return {
        {"version", next.toStdString()},
        {"build", build + 1},
        {"notes", "Faster station search.\nRecordings keep their station's logo."},
        {"url", "https://quillon.app/download/Quillon-" + next.toStdString() + ".dmg"},
    };
}

Json ReleaseEndpoints::answer(long long build, const std::string &channel) {
    Json release = latestRelease();
    // If 58 is on offer, a client at 57 is told of it and one at 58 is not.
    if (channel != "stable" || build >= release["build"].get<long long>()) {
        return {{"available", false}};
    }
    return {{"available", true}, {"release", std::move(release)}};
}

std::optional<long long> ReleaseEndpoints::parseBuild(const std::string &text) {
    // Nine digits fit easily in a long long. Checking the characters first also rules out a minus
    // sign, which from_chars would accept.
    if (text.empty() || text.size() > kMaxBuildDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    long long build = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), build);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return build;
}
