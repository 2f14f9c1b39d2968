#pragma once

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

class QObject;
class HomeContext;

/// The release check of the Me tab: asks the service for the latest release of this build,
/// offers it in a dialog, and opens its download page in the system's browser.
class UpdateCheck {
public:
    /// The whole check; run it through the home screen's act(), which shows its failures.
    /// Fails with ApiResponseFormatError for an answer of the wrong shape and with a StateError
    /// for a download address that is not https or that the browser could not open.
    [[nodiscard]] static QCoro::Task<> run(HomeContext &home);

    /// The release's notes trimmed, or the default note when they are blank or not text.
    [[nodiscard]] static QString notesText(const nlohmann::ordered_json &release,
                                           const QObject *context);
    /// The release's "version" as text; "null" when it is missing.
    [[nodiscard]] static QString versionText(const nlohmann::ordered_json &release);
    /// The build number this program reports.
    [[nodiscard]] static QString buildNumber();
};
