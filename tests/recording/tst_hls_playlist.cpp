/*
 * Qt tests for the HLS playlist helpers, HlsMediaParser and HlsArchive::pollDelay. Most are
 * table-driven: a slot ending in _data adds named rows, and Qt Test runs the slot of the same name
 * once per row, where QFETCH reads the columns by name and type. Failures arrive as thrown
 * HlsError objects, which failureOf turns into message text, so a single "expected" column can
 * hold either a result or an error message. No state is shared between the tests; the parser tests
 * build a fresh parser for each run.
 */
#include "platform/hls/hls_error.h"
#include "platform/hls/hls_media_parser.h"
#include "platform/hls/hls_playlist.h"
#include "recording/hls_archive.h"

#include <QTest>

#include <functional>
#include <limits>

namespace {

// The message of the HlsError `call` throws, or "" when it throws none.
QString failureOf(const std::function<void()> &call) {
    // Only HlsError is caught, so an exception of another type leaves the helper and cannot pass
    // for an expected message. An HlsError with an empty message would look like success to the
    // callers.
    try {
        call();
    } catch (const HlsError &e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestHlsPlaylist : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds tests through the meta-object, so they must stay private slots, and a table
    // must be named exactly like its test plus "_data".
    void attributes_data();
    void attributes();
    void tooManyAttributesFail();
    void ranges_data();
    void ranges();
    void resolve_data();
    void resolve();
    void variantChoice_data();
    void variantChoice();
    void pollDelay_data();
    void pollDelay();
    void ivs();
    void numbers_data();
    void numbers();
    void mediaLines();
    void drmIsRefused_data();
    void drmIsRefused();
};

void TestHlsPlaylist::attributes_data() {
    QTest::addColumn<QString>("text");
    // Names and values alternate in one flat list, which attributes() folds back into an
    // HlsAttributes.
    QTest::addColumn<QStringList>("pairs");
    QTest::newRow("plain and quoted")
        << R"(METHOD=AES-128,URI="a,b.key",IV=0x01)"
        << QStringList{"IV", "0x01", "METHOD", "AES-128", "URI", "a,b.key"};
    QTest::newRow("later replaces earlier") << "A=1,A=2" << QStringList{"A", "2"};
    // In "abcD=1" the name only starts at D, and "e=2" has no upper-case letter to start from, so
    // it yields no entry.
    QTest::newRow("lower-case names skipped up to the upper-case tail")
        << "abcD=1,e=2" << QStringList{"D", "1"};
    // The stray opening quote is dropped and the comma still ends the value, so Y survives as an
    // attribute of its own.
    QTest::newRow("unclosed quote runs to the comma")
        << R"(URI="x,Y=2)" << QStringList{"URI", "x", "Y", "2"};
    QTest::newRow("empty value") << "A=,B=1" << QStringList{"A", "", "B", "1"};
    QTest::newRow("nothing") << "no attributes here" << QStringList{};
}

void TestHlsPlaylist::attributes() {
    QFETCH(QString, text);
    QFETCH(QStringList, pairs);
    HlsAttributes expected;
    // Stepping by two with i + 1 in the bound keeps the second index valid; an empty list leaves
    // the expectation empty.
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        expected.insert(pairs[i], pairs[i + 1]);
    }
    QCOMPARE(hlsAttributes(text), expected);
}

void TestHlsPlaylist::tooManyAttributesFail() {
    QString text;
    // The inclusive bound makes one attribute more than the limit. The names A0, A1, ... differ,
    // because repeats would replace each other and might not reach it.
    for (int i = 0; i <= kHlsMaxAttributes; ++i) {
        text += QStringLiteral("A%1=1,").arg(i);
    }
    QCOMPARE(failureOf([&] { (void)hlsAttributes(text); }),
             QStringLiteral("Invalid HLS attribute list"));
}

void TestHlsPlaylist::ranges_data() {
    QTest::addColumn<QString>("spec");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("expected");
    // The explicit @0 wins over the offset argument 7. The end is inclusive: 0 + 1000 - 1 = 999.
    QTest::newRow("with offset") << "1000@0" << qint64(7) << "bytes=0-999";
    // Without an "@" part the range starts at the offset argument: 1000 to 1000 + 1000 - 1 = 1999.
    QTest::newRow("default offset") << "1000" << qint64(1000) << "bytes=1000-1999";
    QTest::newRow("zero length") << "0@0" << qint64(0) << "Invalid HLS byte range";
    QTest::newRow("negative offset") << "10@-1" << qint64(0) << "Invalid HLS byte range";
    QTest::newRow("two offsets") << "10@1@2" << qint64(0) << "Invalid HLS byte range";
    // The length is the largest qint64 and parses as a number; only adding offset 1 overflows,
    // hence the range message and not the number message.
    QTest::newRow("past 64 bits") << "9223372036854775807@1" << qint64(0)
                                  << "Invalid HLS byte range";
    QTest::newRow("number too large")
        << "99999999999999999999" << qint64(0) << "Invalid HLS number";
    QTest::newRow("not a number") << "ten" << qint64(0) << "Invalid HLS number";
}

