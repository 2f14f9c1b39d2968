/*
 * Checks the translation catalogues from the raw text to the finished sentence. Two texts, one for
 * German, French, Spanish and Portuguese and one for Dutch, Swedish, Norwegian and Danish, share
 * their English keys and are joined by the parser into eight translations per key. The shipped
 * texts are first compared row by row without the parser, then parsed; small catalogues written in
 * the tests cover the parser's errors. The rest covers templates, whose placeholders such as {0}
 * capture values, and the order in which rows are tried.
 */
#include "base/l10n/catalog_format_error.h"
#include "base/l10n/catalog_texts.h"
#include "base/l10n/template_translation.h"
#include "base/l10n/translation_catalog.h"

#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using l10n::CatalogFormatError;
using l10n::TemplateTranslation;
using l10n::TranslationCatalog;

namespace {

// Rows in each of the two shipped texts. Adding or removing a row means changing both texts and
// this number, and the one below too if the row has a placeholder.
constexpr qsizetype kShippedRows = 285;
constexpr qsizetype kShippedTemplates = 41;

// Collects the distinct placeholders of a text. Being a set, it ignores order and repeats, so a
// translation may move {1} before {0} or use it twice.
QSet<QString> placeholdersIn(const QString &text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{[0-9]+\\}"));
    QSet<QString> found;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        found.insert(it.next().captured());
    }
    return found;
}

// Splits without the parser's leniency: a comment, an empty row or a final line break would count
// as a row here and upset the count.
QList<QStringList> rowsOf(QStringView text) {
    QList<QStringList> rows;
    for (QStringView row : text.split(u'\n')) {
        rows.append(row.toString().split(u'|'));
    }
    return rows;
}

} // namespace

// The catalogue format, its parser's failures, the template matcher, and the shipped texts.
class TestL10nCatalog : public QObject {
    Q_OBJECT

private slots:
    void shippedCataloguesAgree();
    void shippedCataloguesParse();

    void brokenCatalogueFails_data();
    void brokenCatalogueFails();
    void skipsEmptyRowsAndComments();

    void patternFor_data();
    void patternFor();
    void templatePlaceholdersInAnotherOrder();
    void exactRowBeatsTemplates();
};

void TestL10nCatalog::shippedCataloguesAgree() {
    const QList<QStringList> main = rowsOf(l10n::catalogText());
    const QList<QStringList> nordic = rowsOf(l10n::nordicCatalogText());
    QCOMPARE(main.size(), kShippedRows);
    QCOMPARE(nordic.size(), kShippedRows);

    for (qsizetype i = 0; i < kShippedRows; ++i) {
        // Counted from 1, so a failure names the row as an editor would number it.
        const QByteArray where = "row " + QByteArray::number(i + 1);
        // The key and four languages.
        QVERIFY2(main.at(i).size() == 5, where.constData());
        QVERIFY2(nordic.at(i).size() == 5, where.constData());
        // The keys must agree in position as well, not just as a set.
        QVERIFY2(main.at(i).front() == nordic.at(i).front(), where.constData());
        const QSet<QString> placeholders = placeholdersIn(main.at(i).front());
        // Counts the two characters backslash and n, since the raw text has not been unescaped
        // yet.
        const qsizetype escapes = main.at(i).front().count(QLatin1String("\\n"));
        for (const QStringList *row : {&main.at(i), &nordic.at(i)}) {
            for (const QString &field : *row) {
                // Trimmed for this check alone; a space at the end of a field is legitimate, as in
                // "every ".
                QVERIFY2(!field.trimmed().isEmpty(), where.constData());
                QVERIFY2(placeholdersIn(field) == placeholders,
                         QByteArray(where + ": " + field.toUtf8()).constData());
                QVERIFY2(field.count(QLatin1String("\\n")) == escapes, where.constData());
            }
        }
    }
    // Row 47 holds a name that stays the same in all eight languages, so both keys and the
    // translations are compared with it.
    for (const QString &field : main.at(46) + nordic.at(46)) {
        QCOMPARE(field, QStringLiteral("Quillon"));
    }
}

void TestL10nCatalog::shippedCataloguesParse() {
    const TranslationCatalog &catalog = TranslationCatalog::shipped();
    QCOMPARE(catalog.keys().size(), kShippedRows);
    // The set drops repeats, so an equal size shows that the keys are distinct.
    QCOMPARE(QSet<QString>(catalog.keys().cbegin(), catalog.keys().cend()).size(), kShippedRows);
    QCOMPARE(catalog.templates().size(), kShippedTemplates);
    // Pins a key to its place, which would shift if a row were added or removed above it.
    QCOMPARE(catalog.keys().at(192),
             QStringLiteral("Failed to initialize system playback controls: {0}"));

    const QString recent = catalog.keys().at(69);
    // After parsing, the escape has become a real line break in the key, and no backslash form may
    // be left.
    QVERIFY(recent.contains(u'\n'));
    QVERIFY(!recent.contains(QLatin1String("\\n")));
    for (const QString &translation : catalog.translations(recent)) {
        QCOMPARE(translation.count(u'\n'), 1);
    }
    // The order of the translations is the language index used by translate: 0 to 3 from the main
    // text, 4 to 7 from the Nordic one.
    QCOMPARE(catalog.translations(QStringLiteral("Sign in first")),
             (QStringList{"Bitte zuerst anmelden", "Veuillez vous connecter",
                          "Inicia sesión primero", "Entre na sua conta primeiro", "Log eerst in",
                          "Logga in först", "Logg inn først", "Log ind først"}));
}

