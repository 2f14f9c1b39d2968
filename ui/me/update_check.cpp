/*
 * Asks the release service for a newer build, offers it in a dialog and opens its download address
 * in the browser on acceptance. run() holds the two waits and leaves the steps between them to
 * small helpers. With no update available it shows a snack bar and ends. A missing release object,
 * an unusable address or a browser that does not open is thrown to the caller of run(). The home
 * screen may go away during either wait, so the guard is checked after each.
 */
#include "ui/me/update_check.h"

#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "build_settings.h"
#include "core/radio_controller.h"
#include "platform/json/json_text.h"
#include "ui/me/update_dialog.h"
#include "ui/shell/home_context.h"
#include "ui/widgets/dialog_outcome.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

// section() from field 1 returns everything after the first plus sign: "1.4.0+52" gives "52", and
// a version without a plus sign gives an empty string.
QString UpdateCheck::buildNumber() {
    // The client version is "<version>+<build>".
    return QString::fromLatin1(kClientVersion).section(QLatin1Char('+'), 1);
}

// Notes made only of whitespace count as missing and get the general sentence.
QString UpdateCheck::notesText(const nlohmann::ordered_json &release, const QObject *context) {
    QString trimmed = jsonText(release, "notes", QString()).trimmed();
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    return l10n::tr(context, QStringLiteral("优化用户体验"),
                    QStringLiteral("Improved user experience."));
}

// Text comes back without its JSON quotes, other values in their JSON form, so the number 12 gives
// "12". A missing key reads the same as an explicit null.
QString UpdateCheck::versionText(const nlohmann::ordered_json &release) {
    const auto version = release.find("version");
    if (version == release.end()) {
        return QStringLiteral("null");
    }
    if (version->is_string()) {
        return QString::fromStdString(version->get<std::string>());
    }
    return QString::fromStdString(version->dump());
}

namespace {

// The steps around the waits stay out of the coroutine body, which GCC compiles less reliably.

RadioApi::Query releaseQuery() {
    return {
        {QStringLiteral("platform"), QStringLiteral("macos")},
        {QStringLiteral("build"), UpdateCheck::buildNumber()},
        {QStringLiteral("channel"), QStringLiteral("stable")},
    };
}

// Only a JSON true counts. A missing key, the number 1 or the text "true" means no update rather
// than an error.
bool releaseAvailable(const nlohmann::ordered_json &answer) {
    const auto available = answer.find("available");
    return available != answer.end() && available->is_boolean() && available->get<bool>();
}

void showNoUpdate(HomeContext &home) {
    home.showSnackBar(l10n::tr(&home.screen(), QStringLiteral("当前没有已发布的新版本"),
                               QStringLiteral("No published update is available")));
}

nlohmann::ordered_json releaseOf(const nlohmann::ordered_json &answer) {
    const auto release = answer.find("release");
    if (release == answer.end() || !release->is_object()) {
        throw ApiResponseFormatError("The update answer has no release");
    }
    return *release;
}

// Strict mode refuses a malformed address instead of repairing it. The scheme is tested last, so a
// well-formed "http" address gets the HTTPS message and not the format error.
QUrl downloadAddress(const nlohmann::ordered_json &release) {
    const std::optional<QString> url = jsonText(release, "url");
    if (!url) {
        throw ApiResponseFormatError("The update address is not text");
    }
    QUrl address(*url, QUrl::StrictMode);
    if (!address.isValid()) {
        throw ApiResponseFormatError("The update address is not a valid URL");
    }
    if (address.scheme().toLower() != QLatin1String("https")) {
        throw StateError(QStringLiteral("更新地址必须使用 HTTPS"),
                         QStringLiteral("The update URL must use HTTPS"));
    }
    return address;
}

void openInBrowser(const QUrl &address) {
    if (!QDesktopServices::openUrl(address)) {
        throw StateError(QStringLiteral("无法打开更新页面"),
                         QStringLiteral("Could not open the update page"));
    }
}

} // namespace

QCoro::Task<> UpdateCheck::run(HomeContext &home) {
    // `home` is a reference held across the waits; the pointer turns null if the object is
    // destroyed meanwhile.
    QPointer<HomeContext> guard(&home);
    const nlohmann::ordered_json answer = co_await home.c().api().call(
        QStringLiteral("GET"), QStringLiteral("releases/latest"), std::nullopt, releaseQuery());
    if (!guard) {
        co_return;
    }
    if (!releaseAvailable(answer)) {
        showNoUpdate(*guard);
        co_return;
    }
    const nlohmann::ordered_json release = releaseOf(answer);
    // The screen is passed as parent and could take the dialog with it during the wait, so the
    // dialog too is held by a QPointer.
    QPointer<UpdateDialog> dialog = new UpdateDialog(
        versionText(release), notesText(release, &guard->screen()), &guard->screen());
    const int result = co_await DialogOutcome::show(dialog);
    // Released before the result is looked at, so a cancelled dialog is deleted as well.
    if (dialog) {
        dialog->deleteLater();
    }
    if (!guard || result != QDialog::Accepted) {
        co_return;
    }
    // The address is checked only now, so a bad one does not keep the version and notes from being
    // shown.
    openInBrowser(downloadAddress(release));
}
