/*
 * Provides the localization functions for a fixed English app. The language code is a constant
 * that appUsesChinese compares with "zh", so appText picks its English text; overrides and
 * preferred languages are ignored, and the lists of languages and locales are empty.
 */
#include "core/l10n.h"

#include <QObject>

namespace l10n {

QString appText(const QString &zh, const QString &en) {
    return appUsesChinese() ? zh : en;
}

QString tr(const QObject *, const QString &, const QString &en) {
    return en;
}

QString appLanguageCode() {
    return QStringLiteral("en");
}

bool appUsesChinese() {
    return appLanguageCode() == QLatin1String("zh");
}

void setLanguageOverride(const QString &) {
}

QString localizedText(const QString &, const QString &english) {
    return english;
}

// No value means that the preference selects no particular locale.
std::optional<QLocale> localeForPreference(const QString &) {
    return std::nullopt;
}

QLocale resolveRadioLocale(const QList<QLocale> &, const QList<QLocale> &) {
    return QLocale(QLocale::English);
}

QStringList supportedLanguageCodes() {
    return {};
}

QList<QLocale> supportedLocales() {
    return {};
}

QList<QLocale> systemPreferredLocales() {
    return {};
}

void setSystemPreferredLanguages(const std::optional<QStringList> &) {
}

} // namespace l10n
