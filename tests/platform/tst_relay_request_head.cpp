/*
 * Feeds byte strings to the parser for the head of a request and checks its verdict: complete,
 * incomplete, malformed or too large. The rows fix the border between waiting for more bytes and
 * giving up: input that could still become a proper head is incomplete, while input that can no
 * longer become one is refused at once. A last test takes one complete head apart and checks its
 * length, its parts and the lookup of its fields.
 */
#include "platform/net/relay_request_head.h"

#include <QTest>

using Outcome = RelayRequestHead::Outcome;

// Lets the test table carry the verdict as a column; the macro has to stand outside class and
// namespace.
Q_DECLARE_METATYPE(RelayRequestHead::Outcome)

class TestRelayRequestHead : public QObject {
    Q_OBJECT

private slots:
    void outcome_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Outcome>("expected");

        const QByteArray ok = "GET /live/a.mp3?x=1 HTTP/1.1\r\nHost: 127.0.0.1:9\r\n\r\n";
        QTest::newRow("plain GET") << ok << Outcome::Complete;
        QTest::newRow("HTTP/1.0 without host")
            << QByteArray("GET / HTTP/1.0\r\n\r\n") << Outcome::Complete;
        QTest::newRow("blanks around values")
            << QByteArray("GET / HTTP/1.1\r\nHost:  a \t\r\nIcy-MetaData:1\r\n\r\n")
            << Outcome::Complete;
        // Zero announces no body, so it passes; the row with 5 further down does not.
        QTest::newRow("zero content length")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n")
            << Outcome::Complete;
        QTest::newRow("other method is still a head")
            << QByteArray("POST / HTTP/1.1\r\nHost: a\r\n\r\n") << Outcome::Complete;

        QTest::newRow("empty") << QByteArray() << Outcome::Incomplete;
        QTest::newRow("head not ended") << ok.chopped(2) << Outcome::Incomplete;
        // The LF may still come, so a CR as the last byte means waiting; followed by another byte,
        // as in "CR inside an unfinished line", it is an error.
        QTest::newRow("ends in CR") << ok.chopped(1) << Outcome::Incomplete;
        QTest::newRow("partial field with tab")
            << QByteArray("GET / HTTP/1.1\r\nX-A: a\tb") << Outcome::Incomplete;

        // The length is given because the text holds a NUL: five bytes and two CRLF pairs make 9.
        QTest::newRow("garbage") << QByteArray("\x16\x03\x01\x02\x00\r\n\r\n", 9)
                                 << Outcome::Malformed;
        // Refused without a line end in sight, so the caller need not wait for one.
        QTest::newRow("binary before any line end")
            << QByteArray("\x16\x03\x01\x00\xA5\x01\x00", 7) << Outcome::Malformed;
        QTest::newRow("CR inside an unfinished line")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\rb") << Outcome::Malformed;
        QTest::newRow("bare LF") << QByteArray("GET / HTTP/1.1\nHost: a\n\n") << Outcome::Malformed;
        QTest::newRow("CR inside a line")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n") << Outcome::Malformed;
        QTest::newRow("absolute-form target")
            << QByteArray("GET http://example.org/ HTTP/1.1\r\nHost: a\r\n\r\n")
            << Outcome::Malformed;
        QTest::newRow("authority-form target")
            << QByteArray("CONNECT example.org:443 HTTP/1.1\r\nHost: a\r\n\r\n")
            << Outcome::Malformed;
        QTest::newRow("space in target")
            << QByteArray("GET /a b HTTP/1.1\r\nHost: a\r\n\r\n") << Outcome::Malformed;
        QTest::newRow("fragment in target")
            << QByteArray("GET /a#b HTTP/1.1\r\nHost: a\r\n\r\n") << Outcome::Malformed;
        // The NUL is appended by itself, since a QByteArray made from a literal ends at the first
        // one.
        QTest::newRow("NUL in target")
            << QByteArray("GET /a") + '\0' + "b HTTP/1.1\r\nHost: a\r\n\r\n"
            << Outcome::Malformed;
        QTest::newRow("HTTP/2 version")
            << QByteArray("GET / HTTP/2.0\r\nHost: a\r\n\r\n") << Outcome::Malformed;
        QTest::newRow("missing version") << QByteArray("GET /\r\n\r\n") << Outcome::Malformed;
        QTest::newRow("method with slash")
            << QByteArray("G/T / HTTP/1.1\r\nHost: a\r\n\r\n") << Outcome::Malformed;
        QTest::newRow("leading empty line")
            << QByteArray("\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n") << Outcome::Malformed;
        QTest::newRow("folded field")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nX-A: b\r\n c\r\n\r\n")
            << Outcome::Malformed;
        QTest::newRow("space before colon")
            << QByteArray("GET / HTTP/1.1\r\nHost : a\r\n\r\n") << Outcome::Malformed;
        QTest::newRow("field without colon")
            << QByteArray("GET / HTTP/1.1\r\nHost a\r\n\r\n") << Outcome::Malformed;
        QTest::newRow("control byte in value")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nX-A: b\x01\r\n\r\n") << Outcome::Malformed;
        // HTTP/1.1 requires Host; the HTTP/1.0 row above does without it.
        QTest::newRow("HTTP/1.1 without host")
            << QByteArray("GET / HTTP/1.1\r\nAccept: */*\r\n\r\n") << Outcome::Malformed;
        QTest::newRow("two hosts")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n") << Outcome::Malformed;
        // The head itself is in order; the announced body of 5 bytes is what makes it fail.
        QTest::newRow("announces a body")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello")
            << Outcome::Malformed;
        QTest::newRow("chunked body")
            << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n")
            << Outcome::Malformed;

