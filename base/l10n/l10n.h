#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class QObject;

/// Picks between the Chinese and the English text of every string the app shows, and translates
/// the English text into the eight catalogue languages. The English text is the catalogue key.
namespace l10n {

/// The text for the app language: the language override, else the system's first preferred
/// language. Code without a screen at hand (controller, services, error texts) uses this.
[[nodiscard]] QString appText(const QString &zh, const QString &en);

/// The text for the locale in effect for a screen: the widget's own locale (`context` is
/// normally a QWidget; another QObject uses the nearest ancestor with a locale, else the
/// default locale). Call it qualified, `l10n::tr(this, ...)`, so that QObject::tr is not hit.
[[nodiscard]] QString tr(const QObject *context, const QString &zh, const QString &en);

/// One of "zh", "en", "de", "fr", "es", "pt", "nl", "sv", "nb", "da"; computed on every call.
[[nodiscard]] QString appLanguageCode();

[[nodiscard]] bool appUsesChinese();

/// "system" clears the override; any other value is kept as given and normalized when read.
void setLanguageOverride(const QString &preference);

/// The translation of `english` into a catalogue language ("de", "fr", "es", "pt", "nl", "sv",
/// "nb", "da"), through an exact row or else a template row; `english` itself when the code is
/// no catalogue language or no row fits. Throws CatalogFormatError when a catalogue is broken.
[[nodiscard]] QString localizedText(const QString &languageCode, const QString &english);

/// The app locale for a language preference: the language alone for one of the ten codes,
/// none for "system" and anything else (the system's list then decides).
[[nodiscard]] std::optional<QLocale> localeForPreference(const QString &preference);

/// The first supported locale whose language matches one of the system's preferred locales,
/// taken in the system's order ("no" reads as "nb"; region and script are ignored); "en" when
/// none matches.
[[nodiscard]] QLocale resolveRadioLocale(const QList<QLocale> &preferred,
                                         const QList<QLocale> &supported);

/// The ten supported language codes: zh, en, de, fr, es, pt, nl, sv, nb, da.
[[nodiscard]] QStringList supportedLanguageCodes();

/// The supported languages as locales without region, in the order of supportedLanguageCodes().
[[nodiscard]] QList<QLocale> supportedLocales();

/// The system's preferred locales, first preferred first.
[[nodiscard]] QList<QLocale> systemPreferredLocales();

/// Replaces the system's preferred languages (BCP 47 names such as "nb-NO") with a fixed list;
/// std::nullopt goes back to the real system list. Meant for tests and previews.
void setSystemPreferredLanguages(const std::optional<QStringList> &languages);

} // namespace l10n
