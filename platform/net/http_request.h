#pragma once

#include "platform/net/http_headers.h"

#include <QByteArray>
#include <QUrl>

/// One HTTP request for HttpClient::send.
struct HttpRequest {
    /// Any token: "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", ...
    QByteArray method = "GET";
    /// http or https only.
    QUrl url;
    /// Sent as given; a field named like one the client adds itself ("User-Agent", "Accept",
    /// "Host") replaces it, and a field with an empty value removes it.
    HttpHeaders headers;
    /// Sent with a Content-Length when non-empty, and always for POST, PUT and PATCH.
    QByteArray body;
    /// Off: a 3xx answer is the response. On: followed up to `maxRedirects`, then the transfer
    /// fails with HttpProtocolError.
    bool followRedirects = false;
    int maxRedirects = 5;
    /// Body bytes held for the reader before the transfer pauses until it catches up.
    qsizetype bufferLimit = qsizetype{1024} * 1024;
};
