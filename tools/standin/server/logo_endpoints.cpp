/*
 * Checks the requested path against a strict pattern, looks it up in the media library and sends
 * the bytes with a type taken from the extension. A path that fails either step gets the same 404.
 */
#include "tools/standin/server/logo_endpoints.h"

#include <regex>

namespace {

// The logo paths the app accepts; anything else (".." included) is refused before lookup.
const std::regex &logoPathPattern() {
    // Static, so the expression is compiled once, on first use.
    static const std::regex pattern(
        R"(^(?:[a-f0-9]{2}/[a-f0-9]{64}|[0-9]{2}/[A-Za-z0-9_-]{1,128})\.(?:png|jpg|webp|gif)$)");
    return pattern;
}

std::string contentType(const std::string &path) {
    if (path.ends_with(".png")) {
        return "image/png";
    }
    if (path.ends_with(".jpg")) {
        return "image/jpeg";
    }
    if (path.ends_with(".webp")) {
        return "image/webp";
    }
    // No test is needed for the last case: the pattern lets through just four extensions, so an
    // extension added there needs a branch here.
    return "image/gif";
}

} // namespace

LogoEndpoints::LogoEndpoints(const MediaLibrary &media) : media_(media) {
}

void LogoEndpoints::install(Router &router) {
    router.get(R"(/station-logos/(.+))",
               [this](const httplib::Request &req, httplib::Response &res) { logo(req, res); });
}

void LogoEndpoints::logo(const httplib::Request &req, httplib::Response &res) const {
    const std::string path = req.matches[1];
    const std::string *bytes =
        std::regex_match(path, logoPathPattern()) ? media_.logo(path) : nullptr;
    if (!bytes) {
        res.status = 404;
        res.set_content("Not found\n", "text/plain; charset=utf-8");
        return;
    }
    res.set_header("Cache-Control", "public, max-age=86400");
    res.set_content(*bytes, contentType(path));
}