void TestL10nCatalog::brokenCatalogueFails_data() {
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("nordic");
    QTest::addColumn<QString>("message");

    const QString good = QStringLiteral("Save|Speichern|Enregistrer|Guardar|Salvar");
    const QString goodNordic = QStringLiteral("Save|Opslaan|Spara|Lagre|Gem");

    QTest::newRow("four fields") << good + "\nClose|Schließen|Fermer|Cerrar" << goodNordic
                                 << "Invalid localization row: Close|Schließen|Fermer|Cerrar";
    // The message quotes the row as written, with its escape intact.
    QTest::newRow("six fields") << "Close|a|b|c|d|e\\nf" << goodNordic
                                << "Invalid localization row: Close|a|b|c|d|e\\nf";
    QTest::newRow("duplicate key")
        << good + "\n" + good << goodNordic << "Duplicate localization key: Save";
    // A real line break splits before escapes are read, so the first row is just "a" and has one
    // field.
    QTest::newRow("a real line break ends the row")
        << "a\nb|1|2|3|4\na\\nb|5|6|7|8" << goodNordic << "Invalid localization row: a";
    // Here the key is reported unescaped, since duplicates are looked for among the finished keys.
    QTest::newRow("duplicate escaped key")
        << "a\\nb|1|2|3|4\na\\nb|5|6|7|8" << goodNordic << "Duplicate localization key: a\nb";
    QTest::newRow("Nordic row with four fields")
        << good << "Save|Opslaan|Spara|Lagre"
        << "Invalid Nordic localization row: Save|Opslaan|Spara|Lagre";
    QTest::newRow("Nordic duplicate")
        << good << goodNordic + "\n" + goodNordic << "Duplicate Nordic localization key: Save";
    // Both texts have one valid row, so the count agrees and the difference lies in the key.
    QTest::newRow("key missing in B") << good << "Close|Sluiten|Stäng|Lukk|Luk"
                                      << "Nordic localization keys do not match";
    QTest::newRow("extra key in B") << good << goodNordic + "\nClose|Sluiten|Stäng|Lukk|Luk"
                                    << "Nordic localization keys do not match";
    // Both texts are broken; the error of the main one is expected, which fixes the order of
    // reading.
    QTest::newRow("A is read before B") << "x|y"
                                        << "z"
                                        << "Invalid localization row: x|y";
}

void TestL10nCatalog::brokenCatalogueFails() {
    QFETCH(QString, main);
    QFETCH(QString, nordic);
    QFETCH(QString, message);

    try {
        (void)TranslationCatalog::parse(main, nordic);
        QFAIL("a broken catalogue was accepted");
    } catch (const CatalogFormatError &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestL10nCatalog::skipsEmptyRowsAndComments() {
    // The comment "#|nordic" has two fields and would fail as a row, so comments must be dropped
    // before fields are counted. Empty rows at the start, middle and end are skipped too, and the
    // escape is resolved in translations as well as in keys.
    const TranslationCatalog catalog = TranslationCatalog::parse(
        u"# German, French, Spanish, Portuguese\n\nLine\\none|de\\n|fr|es|pt\n",
        u"\n#|nordic\nLine\\none|nl|sv|nb|da");
    QCOMPARE(catalog.keys(), QStringList{QStringLiteral("Line\none")});
    QCOMPARE(catalog.translate(0, QStringLiteral("Line\none")), QStringLiteral("de\n"));
    QCOMPARE(catalog.translate(7, QStringLiteral("Line\none")), QStringLiteral("da"));
}

void TestL10nCatalog::patternFor_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("captures"); // empty when the text must not match

    // Nothing is captured, but an empty list would mean "no match", so a list with one empty
    // string marks a match whose captures are not compared.
    QTest::newRow("literal only") << "Sync settings"
                                  << "Sync settings" << QStringList{""};
    QTest::newRow("one placeholder")
        << "New version {0}"
        << "New version 1.2.3" << QStringList{"New version 1.2.3", "1.2.3"};
    QTest::newRow("placeholder first")
        << "{0} stations found"
        << "7 stations found" << QStringList{"7 stations found", "7"};
    // Each placeholder takes as little as it can: {0} is left empty, and {1} has to take "ab" to
    // reach the "!".
    QTest::newRow("adjacent placeholders") << "{0}{1}!"
                                           << "ab!" << QStringList{"ab!", "", "ab"};
    QTest::newRow("regex characters stay literal")
        << "Size (MB)+? [{0}] $^.*"
        << "Size (MB)+? [4] $^.*" << QStringList{"Size (MB)+? [4] $^.*", "4"};
    QTest::newRow("regex characters must match themselves") << "Size (MB)+? [{0}]"
                                                            << "Size MBB [4]" << QStringList{};
    QTest::newRow("captures line breaks") << "Failed: {0}"
                                          << "Failed: a\nb\n"
                                          << QStringList{"Failed: a\nb\n", "a\nb\n"};
    QTest::newRow("whole text only, not a prefix") << "Failed: {0}."
                                                   << "Failed: x. More" << QStringList{};
    // A pattern ending in a plain "$" would accept this text, as "$" also matches before a final
    // line break.
    QTest::newRow("whole text only, no final line break") << "{0} found"
                                                          << "3 found\n"
                                                          << QStringList{};
    QTest::newRow("case-sensitive") << "Failed: {0}"
                                    << "failed: x" << QStringList{};
    // {0} stops at the first "): " and holds "a"; {1} must reach the last full stop and so holds
    // "b): c".
    QTest::newRow("earliest split") << "({0}): {1}."
                                    << "(a): b): c." << QStringList{"(a): b): c.", "a", "b): c"};
}

void TestL10nCatalog::patternFor() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QStringList, captures);

    const QRegularExpressionMatch match = TemplateTranslation::patternFor(key).match(text);
    QCOMPARE(match.hasMatch(), !captures.isEmpty());
    if (match.hasMatch() && captures.size() > 1) {
        // capturedTexts starts with the whole match, which is why the expected lists repeat the
        // full text first.
        QCOMPARE(match.capturedTexts(), captures);
    }
}

