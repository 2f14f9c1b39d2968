/*
 * Checks how a language is chosen and how texts are then looked up. Two choices are kept apart:
 * the app language comes from the override or the first system language, while a screen's locale
 * comes from the first supported entry of the whole list. Most tests are tables, with a _data
 * function filling the rows that the function of the same name runs through. The override, the
 * system language list and the default QLocale are shared by the process, so init sets a known
 * start and cleanup undoes it around each row.
 */
#include "base/l10n/l10n.h"

#include <QObject>
#include <QTest>

#include <optional>

// Language choice for the app and for screens, and lookups in the shipped catalogues.
class TestL10n : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appLanguageCode_data();
    void appLanguageCode();
    void systemOverrideFollowsTheSystemAgain();
    void appTextReturnsChineseUnchanged();
    void appTextTranslatesForCatalogueLanguage();
    void screensAndAppTextDifferWhenFirstSystemLanguageIsUnsupported();

    void resolveRadioLocale_data();
    void resolveRadioLocale();
    void resolveRadioLocaleKeepsTheSupportedListsLocale();
    void localeForPreference_data();
    void localeForPreference();
    void supportedLocalesAreInOrder();

    void trFollowsTheContextsLocale_data();
    void trFollowsTheContextsLocale();
    void trWithoutLocaleUsesTheDefault();

    void localizedText_data();
    void localizedText();

private:
    // The process's default locale before the test, kept because trWithoutLocaleUsesTheDefault
    // replaces it.
    QLocale defaultLocale_;
};

void TestL10n::init() {
    // A default-constructed QLocale is a copy of the current default, so this has to be read
    // before a test changes it.
    defaultLocale_ = QLocale();
    l10n::setLanguageOverride(QStringLiteral("system"));
    // Fixes the system list, so results do not depend on the language of the machine that runs the
    // tests.
    l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
}

void TestL10n::cleanup() {
    l10n::setLanguageOverride(QStringLiteral("system"));
    // An empty list would not do here: it is a value of its own, which the row "no system list"
    // expects to give English.
    l10n::setSystemPreferredLanguages(std::nullopt);
    QLocale::setDefault(defaultLocale_);
}

void TestL10n::appLanguageCode_data() {
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("expected");

    const QString system = QStringLiteral("system");
    // The older code "no" stands for Norwegian in general and is folded to "nb", whatever its
    // case, region or separator.
    QTest::newRow("system no") << QStringList{"no"} << system << "nb";
    QTest::newRow("system NO") << QStringList{"NO"} << system << "nb";
    QTest::newRow("system no-NO") << QStringList{"no-NO"} << system << "nb";
    QTest::newRow("system nb_NO") << QStringList{"nb_NO"} << system << "nb";
    QTest::newRow("system ja") << QStringList{"ja"} << system << "en";
    // The German in second place is not reached: an unsupported first language gives English at
    // once. resolveRadioLocale differs here and goes on down the list.
    QTest::newRow("only the first counts") << QStringList{"ja-JP", "de-DE"} << system << "en";
    // Script and region are dropped, so traditional Chinese also gets "zh".
    QTest::newRow("system zh-Hant-TW") << QStringList{"zh-Hant-TW"} << system << "zh";
    QTest::newRow("system da-DK") << QStringList{"da-DK", "en"} << system << "da";
    QTest::newRow("no system list") << QStringList{} << system << "en";
    QTest::newRow("override fr") << QStringList{"zh-CN"} << "fr"
                                 << "fr";
    // An override is folded like a system language, so "NO" ends as "nb" too.
    QTest::newRow("override NO") << QStringList{"en"} << "NO"
                                 << "nb";
    QTest::newRow("override zh") << QStringList{"de"} << "zh"
                                 << "zh";
    // An unsupported override falls to English and not back to the system's German.
    QTest::newRow("unsupported override") << QStringList{"de"} << "ja"
                                          << "en";
}

void TestL10n::appLanguageCode() {
    QFETCH(QStringList, system);
    QFETCH(QString, preference);
    QFETCH(QString, expected);

    l10n::setSystemPreferredLanguages(system);
    l10n::setLanguageOverride(preference);

    QCOMPARE(l10n::appLanguageCode(), expected);
    // Ties the two functions together: appUsesChinese must be true for "zh" and false for the
    // other codes in the table.
    QCOMPARE(l10n::appUsesChinese(), expected == QLatin1String("zh"));
}

