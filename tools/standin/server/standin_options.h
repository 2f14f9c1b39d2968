#pragma once

#include <QString>

#include <optional>

/// How a StandinServer starts.
struct StandinOptions {
    /// Port on 127.0.0.1; 0 lets the system pick one.
    int port = 0;
    /// Folder of the generated media; empty for the shared default (MediaLibrary::defaultDataDir).
    QString dataDir;
    /// PBKDF2 rounds of the password hashes; empty for the real work factor. Tests of the
    /// client lower it: they need the protocol, not the cost.
    std::optional<int> passwordHashRounds;
};
