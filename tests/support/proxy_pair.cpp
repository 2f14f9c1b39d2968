/*
 * Starts the HTTP fixture, then the SOCKS one, and routes each scheme of the data rows to the
 * fixture that serves it.
 */
#include "tests/support/proxy_pair.h"

#include <QTest>

ProxyPair::ProxyPair() : http_(ProxyFixture::Kind::Http), socks_(ProxyFixture::Kind::Socks) {
    http_.start();
    socks_.start();
}

ProxyFixture &ProxyPair::forScheme(const QString &scheme) {
    // Anything other than exactly "http" gets the SOCKS fixture, which serves both SOCKS versions.
    return scheme == QLatin1String("http") ? http_ : socks_;
}

void ProxyPair::addSchemeRows() {
    QTest::addColumn<QString>("scheme");
    QTest::newRow("http") << QStringLiteral("http");
    QTest::newRow("socks4") << QStringLiteral("socks4");
    QTest::newRow("socks5") << QStringLiteral("socks5");
}
