/*
 * Holds the app language and stream proxy, and puts them into effect as well as storing them. Both
 * load() and update() set the language override and emit proxyChanged() before changed(), and both
 * get the proxy from streamProxy(). They differ on bad input: update() throws before touching a
 * member, while load() falls back to working values. The settings are stored together as one JSON
 * object.
 */
#include "core/settings/device_settings.h"

#include "base/l10n/l10n.h"
#include "core/settings/preference_keys.h"
#include "platform/json/bounded_json.h"
#include "platform/json/json_text.h"
#include "platform/preferences_store.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

// The match is exact, including case; "system" is accepted beside the supported codes.
bool isAcceptedLanguage(const QString &language) {
    return language == QLatin1String("system") || l10n::supportedLanguageCodes().contains(language);
}

std::invalid_argument unsupportedLanguage() {
    return std::invalid_argument(
        l10n::appText(QStringLiteral("不支持的语言"), QStringLiteral("Unsupported language"))
            .toStdString());
}

std::invalid_argument proxyRejected() {
    return std::invalid_argument(
        l10n::appText(QStringLiteral("代理必须是无账号密码的 HTTP、SOCKS4 或 SOCKS5 地址"),
                      QStringLiteral("The proxy must be an HTTP, SOCKS4, or SOCKS5 URL without "
                                     "credentials"))
            .toStdString());
}

// Any "@" in the authority, even with empty user information, means credentials were meant.
bool authorityHasUserInfo(const QString &text) {
    // Works on the raw text because QUrl reports the same empty user information for a bare "@" as
    // for none.
    const qsizetype start = text.indexOf(QLatin1String("://"));
    if (start < 0) {
        return false;
    }
    const QStringView rest = QStringView(text).mid(start + 3);
    qsizetype end = rest.size();
    // Cuts at the earliest delimiter, so an "@" in a path doesn't count. After the scheme,
    // "@h:80/p" is cut at index 5 to "@h:80" and counts; "h/p@q" is cut at index 1 to "h" and does
    // not.
    for (const QChar delimiter : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(delimiter);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    return rest.first(end).contains(u'@');
}

} // namespace

DeviceSettings::DeviceSettings(PreferencesStore &preferences, QObject *parent)
    : QObject(parent), preferences_(preferences) {
}

DeviceSettings::~DeviceSettings() = default;

void DeviceSettings::update(const Update &update) {
    // Missing arguments take the current values, so the checks below see the full combination
    // about to apply.
    const QString language = update.language.value_or(language_);
    const QString proxyText = update.proxy.value_or(proxyUrl_).trimmed();
    const bool useProxy = update.useProxy.value_or(proxyEnabled_);
    if (!isAcceptedLanguage(language)) {
        throw unsupportedLanguage();
    }
    // Called before any assignment because it may throw. With the proxy off the text isn't
    // checked, so an unfinished address can be kept.
    const auto proxy = streamProxy(useProxy, proxyText);

    language_ = language;
    proxyEnabled_ = useProxy;
    proxyUrl_ = proxyText;
    l10n::setLanguageOverride(language_);
    emit proxyChanged(proxy);

    nlohmann::ordered_json stored;
    stored["language"] = language_.toStdString();
    stored["proxyEnabled"] = proxyEnabled_;
    stored["proxyUrl"] = proxyUrl_.toStdString();
    if (!preferences_.setString(preferencekeys::deviceSettings(),
                                QString::fromStdString(stored.dump()))) {
        throw std::filesystem::filesystem_error(
            l10n::appText(QStringLiteral("设备设置保存失败"),
                          QStringLiteral("Failed to save device settings"))
                .toStdString(),
            std::make_error_code(std::errc::io_error));
    }
    // The host takes no language preference on the desktop, so nothing goes to the bridge.
    emit changed();
}

void DeviceSettings::load() {
    const auto text = preferences_.getString(preferencekeys::deviceSettings());
    // With no stored text, or text that isn't a JSON object, the members keep their defaults:
    // system language, proxy off, empty text.
    if (text) {
        const auto stored = parseJsonOrNull(text->toUtf8());
        if (stored.is_object()) {
            const QString code = jsonText(stored, "language", QString());
            language_ = isAcceptedLanguage(code) ? code : QStringLiteral("system");
            const auto enabled = stored.find("proxyEnabled");
            // A value that isn't a boolean counts as off; get<bool>() would throw on it, so the
            // type is tested first.
            proxyEnabled_ =
                enabled != stored.end() && enabled->is_boolean() && enabled->get<bool>();
            proxyUrl_ = jsonText(stored, "proxyUrl", QString());
        }
    }
    // Outside the block above, so that a first run without stored settings applies the defaults
    // too.
    l10n::setLanguageOverride(language_);
    try {
        const auto proxy = streamProxy(proxyEnabled_, proxyUrl_);
        emit proxyChanged(proxy);
    } catch (const std::invalid_argument &) {
        // A stored proxy that no longer passes starts the app with the proxy off; the text is
        // kept so that the user can correct it.
        proxyEnabled_ = false;
        emit proxyChanged(std::nullopt);
    }
    emit changed();
}

// Off means no proxy whatever the text says; only a proxy in use has to pass the checks.
std::optional<QUrl> DeviceSettings::streamProxy(bool useProxy, const QString &text) {
    if (!useProxy) {
        return std::nullopt;
    }
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // QUrl gives port -1 when none is written, so a missing port passes and only an explicit 0 is
    // refused. A path isn't tested, while a query or fragment is refused.
    const bool accepted = url.isValid() &&
                          (scheme == QLatin1String("http") || scheme == QLatin1String("socks4") ||
                           scheme == QLatin1String("socks5")) &&
                          !url.host().isEmpty() && url.port() != 0 && !url.host().contains(u'%') &&
                          url.userInfo().isEmpty() && !authorityHasUserInfo(trimmed) &&
                          !url.hasQuery() && !url.hasFragment();
    // Port 0 and an IPv6 zone id are refused here because the HTTP layer refuses them later.
    if (!accepted) {
        throw proxyRejected();
    }
    return url;
}