        // Five bytes plus the limit, and no line end: the size has to be checked before the line
        // is complete, or this would stay incomplete for ever.
        QByteArray longLine = "GET /" + QByteArray(RelayRequestHead::kMaxHeadBytes, 'a');
        QTest::newRow("endless request line") << longLine << Outcome::TooLarge;
        QByteArray manyFields = "GET / HTTP/1.1\r\nHost: a\r\n";
        // With Host in front this makes kMaxHeaderFields + 1 fields, one past the limit.
        for (int i = 0; i < RelayRequestHead::kMaxHeaderFields; ++i) {
            manyFields += "X-" + QByteArray::number(i) + ": 1\r\n";
        }
        QTest::newRow("too many fields") << manyFields + "\r\n" << Outcome::TooLarge;
        QByteArray bigValue =
            "GET / HTTP/1.1\r\nHost: a\r\nX-A: " + QByteArray(RelayRequestHead::kMaxHeadBytes, 'v');
        QTest::newRow("oversized field") << bigValue + "\r\n\r\n" << Outcome::TooLarge;
    }

    void outcome() {
        QFETCH(QByteArray, bytes);
        QFETCH(Outcome, expected);
        RelayRequestHead head;
        qsizetype length = -1;
        QCOMPARE(RelayRequestHead::parse(bytes, head, length), expected);
    }

    void completeHeadHasItsParts() {
        const QByteArray bytes = "GET /a/b.m3u8?t=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nICY-MetaData: 1"
                                 "\r\nAccept: a\r\naccept: b\r\n\r\ntrailing";
        RelayRequestHead head;
        qsizetype length = 0;
        QCOMPARE(RelayRequestHead::parse(bytes, head, length), Outcome::Complete);
        // "trailing" has 8 bytes, so the length covers the head with its empty line and leaves
        // what follows to the caller.
        QCOMPARE(length, bytes.size() - 8);
        QCOMPARE(head.method, QByteArray("GET"));
        QCOMPARE(head.target, QByteArray("/a/b.m3u8?t=1"));
        QCOMPARE(head.version, QByteArray("HTTP/1.1"));
        // Names match regardless of case: sent as ICY-MetaData, asked for in lower case.
        QCOMPARE(head.value("icy-metadata"), QByteArray("1"));
        // Repeated fields are joined in the order they came, with a comma and a blank unless
        // another separator is given.
        QCOMPARE(head.value("accept"), QByteArray("a, b"));
        QCOMPARE(head.value("accept", ","), QByteArray("a,b"));
        QVERIFY(head.has("host"));
        QVERIFY(!head.has("range"));
    }
};

QTEST_GUILESS_MAIN(TestRelayRequestHead)
#include "tst_relay_request_head.moc"