void TestHlsPlaylist::ranges() {
    QFETCH(QString, spec);
    QFETCH(qint64, offset);
    QFETCH(QString, expected);
    QString actual;
    const QString failure = failureOf([&] { actual = hlsRange(spec, offset).header; });
    QCOMPARE(failure.isEmpty() ? actual : failure, expected);
}

void TestHlsPlaylist::resolve_data() {
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("expected");
    const QString bad = QStringLiteral("Unsupported HLS URI");
    QTest::newRow("relative") << "seg-1.ts"
                              << "http://h.test/a/b/seg-1.ts";
    // The base directory /a/b/ is two levels deep, so the third ".." has nothing left to remove
    // and the path stops at the root.
    QTest::newRow("dot segments stay on the host") << "../../../etc/passwd"
                                                   << "http://h.test/etc/passwd";
    QTest::newRow("absolute https") << "https://o.test/x.ts"
                                    << "https://o.test/x.ts";
    // A reference starting with "//" brings its own host but takes the scheme, http here, from the
    // base URL.
    QTest::newRow("network path") << "//o.test/x.ts"
                                  << "http://o.test/x.ts";
    QTest::newRow("file") << "file:///etc/passwd" << bad;
    QTest::newRow("data") << "data:,abc" << bad;
    QTest::newRow("user information") << "http://u:p@o.test/x.ts" << bad;
    QTest::newRow("no host") << "http:///x.ts" << bad;
}

void TestHlsPlaylist::resolve() {
    QFETCH(QString, reference);
    QFETCH(QString, expected);
    QString actual;
    const QString failure = failureOf([&] {
        actual =
            hlsResolve(QUrl(QStringLiteral("http://h.test/a/b/list.m3u8")), reference).toString();
    });
    QCOMPARE(failure.isEmpty() ? actual : failure, expected);
}

void TestHlsPlaylist::variantChoice_data() {
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<QString>("expected");
    // A blank line before #EXTM3U is tolerated. With no variant the result is an empty optional,
    // shown as "(none)".
    QTest::newRow("media playlist") << "\n#EXTM3U\n#EXTINF:2,\na.ts\n"
                                    << "(none)";
    QTest::newRow("variant") << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n\n#c\nv.m3u8\n"
                             << "v.m3u8";
    // The rendition wins even though the variant comes first, so a scan may not stop at the first
    // variant it meets.
    QTest::newRow("audio rendition after the variant wins")
        << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n"
           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"a.m3u8\"\n"
        << "a.m3u8";
    QTest::newRow("rendition without URI is passed over")
        << "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\"\n#EXT-X-STREAM-INF:B=1\nv.m3u8\n"
        << "v.m3u8";
    QTest::newRow("first variant stays") << "#EXTM3U\n#EXT-X-STREAM-INF:B=1\nv1.m3u8\n"
                                            "#EXT-X-STREAM-INF:B=2\nv2.m3u8\n"
                                         << "v1.m3u8";
    // "#X" counts as a comment and not as the URI, so the list ends with the variant still waiting
    // for one.
    QTest::newRow("variant without URI") << "#EXTM3U\n#EXT-X-STREAM-INF:B=1\n#X\n"
                                         << "HLS variant without URI";
    QTest::newRow("no header") << "#EXTINF:2,\na.ts\n"
                               << "Invalid HLS playlist";
    QTest::newRow("empty") << ""
                           << "Invalid HLS playlist";
    QTest::newRow("carriage returns") << "#EXTM3U\r\n#EXT-X-STREAM-INF:B=1\r\nv.m3u8\r\n"
                                      << "v.m3u8";
}

void TestHlsPlaylist::variantChoice() {
    QFETCH(QString, playlist);
    QFETCH(QString, expected);
    QString actual;
    const QString failure = failureOf([&] {
        // The placeholder keeps "no choice" distinct from an empty string, which is also what
        // actual holds after a throw.
        actual = hlsVariantChoice(hlsPlaylistLines(playlist.toUtf8()))
                     .value_or(QStringLiteral("(none)"));
    });
    QCOMPARE(failure.isEmpty() ? actual : failure, expected);
}

void TestHlsPlaylist::pollDelay_data() {
    QTest::addColumn<qint64>("target");
    QTest::addColumn<int>("seconds");
    QTest::newRow("1") << qint64(1) << 1;
    // The rows expect half the target, held between 1 and 10 seconds: 6 gives 3, 30 would give 15
    // but is capped at 10, and 1 still waits a full second.
    QTest::newRow("6") << qint64(6) << 3;
    QTest::newRow("30") << qint64(30) << 10;
    // Narrowing to int before applying the cap could turn this value into a wrong or negative
    // delay.
    QTest::newRow("huge") << std::numeric_limits<qint64>::max() << 10;
}

