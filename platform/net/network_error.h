#pragma once

#include "platform/bilingual_text.h"

#include <chrono>
#include <stdexcept>
#include <string>

/// Failures of the network itself: the connection, the protocol or the clock gave out.
/// Callers that treat "offline" specially catch this base instead of parsing messages.
class NetworkError : public std::runtime_error, public BilingualText {
public:
    /// A failure with someone else's message (the HTTP library's, the system's).
    explicit NetworkError(const std::string &message) : std::runtime_error(message) {}
    /// A failure with a message of the app's own, shown in the app language.
    NetworkError(const QString &chinese, const QString &english)
        : std::runtime_error(english.toStdString()), BilingualText(chinese, english) {}
};

/// Name resolution, connection refused or reset, a proxy that would not connect.
class SocketError : public NetworkError {
public:
    using NetworkError::NetworkError;
};

/// The peer broke HTTP: a malformed head, a truncated chunked body, too many redirects.
class HttpProtocolError : public NetworkError {
public:
    using NetworkError::NetworkError;
};

/// An operation did not finish within its time limit.
class TimeoutError : public NetworkError {
public:
    explicit TimeoutError(std::chrono::milliseconds limit);
    explicit TimeoutError(const std::string &message) : NetworkError(message) {}

    [[nodiscard]] std::chrono::milliseconds limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_{0};
};