void TestL10n::systemOverrideFollowsTheSystemAgain() {
    l10n::setSystemPreferredLanguages(QStringList{"sv-SE"});
    l10n::setLanguageOverride(QStringLiteral("de"));
    // The explicit override wins over the Swedish system list set just before.
    QCOMPARE(l10n::appLanguageCode(), QStringLiteral("de"));

    l10n::setLanguageOverride(QStringLiteral("system"));
    QCOMPARE(l10n::appLanguageCode(), QStringLiteral("sv"));

    // Read on every call: a changed system list shows at once.
    l10n::setSystemPreferredLanguages(QStringList{"zh-Hans-CN"});
    QVERIFY(l10n::appUsesChinese());
}

void TestL10n::appTextReturnsChineseUnchanged() {
    l10n::setLanguageOverride(QStringLiteral("zh"));
    QCOMPARE(l10n::appText(QStringLiteral("请先登录"), QStringLiteral("Sign in first")),
             QStringLiteral("请先登录"));
    // This pair has no catalogue row. In Chinese the first argument is the answer, so a missing
    // row makes no difference.
    QCOMPARE(l10n::appText(QStringLiteral("没有这一行"), QStringLiteral("No row for this")),
             QStringLiteral("没有这一行"));
}

void TestL10n::appTextTranslatesForCatalogueLanguage() {
    const QString zh = QStringLiteral("请先登录");
    const QString en = QStringLiteral("Sign in first");

    l10n::setLanguageOverride(QStringLiteral("de"));
    QCOMPARE(l10n::appText(zh, en), QStringLiteral("Bitte zuerst anmelden"));
    // "no" must reach the Norwegian column, as it does in appLanguageCode.
    l10n::setLanguageOverride(QStringLiteral("no"));
    QCOMPARE(l10n::appText(zh, en), QStringLiteral("Logg inn først"));
    l10n::setLanguageOverride(QStringLiteral("en"));
    QCOMPARE(l10n::appText(zh, en), en);
}

void TestL10n::screensAndAppTextDifferWhenFirstSystemLanguageIsUnsupported() {
    // One list gives two answers: screens skip Japanese and take Chinese, while the app language
    // stops at Japanese and becomes English.
    l10n::setSystemPreferredLanguages(QStringList{"ja", "zh"});

    const QLocale screens =
        l10n::resolveRadioLocale(l10n::systemPreferredLocales(), l10n::supportedLocales());
    QCOMPARE(screens.language(), QLocale::Chinese);

    QObject screen;
    // tr reads the "locale" property of its context, so a plain QObject with a dynamic property
    // can stand for a screen.
    screen.setProperty("locale", screens);
    QCOMPARE(l10n::tr(&screen, QStringLiteral("收藏"), QStringLiteral("Favorites")),
             QStringLiteral("收藏"));
    QCOMPARE(l10n::appText(QStringLiteral("收藏"), QStringLiteral("Favorites")),
             QStringLiteral("Favorites"));
}

void TestL10n::resolveRadioLocale_data() {
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QLocale::Language>("expected");

    QTest::newRow("ja then zh") << QStringList{"ja", "zh"} << QLocale::Chinese;
    QTest::newRow("traditional Chinese") << QStringList{"zh-Hant-TW"} << QLocale::Chinese;
    QTest::newRow("no") << QStringList{"no"} << QLocale::NorwegianBokmal;
    QTest::newRow("nb with region") << QStringList{"nb-NO"} << QLocale::NorwegianBokmal;
    // Nynorsk is a language of its own in QLocale and is not folded into Bokmål, so it falls to
    // English.
    QTest::newRow("Nynorsk unsupported") << QStringList{"nn-NO"} << QLocale::English;
    QTest::newRow("Brazilian Portuguese") << QStringList{"pt-BR"} << QLocale::Portuguese;
    // Korean is skipped, then fr-CA matches French by language although the region differs; German
    // is never considered.
    QTest::newRow("first supported wins") << QStringList{"ko", "fr-CA", "de"} << QLocale::French;
    QTest::newRow("nothing supported") << QStringList{"ja", "ko"} << QLocale::English;
    QTest::newRow("empty list") << QStringList{} << QLocale::English;
}

void TestL10n::resolveRadioLocale() {
    QFETCH(QStringList, preferred);
    QFETCH(QLocale::Language, expected);

    QList<QLocale> locales;
    for (const QString &name : preferred) {
        // The names are parsed by QLocale before the call, so these rows also depend on how Qt
        // reads codes such as "no".
        locales.append(QLocale(name));
    }
    QCOMPARE(l10n::resolveRadioLocale(locales, l10n::supportedLocales()).language(), expected);
}