void TestL10nCatalog::templatePlaceholdersInAnotherOrder() {
    // The list holds one translation for each language index. Placeholders may be reordered,
    // repeated or left out, and {5} and {7}, which the key lacks, become empty.
    const TemplateTranslation entry(
        QStringLiteral("Moved {0} to {1} at {2}"),
        {"{2}: {1} ← {0}", "{1}{0}{1}", "{0} {7}", "{5}", "no values", "{0}", "{1}", "{2}"});

    // Captures "Jazz (FM)" as {0}, "Morning\nshow" as {1} and "07:00" as {2}.
    const QString english = QStringLiteral("Moved Jazz (FM) to Morning\nshow at 07:00");
    QCOMPARE(entry.translate(english, 0), QStringLiteral("07:00: Morning\nshow ← Jazz (FM)"));
    QCOMPARE(entry.translate(english, 1), QStringLiteral("Morning\nshowJazz (FM)Morning\nshow"));
    QCOMPARE(entry.translate(english, 2), QStringLiteral("Jazz (FM) "));
    // An empty result still counts as a match; a text that does not fit gives nullopt, as the last
    // check shows.
    QCOMPARE(entry.translate(english, 3), QString());
    QCOMPARE(entry.translate(english, 4), QStringLiteral("no values"));
    QCOMPARE(entry.translate(QStringLiteral("Moved nothing"), 0), std::nullopt);
}

void TestL10nCatalog::exactRowBeatsTemplates() {
    const TranslationCatalog catalog =
        TranslationCatalog::parse(u"{0} items|{0} Einträge|{0} éléments|{0} elementos|{0} itens\n"
                                  "1 items|Ein Eintrag|Un élément|Un elemento|Um item\n"
                                  "Item {0}|Eintrag {0}|Élément {0}|Elemento {0}|Item {0}\n"
                                  "{0} and {1}|{1} und {0}|{0} et {1}|{0} y {1}|{0} e {1}",
                                  u"{0} items|{0} items|{0} objekt|{0} elementer|{0} elementer\n"
                                  "1 items|1 item|1 objekt|1 element|1 element\n"
                                  "Item {0}|Item {0}|Objekt {0}|Element {0}|Element {0}\n"
                                  "{0} and {1}|{0} en {1}|{0} och {1}|{0} og {1}|{0} og {1}");

    // Of the four rows, "1 items" has no placeholder and is not a template.
    QCOMPARE(catalog.templates().size(), 3);
    // "{0} items" stands earlier and would fit too, giving "1 Einträge", but an exact key is
    // looked up first.
    QCOMPARE(catalog.translate(0, QStringLiteral("1 items")), QStringLiteral("Ein Eintrag"));
    QCOMPARE(catalog.translate(0, QStringLiteral("5 items")), QStringLiteral("5 Einträge"));
    // Both "{0} items" and "Item {0}" match; the earlier row wins.
    QCOMPARE(catalog.translate(0, QStringLiteral("Item 2 items")),
             QStringLiteral("Item 2 Einträge"));
    // German swaps the two values: {0} is "cats" and {1} is "dogs".
    QCOMPARE(catalog.translate(0, QStringLiteral("cats and dogs")),
             QStringLiteral("dogs und cats"));
    // Index 5 is Swedish, the second language of the Nordic text.
    QCOMPARE(catalog.translate(5, QStringLiteral("Item 9")), QStringLiteral("Objekt 9"));
    QCOMPARE(catalog.translate(5, QStringLiteral("Other")), QStringLiteral("Other"));
}

QTEST_GUILESS_MAIN(TestL10nCatalog)
#include "tst_l10n_catalog.moc"