void TestHlsPlaylist::pollDelay() {
    QFETCH(qint64, target);
    QFETCH(int, seconds);
    QCOMPARE(HlsArchive::pollDelay(target).count(), seconds);
}

void TestHlsPlaylist::ivs() {
    // 26 is 0x1a, and 30 zeros before it make 32 hex digits, the 128 bits of an AES block.
    QCOMPARE(hlsSequenceIv(26), QStringLiteral("0x") + QString(30, QLatin1Char('0')) + "1a");
    // A valid IV comes back untouched: the upper-case X stays and the short value is not padded.
    QCOMPARE(hlsCheckedIv(QStringLiteral("0X00ff")), QStringLiteral("0X00ff"));
    // An IV is written into the local playlist as given, so nothing but hex digits may pass.
    QCOMPARE(failureOf([] { (void)hlsCheckedIv(QStringLiteral("0x1\r#EXT-X-KEY:URI=\"/x\"")); }),
             QStringLiteral("Invalid HLS IV"));
}

void TestHlsPlaylist::numbers_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << "6"
                           << "6";
    QTest::newRow("fraction rounds up") << "5.005"
                                        << "6";
    QTest::newRow("exponent") << "1e1"
                              << "10";
    // 1e300 is a finite double, but far too large for a 64-bit integer, so it must be refused
    // before conversion.
    QTest::newRow("huge") << "1e300"
                          << "Invalid HLS duration";
    QTest::newRow("infinity") << "inf"
                              << "Invalid HLS duration";
    QTest::newRow("hex") << "0x10"
                         << "Invalid HLS duration";
    QTest::newRow("empty") << ""
                           << "Invalid HLS duration";
}

void TestHlsPlaylist::numbers() {
    QFETCH(QString, duration);
    QFETCH(QString, expected);
    QString actual;
    const QString failure =
        failureOf([&] { actual = QString::number(hlsDurationCeiling(duration)); });
    QCOMPARE(failure.isEmpty() ? actual : failure, expected);
}

void TestHlsPlaylist::mediaLines() {
    HlsMediaParser parser(QUrl(QStringLiteral("http://h.test/l/list.m3u8")));
    QStringList identities;
    // Numbering starts at 7. The second all.ts has no offset and continues at 1000, where the
    // first ended. not-a-segment.ts follows no #EXTINF and yields nothing. other.ts has no earlier
    // range to continue from, so its implicit range fails.
    const QString playlist = QStringLiteral(
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n#EXT-X-TARGETDURATION:4\n#EXTINF:2,title\n"
        "#EXT-X-BYTERANGE:1000@0\nall.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:2,\n"
        "#EXT-X-BYTERANGE:1000\nall.ts\nnot-a-segment.ts\n#EXTINF:2,\n"
        "#EXT-X-BYTERANGE:5\nother.ts\n");
    QString failure;
    bool discontinuity = false;
    for (const QString &line : hlsPlaylistLines(playlist.toUtf8())) {
        failure = failureOf([&] {
            if (const auto segment = parser.feed(line)) {
                identities << segment->identity;
                // The flag is sticky, so a later segment without a discontinuity cannot clear it.
                discontinuity = discontinuity || segment->discontinuity;
            }
        });
        // Stopping here keeps the message, as the next successful feed would overwrite it with an
        // empty string.
        if (!failure.isEmpty()) {
            break;
        }
    }
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(identities, (QStringList{"7|http://h.test/l/all.ts|bytes=0-999",
                                      "8|http://h.test/l/all.ts|bytes=1000-1999"}));
    QVERIFY(discontinuity);
    QCOMPARE(failure, QStringLiteral("Invalid implicit HLS range"));
    QCOMPARE(parser.targetDuration(), std::optional<std::int64_t>(4));
}

void TestHlsPlaylist::drmIsRefused_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("sample-aes") << "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"";
    // AES-128 is not the reason for refusal here; the foreign KEYFORMAT is enough.
    QTest::newRow("key format") << "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.x\"";
}

void TestHlsPlaylist::drmIsRefused() {
    QFETCH(QString, line);
    HlsMediaParser parser(QUrl(QStringLiteral("http://h.test/list.m3u8")));
    // failureOf would keep only the message, and this test also checks the kind and the Chinese
    // text.
    try {
        (void)parser.feed(line);
        QFAIL("no failure");
    } catch (const HlsError &e) {
        QCOMPARE(e.kind(), HlsError::Kind::Unsupported);
        QCOMPARE(e.message(), QStringLiteral("HLS DRM/SAMPLE-AES recording is not supported"));
        QCOMPARE(e.chinese(), QStringLiteral("HLS DRM/SAMPLE-AES 录音不支持"));
    }
}

// The guiless main creates a QCoreApplication, so the tests need no display. The .moc include
// below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestHlsPlaylist)
#include "tst_hls_playlist.moc"
