#pragma once

#include <QString>

/// The app's standard folders. Tests pass temporary folders; the program uses system().
struct AppDirectories {
    QString applicationSupport;
    QString documents;

    /// The platform's application-support and documents folders, created when missing.
    [[nodiscard]] static AppDirectories system();
};
