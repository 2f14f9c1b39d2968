#pragma once

#include "tests/support/proxy_fixture.h"

#include <QString>

/// Both real proxies a test plays through: tinyproxy for "http", dante for "socks4" and
/// "socks5". Both are up once the constructor returns; it throws std::runtime_error otherwise.
class ProxyPair {
public:
    ProxyPair();

    [[nodiscard]] ProxyFixture &http() { return http_; }
    [[nodiscard]] ProxyFixture &socks() { return socks_; }
    /// The proxy that speaks `scheme`.
    [[nodiscard]] ProxyFixture &forScheme(const QString &scheme);

    /// A "scheme" column with one row for each scheme, for a test's _data() function.
    static void addSchemeRows();

private:
    ProxyFixture http_;
    ProxyFixture socks_;
};
