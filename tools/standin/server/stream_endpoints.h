#pragma once

#include "tools/standin/server/catalogue.h"
#include "tools/standin/server/media_library.h"
#include "tools/standin/server/router.h"

#include <chrono>

/// Endless MP3 and AAC streams under "/streams/<id>.mp3" and "/streams/<id>.aac": a generated
/// clip repeated at about real time, with ICY metadata every kMetaInt bytes when the client asks
/// for it, or every N bytes with "?metaint=N" whatever the client asks. The titles follow
/// TitleScript ("?titleEvery=MS", "?titles=KIND").
class StreamEndpoints {
public:
    static constexpr std::size_t kMetaInt = 8192;
    static constexpr std::size_t kMaxMetaInt = 16'777'216;

    /// `epoch` is the server's start; song titles change on that clock.
    StreamEndpoints(const Catalogue &catalogue, const MediaLibrary &media, const Router &router,
                    const std::chrono::steady_clock::time_point &epoch);

    void install(Router &router);

    /// The song title a station announces at `now`.
    [[nodiscard]] std::string titleAt(const CatalogueStation &station,
                                      std::chrono::steady_clock::time_point now) const;

private:
    void stream(const httplib::Request &req, httplib::Response &res) const;

    const Catalogue &catalogue_;
    const MediaLibrary &media_;
    const Router &router_;
    const std::chrono::steady_clock::time_point &epoch_;
};
