/*
 * Checks how a raw stream title becomes text fit to show, how its length is bounded, and how it is
 * divided into artist and song. Table rows give input and expected result: one function decodes
 * the bytes, removes control characters, trims and cuts, and the split works on text that is
 * already decoded.
 */
#include "platform/stream_title.h"

#include <QTest>

class TestStreamTitle : public QObject {
    Q_OBJECT

private slots:
    void sanitizes_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("Artist - Song") << QStringLiteral("Artist - Song");
        QTest::newRow("utf-8") << QByteArray("周杰伦 - 晴天") << QStringLiteral("周杰伦 - 晴天");
        // The first \xe9 is not valid UTF-8, so the whole title is read as Latin-1; the proper
        // UTF-8 é in Olé (C3 A9) therefore turns into two characters.
        QTest::newRow("latin-1 fallback")
            << QByteArray("Caf\xe9 Olé \xff") << QStringLiteral("Café OlÃ© ÿ");
        // The escape byte goes, but the printable rest of the sequence, [31m, stays.
        QTest::newRow("controls removed")
            << QByteArray("A\x01\x02\x1b[31m B\x7f") << QStringLiteral("A[31m B");
        QTest::newRow("line breaks are spaces")
            << QByteArray("  One\r\n\tTwo  ") << QStringLiteral("One Two");
        // C2 85 is the next-line control U+0085 and counts as a line break, so it turns into a
        // space; C2 9B is U+009B and vanishes.
        QTest::newRow("c1 controls removed")
            << QByteArray("x\xc2\x85y\xc2\x9bz") << QStringLiteral("x yz");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("only controls") << QByteArray("\x01\x02\n\x03") << QString();
        QTest::newRow("nul inside") << QByteArray("A\0B", 3) << QStringLiteral("AB");
        // Once a space before a byte order mark was kept, and the title ended in it.
        QTest::newRow("byte order mark after a space")
            << QByteArray("A \xef\xbb\xbf") << QStringLiteral("A");
    }

    void sanitizes() {
        QFETCH(QByteArray, raw);
        QFETCH(QString, expected);
        QCOMPARE(StreamTitle::sanitize(raw), expected);
    }

    // A station that sends kilobytes of title must not fill the screen or the history.
    void boundsLongTitles_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("10 KiB ascii") << QByteArray(10 * 1024, 'x') << QString(1024, u'x');
        // 1023 bytes and a three-byte character that the bound cuts: the character goes whole.
        QTest::newRow("cut inside a character")
            << QByteArray(1023, 'a') + QByteArray("中中") << QString(1023, u'a');
        // Not valid UTF-8, so read as Latin-1; each é takes two bytes once encoded, and 512 of
        // them fill the 1024 bytes.
        QTest::newRow("latin-1 grows in utf-8")
            << QByteArray(1024, '\xe9') << QString(512, QChar(0xe9));
    }

    void boundsLongTitles() {
        QFETCH(QByteArray, raw);
        QFETCH(QString, prefix);
        const QString title = StreamTitle::sanitize(raw);
        // The bound counts UTF-8 bytes, not characters.
        QVERIFY(title.toUtf8().size() <= StreamTitle::kMaxBytes);
        QCOMPARE(title, prefix);
    }

    void splits_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("song");
        QTest::newRow("both") << QStringLiteral("Mira Solvane - Slow River")
                              << QStringLiteral("Mira Solvane") << QStringLiteral("Slow River");
        // The separator is a hyphen with a blank on both sides, so Jay-Z stays whole.
        QTest::newRow("hyphenated name")
            << QStringLiteral("Jay-Z - Song") << QStringLiteral("Jay-Z") << QStringLiteral("Song");
        QTest::newRow("no separator") << QStringLiteral("Morning News") << QString() << QString();
        // With two separators it is unclear where the artist ends, so there is no split.
        QTest::newRow("two separators") << QStringLiteral("A - B - C") << QString() << QString();
        QTest::newRow("empty side") << QStringLiteral(" - Song") << QString() << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }

    void splits() {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, song);
        const auto parts = StreamTitle::split(title);
        // An empty artist column stands for no split at all.
        QCOMPARE(parts.has_value(), !artist.isEmpty());
        if (parts) {
            QCOMPARE(parts->artist, artist);
            QCOMPARE(parts->song, song);
        }
    }
};

QTEST_GUILESS_MAIN(TestStreamTitle)
#include "tst_stream_title.moc"
