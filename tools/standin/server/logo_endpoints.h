/*
 * Declares the handler that answers logo requests from a media library, which it borrows and which
 * must outlive it.
 */
#pragma once

#include "tools/standin/server/media_library.h"
#include "tools/standin/server/router.h"

/// Station logos under "/station-logos/<logo path>".
class LogoEndpoints {
public:
    explicit LogoEndpoints(const MediaLibrary &media);

    void install(Router &router);

private:
    void logo(const httplib::Request &req, httplib::Response &res) const;

    const MediaLibrary &media_;
};
