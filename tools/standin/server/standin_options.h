#pragma once

#include <QString>

/// How a StandinServer starts.
struct StandinOptions {
    /// Port on 127.0.0.1; 0 lets the system pick one.
    int port = 0;
    /// Folder of the generated media; empty for the shared default (MediaLibrary::defaultDataDir).
    QString dataDir;
};
