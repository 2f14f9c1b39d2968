/*
 * Feeds playlist text to checkedCachePlaylist() and checks what comes back: the cleaned text, the
 * files it names and the number of segments, or nothing when a line is refused. One test takes a
 * playlist with keys, a map and a discontinuity through the check twice. The table of refusals
 * changes one thing at a time, and the last test leaves out the header.
 */
#include "recording/cache_playlist.h"

#include <QTest>

namespace {

// Stands before the lines of the accepted playlist and of each refused row, so that a refusal
// comes from the row's own lines.
const QByteArray kHead = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n"
                         "#EXT-X-MEDIA-SEQUENCE:0\n";

} // namespace

// A cache folder's playlist reaches FFmpeg only as the archive writes it.
class TestCachePlaylist : public QObject {
    Q_OBJECT

private slots:
    void archivePlaylistPasses() {
        const QByteArray text = kHead +
                                "#EXT-X-KEY:METHOD=AES-128,URI=\"asset-0.key\",IV=0x00ff\n"
                                "#EXT-X-MAP:URI=\"asset-1.mp4\"\n#EXTINF:1.984,\nasset-2.m4s\n"
                                "#EXT-X-DISCONTINUITY\n#EXT-X-KEY:METHOD=NONE\n"
                                "#EXTINF:2,\r\nasset-3.ts\r\n";
        const std::optional<CachePlaylist> playlist = checkedCachePlaylist(text);
        QVERIFY(playlist);
        QCOMPARE(playlist->segments, 2);
        // Files are listed in the order of the text, keys and map included, while the count above
        // takes in only the two media segments.
        QCOMPARE(playlist->files,
                 QStringList({"asset-0.key", "asset-1.mp4", "asset-2.m4s", "asset-3.ts"}));
        // The input ends in CR LF and has no end tag; the result ends its lines with a plain line
        // feed and adds the tag.
        QVERIFY(playlist->text.endsWith("asset-3.ts\n#EXT-X-ENDLIST\n"));
        // An ended playlist is ended once.
        QCOMPARE(checkedCachePlaylist(playlist->text)->text, playlist->text);
    }

    void anythingElseIsRefused_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("absolute path") << QByteArray("#EXTINF:4,\n/home/a/Music/song.mp3\n");
        QTest::newRow("parent folder") << QByteArray("#EXTINF:4,\n../asset-0.ts\n");
        QTest::newRow("folder below") << QByteArray("#EXTINF:4,\nx/asset-0.ts\n");
        QTest::newRow("other protocol") << QByteArray("#EXTINF:4,\nfile:asset-0.ts\n");
        QTest::newRow("data") << QByteArray("#EXTINF:4,\ndata:,abc\n");
        QTest::newRow("another name") << QByteArray("#EXTINF:4,\nsegment.ts\n");
        QTest::newRow("another extension") << QByteArray("#EXTINF:4,\nasset-0.mp3\n");
        QTest::newRow("key elsewhere")
            << QByteArray("#EXT-X-KEY:METHOD=AES-128,URI=\"/etc/key\",IV=0x1\n"
                          "#EXTINF:4,\nasset-0.ts\n");
        QTest::newRow("map elsewhere")
            << QByteArray("#EXT-X-MAP:URI=\"../asset-1.mp4\"\n#EXTINF:4,\nasset-0.m4s\n");
        QTest::newRow("variant") << QByteArray("#EXT-X-STREAM-INF:BANDWIDTH=1\nasset-0.ts\n");
        QTest::newRow("other tag") << QByteArray("#EXT-X-PLAYLIST-TYPE:VOD\n");
        QTest::newRow("segment without duration") << QByteArray("asset-0.ts\n");
        // A duration announces a segment, so the text may not stop right after it.
        QTest::newRow("duration without segment") << QByteArray("#EXTINF:4,\n");
        QTest::newRow("no number") << QByteArray("#EXTINF:x,\nasset-0.ts\n");
    }

    void anythingElseIsRefused() {
        QFETCH(QByteArray, lines);
        QVERIFY(!checkedCachePlaylist(kHead + lines));
    }

    void headerComesFirst() {
        // These are well-formed segment lines, refused for want of the header before them.
        QVERIFY(!checkedCachePlaylist("#EXTINF:4,\nasset-0.ts\n"));
        QVERIFY(!checkedCachePlaylist(""));
    }
};

QTEST_GUILESS_MAIN(TestCachePlaylist)
#include "tst_cache_playlist.moc"
