/*
 * Checks a helper that reads a text member from a parsed JSON value, in its two forms: one returns
 * an optional, the other takes a fallback. Each row supplies a document and the expected optional,
 * and the one test body runs both forms on it, so they cannot drift apart on what counts as
 * missing.
 */
#include "platform/json/json_text.h"

#include <QObject>
#include <QTest>

#include <optional>

using Json = nlohmann::ordered_json;

// Lets QTest carry the optional as a column type through addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

class TstJsonText : public QObject {
    Q_OBJECT

private slots:
    void reads_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("text") << QByteArray(R"({"name":"Jazz FM"})")
                              << std::optional<QString>(QStringLiteral("Jazz FM"));
        // Empty text is a value, so the fallback must not replace it.
        QTest::newRow("empty text")
            << QByteArray(R"({"name":""})") << std::optional<QString>(QString());
        // In the raw string the escapes reach the parser undecoded; the surrogate pair must become
        // one emoji.
        QTest::newRow("UTF-8") << QByteArray(R"({"name":"闹钟 \ud83d\ude00"})")
                               << std::optional<QString>(QString::fromUtf8("闹钟 😀"));
        QTest::newRow("absent") << QByteArray(R"({"other":"x"})") << none;
        QTest::newRow("null") << QByteArray(R"({"name":null})") << none;
        QTest::newRow("number") << QByteArray(R"({"name":7})") << none;
        QTest::newRow("boolean") << QByteArray(R"({"name":true})") << none;
        QTest::newRow("list") << QByteArray(R"({"name":["x"]})") << none;
        // The inner "name" must not be found: the lookup stays at the top level.
        QTest::newRow("object") << QByteArray(R"({"name":{"name":"x"}})") << none;
        QTest::newRow("a list, not an object") << QByteArray(R"(["name"])") << none;
        QTest::newRow("a text, not an object") << QByteArray(R"("name")") << none;
        QTest::newRow("null document") << QByteArray("null") << none;
    }

    void reads() {
        QFETCH(QByteArray, document);
        QFETCH(std::optional<QString>, expected);
        const Json object = Json::parse(document.toStdString());
        const std::optional<QString> text = jsonText(object, "name");
        // Compared first, so that dereferencing text below is valid whenever expected holds a
        // value.
        QCOMPARE(text.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(*text, *expected);
        }
        const QString fallback = QStringLiteral("fallback");
        QCOMPARE(jsonText(object, "name", fallback), expected.value_or(fallback));
    }
};

QTEST_GUILESS_MAIN(TstJsonText)
#include "tst_json_text.moc"
