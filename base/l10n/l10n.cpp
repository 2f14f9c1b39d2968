/*
 * Chooses between the Chinese and the English text and hands the English one on to the catalogue
 * for the other languages. appText takes the language from the override or the system list, tr
 * from the locale of the object passed in; both end in localizedText, which gives the English back
 * for a code without a catalogue column, "en" included. The override and the injected system list
 * are read anew on every call, so a change shows at the next lookup.
 */
#include "base/l10n/l10n.h"

#include "base/l10n/translation_catalog.h"

#include <QObject>
#include <QVariant>

#include <algorithm>
#include <array>

namespace l10n {
namespace {

constexpr std::array<QStringView, 10> kSupportedLanguages = {u"zh", u"en", u"de", u"fr", u"es",
                                                             u"pt", u"nl", u"sv", u"nb", u"da"};

// Starts absent; only setLanguageOverride writes it.
std::optional<QString> &languageOverride() {
    static std::optional<QString> value;
    return value;
}

// An absent value means the real system is asked. An injected empty list is different: it counts
// as a system without languages, and appLanguageCode then ends at "en".
std::optional<QStringList> &injectedSystemLanguages() {
    static std::optional<QStringList> value;
    return value;
}

QStringList systemLanguageNames() {
    if (const auto &injected = injectedSystemLanguages()) {
        return *injected;
    }
    return QLocale::system().uiLanguages();
}

bool isSupported(QStringView code) {
    return std::find(kSupportedLanguages.begin(), kSupportedLanguages.end(), code) !=
           kSupportedLanguages.end();
}

// Compares the whole string, so a system name must first go through languageSubtag: "no-NO" itself
// would not become "nb".
QString normalizedLanguageCode(const QString &code) {
    QString lower = code.toLower();
    return lower == QLatin1String("no") ? QStringLiteral("nb") : lower;
}

// "nb-NO", "zh_Hans_CN" -> "nb", "zh".
QString languageSubtag(const QString &localeName) {
    // Without a separator the search stops at the end, and the whole name is kept: "de" stays
    // "de".
    const auto end = std::find_if(localeName.cbegin(), localeName.cend(),
                                  [](QChar c) { return c == u'-' || c == u'_'; });
    return localeName.left(end - localeName.cbegin());
}

QString languageCodeOf(const QLocale &locale) {
    return QLocale::languageToCode(locale.language());
}

// A widget answers with its own locale, which already follows its parents and the app default.
QLocale localeInEffect(const QObject *context) {
    for (const QObject *object = context; object != nullptr; object = object->parent()) {
        const QVariant locale = object->property("locale");
        // An object without this property gives an invalid QVariant, whose type differs too, so
        // the walk goes on to the parent.
        if (locale.metaType() == QMetaType::fromType<QLocale>()) {
            return locale.value<QLocale>();
        }
    }
    return QLocale();
}

} // namespace

QString appText(const QString &zh, const QString &en) {
    const QString code = appLanguageCode();
    if (code == QLatin1String("zh")) {
        return zh;
    }
    return localizedText(code, en);
}

QString tr(const QObject *context, const QString &zh, const QString &en) {
    const QString code = languageCodeOf(localeInEffect(context));
    if (code.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0) {
        return zh;
    }
    return localizedText(code, en);
}

QString appLanguageCode() {
    QString code;
    if (const auto &preference = languageOverride()) {
        // The override is not cut to its subtag: "DE" reads as "de", but "de-AT" becomes "de-at",
        // is not supported and ends at "en".
        code = normalizedLanguageCode(*preference);
    } else {
        const QStringList system = systemLanguageNames();
        // Only the first system language counts: "it-IT" before "de-DE" gives "en", not "de". The
        // empty check must come before first(), which needs an element.
        code =
            system.isEmpty() ? QString() : normalizedLanguageCode(languageSubtag(system.first()));
    }
    return isSupported(code) ? code : QStringLiteral("en");
}

bool appUsesChinese() {
    return appLanguageCode() == QLatin1String("zh");
}

void setLanguageOverride(const QString &preference) {
    if (preference == QLatin1String("system")) {
        languageOverride().reset();
    } else {
        languageOverride() = preference;
    }
}

QString localizedText(const QString &languageCode, const QString &english) {
    const qsizetype index = TranslationCatalog::languageIndex(languageCode);
    if (index < 0) {
        return english;
    }
    return TranslationCatalog::shipped().translate(index, english);
}

std::optional<QLocale> localeForPreference(const QString &preference) {
    // Matches the code exactly, without normalizing: "nb" gives a locale, while "NB" and "no" give
    // none.
    if (!isSupported(preference)) {
        return std::nullopt;
    }
    return QLocale(QLocale::codeToLanguage(preference));
}

QLocale resolveRadioLocale(const QList<QLocale> &preferred, const QList<QLocale> &supported) {
    // The preferred list is the outer loop so that its order decides: French before German picks
    // French even when the supported list has German first.
    for (const QLocale &locale : preferred) {
        const QString wanted = normalizedLanguageCode(languageCodeOf(locale));
        for (const QLocale &candidate : supported) {
            if (languageCodeOf(candidate).toLower() == wanted) {
                return candidate;
            }
        }
    }
    return QLocale(QLocale::English);
}

QStringList supportedLanguageCodes() {
    QStringList codes;
    for (QStringView code : kSupportedLanguages) {
        codes.append(code.toString());
    }
    return codes;
}

QList<QLocale> supportedLocales() {
    QList<QLocale> locales;
    for (QStringView code : kSupportedLanguages) {
        locales.append(QLocale(QLocale::codeToLanguage(code)));
    }
    return locales;
}

QList<QLocale> systemPreferredLocales() {
    QList<QLocale> locales;
    for (const QString &name : systemLanguageNames()) {
        locales.append(QLocale(name));
    }
    return locales;
}

void setSystemPreferredLanguages(const std::optional<QStringList> &languages) {
    injectedSystemLanguages() = languages;
}

} // namespace l10n
