#pragma once

#include "tools/standin/server/router.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

/// The release check under "/api/v1/releases/latest": "platform" (required), "build" (the
/// client's build number, digits, required) and "channel" ("stable" when absent). The stand-in
/// knows one release on the stable channel of every platform, newer than the build it was
/// compiled with, so the app built alongside always finds an update:
/// {"available": true, "release": {"version", "build", "notes", "url"}}; a client at that build
/// or later, or on another channel, gets {"available": false}.
class ReleaseEndpoints {
public:
    static void install(Router &router);

    /// The release offered: the next minor version after this build's, one build later.
    [[nodiscard]] static nlohmann::ordered_json latestRelease();
    /// The answer for a client of `build` on `channel`.
    [[nodiscard]] static nlohmann::ordered_json answer(long long build, const std::string &channel);
    /// `text` as a build number: 1 to 9 decimal digits.
    [[nodiscard]] static std::optional<long long> parseBuild(const std::string &text);
};