void TestL10n::resolveRadioLocaleKeepsTheSupportedListsLocale() {
    const QLocale swissGerman(QLocale::German, QLocale::Switzerland);
    // A request for Austrian German meets a list that has Swiss German. The entry of the supported
    // list is returned, not the locale asked for, so its region decides how a screen formats.
    const QLocale resolved = l10n::resolveRadioLocale({QLocale(QLocale::German, QLocale::Austria)},
                                                      {QLocale(QLocale::English), swissGerman});
    QCOMPARE(resolved, swissGerman);
}

void TestL10n::localeForPreference_data() {
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("expected"); // language code, empty for none

    // Each supported code must lead to a locale that gives the same code back.
    for (const QString &code : l10n::supportedLanguageCodes()) {
        QTest::newRow(qPrintable(code)) << code << code;
    }
    // "system" names no locale of its own, so there is no value and the caller has to resolve the
    // system list.
    QTest::newRow("system") << "system"
                            << "";
    QTest::newRow("ja") << "ja"
                        << "";
    // Matching is exact here, unlike for the app language: neither "no" nor "DE" is folded.
    QTest::newRow("no") << "no"
                        << "";
    QTest::newRow("upper case") << "DE"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestL10n::localeForPreference() {
    QFETCH(QString, preference);
    QFETCH(QString, expected);

    const std::optional<QLocale> locale = l10n::localeForPreference(preference);
    // An empty expected code means nullopt, so presence is compared before the locale is read.
    QCOMPARE(locale.has_value(), !expected.isEmpty());
    if (locale) {
        QCOMPARE(QLocale::languageToCode(locale->language()), expected);
    }
}

void TestL10n::supportedLocalesAreInOrder() {
    QStringList codes;
    for (const QLocale &locale : l10n::supportedLocales()) {
        codes.append(QLocale::languageToCode(locale.language()));
    }
    // The order is part of the contract, and both lists must keep it. After "zh" and "en" come the
    // eight catalogue languages in the order of the catalogues' columns.
    const QStringList expected{"zh", "en", "de", "fr", "es", "pt", "nl", "sv", "nb", "da"};
    QCOMPARE(codes, expected);
    QCOMPARE(l10n::supportedLanguageCodes(), expected);
}

void TestL10n::trFollowsTheContextsLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    // Taiwan shows that the language alone decides, not the region.
    QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "收藏";
    QTest::newRow("English") << QLocale(QLocale::English) << "Favorites";
    QTest::newRow("German") << QLocale(QLocale::German) << "Favoriten";
    QTest::newRow("Norwegian") << QLocale(QLocale::NorwegianBokmal) << "Favoritter";
    QTest::newRow("Dutch") << QLocale(QLocale::Dutch) << "Favorieten";
    // A screen in an unsupported language shows the English argument.
    QTest::newRow("unsupported") << QLocale(QLocale::Japanese) << "Favorites";
}

void TestL10n::trFollowsTheContextsLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);

    // The app language must not leak into screens.
    l10n::setLanguageOverride(QStringLiteral("fr"));

    QObject screen;
    screen.setProperty("locale", locale);
    // The child sets no locale itself, so tr has to find the one of its parent.
    QObject child(&screen);
    QCOMPARE(l10n::tr(&screen, QStringLiteral("收藏"), QStringLiteral("Favorites")), expected);
    QCOMPARE(l10n::tr(&child, QStringLiteral("收藏"), QStringLiteral("Favorites")), expected);
}

void TestL10n::trWithoutLocaleUsesTheDefault() {
    // Spanish is neither the app language nor the system language set by init, so a Spanish answer
    // can come only from the default locale.
    QLocale::setDefault(QLocale(QLocale::Spanish));
    const QObject plain;
    QCOMPARE(l10n::tr(&plain, QStringLiteral("收藏"), QStringLiteral("Favorites")),
             QStringLiteral("Favoritos"));
    // A null context is allowed and ends at the default locale as well.
    QCOMPARE(l10n::tr(nullptr, QStringLiteral("收藏"), QStringLiteral("Favorites")),
             QStringLiteral("Favoritos"));
}

