/*
 * Checks parseJson by turning each text into the compact form of the parsed document, or the word
 * error when a parse_error is thrown, and comparing that with an expected text. The table rows
 * cover malformed input, nesting depth, numbers outside a double's range and duplicate keys. Two
 * further tests compare a large object with the library's own parser and probe the byte limit.
 */
#include "platform/json/bounded_json.h"

#include <QObject>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// Equal runs of brackets make a valid document, so nested(513) can only be refused for its depth.
QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// What the reader makes of a text: its compact form, or "error" when it refuses it.
QByteArray outcome(const QByteArray &text, qsizetype maxBytes = -1) {
    try {
        return QByteArray::fromStdString(parseJson(text, maxBytes).dump());
    } catch (const Json::parse_error &) {
        // Only parse_error counts as a refusal; another exception type would escape and fail the
        // test.
        return "error";
    }
}

} // namespace

class TstBoundedJson : public QObject {
    Q_OBJECT

private slots:
    void reads_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QByteArray(R"({"b":[1,2.5,"x",null,true],"a":{}})")
                               << QByteArray(R"({"b":[1,2.5,"x",null,true],"a":{}})");
        QTest::newRow("not JSON") << QByteArray("{oops") << QByteArray("error");
        QTest::newRow("empty") << QByteArray() << QByteArray("error");
        QTest::newRow("trailing text") << QByteArray("{} x") << QByteArray("error");
        QTest::newRow("512 deep") << nested(512) << nested(512);
        // Deeper documents are malformed, the same as any other broken text.
        QTest::newRow("513 deep") << nested(513) << QByteArray("error");
        QTest::newRow("80,000 deep") << nested(80000) << QByteArray("error");
        QTest::newRow("80,000 open") << QByteArray(80000, '[') << QByteArray("error");
        // Objects count toward the depth too: 600 of them, correctly closed, exceed the limit of
        // 512.
        QTest::newRow("deep objects")
            << QByteArray("{\"a\":").repeated(600) + "1" + QByteArray(600, '}')
            << QByteArray("error");
        // One number beyond a double used to throw the whole document away.
        QTest::newRow("1e400 reads as null") << QByteArray(R"({"logo":1e400,"name":"A"})")
                                             << QByteArray(R"({"logo":null,"name":"A"})");
        QTest::newRow("negative overflow in a list")
            << QByteArray("[-1.5E+400,2]") << QByteArray("[null,2]");
        QTest::newRow("400 digits") << "[" + QByteArray(400, '9') + "]" << QByteArray("[null]");
        QTest::newRow("largest double kept")
            << QByteArray("[1.7976931348623157e308]") << QByteArray("[1.7976931348623157e+308]");
        QTest::newRow("just beyond the largest") << QByteArray("[1.8e308]") << QByteArray("[null]");
        QTest::newRow("underflow reads as zero") << QByteArray("[1e-400]") << QByteArray("[0.0]");
        // The escaped quote does not end the second string, so the 1e400 after it is still text.
        QTest::newRow("overflow inside a text stays text")
            << QByteArray("[\"1e400\",\"a\\\"1e400\"]") << QByteArray("[\"1e400\",\"a\\\"1e400\"]");
        QTest::newRow("overflow after a malformed number")
            << QByteArray("[01e400]") << QByteArray("error");
        // The later value replaces the earlier one in its place, as the library's parser does.
        QTest::newRow("duplicate key")
            << QByteArray(R"({"a":1,"b":2,"a":{"c":3}})") << QByteArray(R"({"a":{"c":3},"b":2})");
    }

    void reads() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(outcome(text), expected);
    }

    void manyKeysReadAsTheLibraryReadsThem() {
        QByteArray text = "{";
        for (int i = 0; i < 3000; ++i) {
            // Keys k0 to k999 come twice: k0 is first 0, then 2000 at i = 2000, while k1000 keeps
            // 1000. The trailing comma is valid because another key follows.
            text += "\"k" + QByteArray::number(i % 2000) + "\":" + QByteArray::number(i) + ",";
        }
        text += R"("last":{"x":1,"x":2}})";
        const Json expected = Json::parse(text.constBegin(), text.constEnd());
        QVERIFY(parseJson(text) == expected);
        // 1 and 1.0 compare equal as values, so the dumps are compared as well.
        QCOMPARE(parseJson(text).dump(), expected.dump());
    }

    void sizeBound() {
        QCOMPARE(outcome("[1,2]", 5), QByteArray("[1,2]"));
        // Valid JSON of six bytes, so only the limit of five can refuse it.
        QCOMPARE(outcome("[1,2 ]", 5), QByteArray("error"));
    }
};

QTEST_APPLESS_MAIN(TstBoundedJson)
#include "tst_bounded_json.moc"