void TestL10n::localizedText_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exact row, French") << "fr"
                                       << "Sync settings"
                                       << "Synchroniser les réglages";
    // The language code may be in either case; the row "keys are case-sensitive" shows that the
    // text may not.
    QTest::newRow("code in upper case") << "DE"
                                        << "Sign in first"
                                        << "Bitte zuerst anmelden";
    QTest::newRow("EN is no catalogue language") << "EN"
                                                 << "Sync settings"
                                                 << "Sync settings";
    // localizedText is given no Chinese text, so for "zh" it can only return the English.
    QTest::newRow("zh is no catalogue language") << "zh"
                                                 << "Sync settings"
                                                 << "Sync settings";
    QTest::newRow("unknown code") << "ja"
                                  << "Sync settings"
                                  << "Sync settings";
    QTest::newRow("keys are case-sensitive") << "fr"
                                             << "sync settings"
                                             << "sync settings";
    QTest::newRow("no row, no template") << "fr"
                                         << "Nothing like this"
                                         << "Nothing like this";
    QTest::newRow("row with a line break")
        << "sv"
        << "No recently played stations\nSign in to keep the latest 50 stations"
        << "Inga nyligen spelade stationer\nLogga in för att spara de senaste 50 stationerna";
    // The final space belongs to the key, so neither the key nor the text looked up may be
    // trimmed.
    QTest::newRow("row 139 ends with a space") << "fr"
                                               << "every "
                                               << "toutes les ";
    // The values are carried over while the text around them changes: "2s" becomes "2 s" because
    // the unit belongs to the template.
    QTest::newRow("three placeholders, German")
        << "de"
        << "Stream interrupted (load). Reconnecting in 2s (1/3)."
        << "Stream unterbrochen (load). Wiederverbindung in 2 s (1/3).";
    QTest::newRow("three placeholders, French")
        << "fr"
        << "From 2025-03-01: 4 on, 2 off"
        << "À partir du 2025-03-01 : 4 jours travaillés, 2 jours de repos";
    QTest::newRow("two placeholders, Danish")
        << "da"
        << "Failed to save recording: disk full; HLS cache is at /tmp/hls"
        << "Optagelsen kunne ikke gemmes: disk full; HLS-cachen ligger i /tmp/hls";
    // The value includes its final line break, which must come through to the translation.
    QTest::newRow("capture with line breaks")
        << "nl"
        << "Alarm playback failed: first line\nsecond line\n"
        << "Afspelen van wekker mislukt: first line\nsecond line\n";
    // The value itself contains ") (", so it may not end at the first bracket. It runs on until
    // the template's next literal text fits, which makes it "a) (b".
    QTest::newRow("capture holds the placeholder's punctuation")
        << "de"
        << "Stream interrupted (a) (b). Reconnecting in 5s (2/3)."
        << "Stream unterbrochen (a) (b). Wiederverbindung in 5 s (2/3).";
    // Two places could end the first value. The earliest is taken, which gives "HTTP 503" and
    // "bad): gateway".
    QTest::newRow("earliest split wins")
        << "es"
        << "Stream interrupted (HTTP 503): bad): gateway. Reconnection failed; retry or switch "
           "stations."
        << "Emisión interrumpida (HTTP 503): bad): gateway. No se pudo reconectar; vuelve a "
           "intentarlo o cambia de emisora.";
    // A placeholder may stand for nothing: the two spaces in the middle enclose an empty value.
    QTest::newRow("empty capture") << "nb"
                                   << " ·  sec"
                                   << " ·  sek";
    QTest::newRow("first template in catalogue order")
        << "pt"
        << "12 stations found (maximum 500 returned)"
        << "12 estações encontradas (no máximo 500 retornadas)";
    QTest::newRow("later template") << "pt"
                                    << "12 stations found"
                                    << "12 estações encontradas";
    // The extra line break keeps the template from matching, so the English comes back unchanged,
    // line break included.
    QTest::newRow("template covers the whole text") << "pt"
                                                    << "12 stations found\n"
                                                    << "12 stations found\n";
    // The outer quotes belong to the template and become « and »; the inner ones are part of the
    // value and stay as they are.
    QTest::newRow("quotes around the value")
        << "nb"
        << "“Morning “show”” cannot be recovered after deletion."
        << "«Morning “show”» kan ikke gjenopprettes etter sletting.";
}

void TestL10n::localizedText() {
    QFETCH(QString, code);
    QFETCH(QString, english);
    QFETCH(QString, expected);

    QCOMPARE(l10n::localizedText(code, english), expected);
}

QTEST_GUILESS_MAIN(TestL10n)
#include "tst_l10n.moc"
