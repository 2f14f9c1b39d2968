/*
 * Feeds hand-built ID3v2 tags to a parser and checks the title line and timestamp it reads. The
 * builders nest: a payload goes into a frame, and frames go into a tag whose header size is
 * computed from them, so the sizes agree unless a row writes or cuts bytes itself. One table
 * covers encodings, versions, flags and damaged input, and a second test checks that very long
 * titles are bounded.
 */
#include "platform/id3_tag.h"
#include "platform/stream_title.h"

#include <QTest>

namespace {

// Seven bits per byte with the top bit clear: 200 becomes 00 00 01 48, since 200 is 1 * 128 + 72.
// Only 28 bits fit, and higher ones are dropped.
QByteArray syncSafe(qint64 value) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[3 - i] = char((value >> (7 * i)) & 0x7f);
    }
    return out;
}

// Negative values work too: the shift keeps the sign, so -1 fills each byte with 0xFF. The
// timestamp row for 33 bits depends on this.
QByteArray bigEndian(qint64 value, int bytes) {
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i) {
        out[bytes - 1 - i] = char((value >> (8 * i)) & 0xff);
    }
    return out;
}

// A frame of version 2.3 (plain size) or 2.4 (syncsafe size), with its two flag bytes.
QByteArray frame(int version, const char *id, const QByteArray &data, char format = 0) {
    // Below 128 both forms give the same four bytes, so only longer frames can show a parser
    // mixing them up.
    const QByteArray size = version == 4 ? syncSafe(data.size()) : bigEndian(data.size(), 4);
    return QByteArray(id, 4) + size + QByteArray(1, '\0') + QByteArray(1, format) + data;
}

// Version 2.2 has three-letter ids, a plain three-byte size and no flag bytes.
QByteArray frame22(const char *id, const QByteArray &data) {
    return QByteArray(id, 3) + bigEndian(data.size(), 3) + data;
}

// The size counts only what follows the ten-byte header.
QByteArray tag(int version, const QByteArray &frames, char flags = 0) {
    return QByteArray("ID3") + char(version) + '\0' + flags + syncSafe(frames.size()) + frames;
}

// The first byte names the encoding: 0 is Latin-1, 1 UTF-16 with a byte order mark, 2 UTF-16
// big-endian, 3 UTF-8.
QByteArray text(char encoding, const QByteArray &bytes) {
    return QByteArray(1, encoding) + bytes;
}

// Owner name, a NUL to end it, then the ticks in eight bytes.
QByteArray stamp(qint64 ticks) {
    return frame(4, "PRIV", QByteArray(Id3Tag::kTimestampOwner) + '\0' + bigEndian(ticks, 8));
}

QByteArray utf16(const QString &value, bool littleEndian) {
    QByteArray out;
    for (const QChar c : value) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xff);
        // Starting from an empty QByteArray makes + append bytes; low + high alone would add two
        // integers.
        out += littleEndian ? QByteArray{} + low + high : QByteArray{} + high + low;
    }
    return out;
}

// Unsynchronisation: a zero byte after every 0xFF.
QByteArray unsynchronised(const QByteArray &bytes) {
    // For example ff ff 20 becomes ff 00 ff 00 20.
    QByteArray out;
    for (const char c : bytes) {
        out += c;
        if (uchar(c) == 0xFF) {
            out += '\0';
        }
    }
    return out;
}

} // namespace

class TestId3Tag : public QObject {
    Q_OBJECT

private slots:
    void reads_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isTag");
        // A null string: the tag names no title.
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("timestamp");

        const QByteArray song = frame(4, "TIT2", text(3, "Slow River"));
        const QByteArray artist = frame(4, "TPE1", text(3, "Mira Solvane"));

        QTest::newRow("segment tag")
            << tag(4, stamp(2700000) + artist + song) << true
            << QStringLiteral("Mira Solvane - Slow River") << qint64(2700000);
        // -1 stands for no timestamp. It cannot be mistaken for a real one, since those are cut to
        // 33 bits.
        QTest::newRow("only a song")
            << tag(4, song) << true << QStringLiteral("Slow River") << qint64(-1);
        // Eight bytes of 0xFF go in and 2^33 - 1, or 8589934591, comes out: the upper 31 bits are
        // ignored.
        QTest::newRow("timestamp wraps at 33 bits")
            << tag(4, stamp(-1)) << true << QString() << qint64((qint64(1) << 33) - 1);
        // Twelve bytes take in the NUL after the eleven letters, so the frame is well formed and
        // only its owner differs.
        QTest::newRow("another owner's PRIV")
            << tag(4, frame(4, "PRIV", QByteArray("com.example\0", 12) + bigEndian(5, 8)) + song)
            << true << QStringLiteral("Slow River") << qint64(-1);
        QTest::newRow("PRIV cut short")
            << tag(4, frame(4, "PRIV", QByteArray(Id3Tag::kTimestampOwner) + '\0' + "abc")) << true
            << QString() << qint64(-1);
        // The literal is empty but not null: the tag does name a title, an empty one.
        QTest::newRow("empty title")
            << tag(4, frame(4, "TIT2", text(3, ""))) << true << QStringLiteral("") << qint64(-1);
        QTest::newRow("first of several values")
            << tag(4, frame(4, "TIT2", text(3, QByteArray("One\0Two", 7)))) << true
            << QStringLiteral("One") << qint64(-1);

        // Encodings 0 to 3, and what stations write instead.
        QTest::newRow("latin-1") << tag(4, frame(4, "TIT2", text(0, "Caf\xe9"))) << true
                                 << QStringLiteral("Café") << qint64(-1);
        // Valid UTF-8 wins over a declared Latin-1. The row above keeps its Latin-1 reading
        // because a lone e9 byte is not valid UTF-8, and the row below falls back to Latin-1 for
        // the same reason.
        QTest::newRow("utf-8 declared latin-1") << tag(4, frame(4, "TIT2", text(0, "晴天"))) << true
                                                << QStringLiteral("晴天") << qint64(-1);
        QTest::newRow("latin-1 declared utf-8") << tag(4, frame(4, "TIT2", text(3, "Caf\xe9")))
                                                << true << QStringLiteral("Café") << qint64(-1);
        QTest::newRow("utf-16 little-endian with bom")
            << tag(3,
                   frame(3, "TIT2", text(1, "\xff\xfe" + utf16(QStringLiteral("晴天 Día"), true))))
            << true << QStringLiteral("晴天 Día") << qint64(-1);
        QTest::newRow("utf-16 big-endian with bom")
            << tag(3, frame(3, "TIT2", text(1, "\xfe\xff" + utf16(QStringLiteral("晴天"), false))))
            << true << QStringLiteral("晴天") << qint64(-1);
        QTest::newRow("utf-16be") << tag(4, frame(4, "TIT2",
                                                  text(2, utf16(QStringLiteral("晴天"), false) +
                                                              QByteArray(2, '\0'))))
                                  << true << QStringLiteral("晴天") << qint64(-1);
        // d8 00 is half a surrogate pair, 00 41 is "A" and the fifth byte has no partner; only "A"
        // survives.
        QTest::newRow("utf-16 odd length and a lone surrogate")
            << tag(4, frame(4, "TIT2", text(2, QByteArray("\xd8\x00\x00\x41\x00", 5)))) << true
            << QStringLiteral("A") << qint64(-1);
        QTest::newRow("unknown encoding")
            << tag(4, frame(4, "TIT2", text(7, "Slow"))) << true << QString() << qint64(-1);
        // The 01 and 1b bytes vanish, the line break turns into a space, and "[2J" stays as
        // ordinary text.
        QTest::newRow("control characters") << tag(4, frame(4, "TIT2", text(3, "A\x01\x1b[2J\nB")))
                                            << true << QStringLiteral("A[2J B") << qint64(-1);

        // Older versions and the tag's own flags.
        QTest::newRow("version 2.2")
            << tag(2, frame22("TP1", text(0, "Mira")) + frame22("TT2", text(0, "River"))) << true
            << QStringLiteral("Mira - River") << qint64(-1);
        // In version 2.2 the 0x40 flag means compression, and the tag cannot be read. From 2.3 on
        // the same bit announces an extended header, as in the rows further down.
        QTest::newRow("version 2.2 compression")
            << tag(2, frame22("TT2", text(0, "River")), 0x40) << true << QString() << qint64(-1);
        // The frame's size was taken before the zero bytes went in: it says 5 while 7 bytes
        // follow. The whole tag therefore has to be restored before its frames are walked.
        QTest::newRow("version 2.3 unsynchronised tag")
            << tag(3, unsynchronised(frame(3, "TIT2", text(0, "\xff\xff x"))), char(0x80)) << true
            << QStringLiteral("ÿÿ x") << qint64(-1);
        // Here the frame's size, 11, covers four bytes of original length and seven bytes of
        // stuffed text. The length has to be skipped and the zeros removed within this frame
        // alone.
        QTest::newRow("version 2.4 unsynchronised frame with its length")
            << tag(4, frame(4, "TIT2", syncSafe(5) + unsynchronised(text(0, "\xff\xff x")), 0x03))
            << true << QStringLiteral("ÿÿ x") << qint64(-1);
        // In version 2.3 the extended header's size leaves out its own four bytes, so 6 means
        // skipping ten. In 2.4 it includes them, so the same 6 in the next row means skipping six.
        QTest::newRow("version 2.3 extended header")
            << tag(3, bigEndian(6, 4) + QByteArray(6, '\0') + frame(3, "TIT2", text(0, "X")), 0x40)
            << true << QStringLiteral("X") << qint64(-1);
        QTest::newRow("version 2.4 extended header")
            << tag(4, syncSafe(6) + QByteArray("\x01\x00", 2) + frame(4, "TIT2", text(0, "X")),
                   0x40)
            << true << QStringLiteral("X") << qint64(-1);
        QTest::newRow("extended header past the end")
            << tag(4, syncSafe(1000) + QByteArray(2, '\0') + song, 0x40) << true << QString()
            << qint64(-1);
        // The 0x20 flag puts one group byte before the text, here "G", which must not end up in
        // the title.
        QTest::newRow("grouped frame") << tag(3, frame(3, "TIT2", "G" + text(0, "X"), 0x20)) << true
                                       << QStringLiteral("X") << qint64(-1);
        QTest::newRow("compressed frame")
            << tag(4, frame(4, "TIT2", text(0, "X"), 0x08)) << true << QString() << qint64(-1);
        // An unreadable frame is stepped over by its size, and the search goes on with the next
        // one.
        QTest::newRow("encrypted frame, then a plain one")
            << tag(3, frame(3, "TIT2", text(0, "X"), 0x40) + frame(3, "TIT2", text(0, "Y"))) << true
            << QStringLiteral("Y") << qint64(-1);

        // Sizes and bytes that do not add up.
        QTest::newRow("not a tag")
            << QByteArray("\xff\xf1\x50\x80 ADTS audio") << false << QString() << qint64(-1);
        QTest::newRow("shorter than a header")
            << QByteArray("ID3\x04") << false << QString() << qint64(-1);
        QTest::newRow("version 5") << QByteArray("ID3\x05\x00\x00\x00\x00\x00\x00", 10) << false
                                   << QString() << qint64(-1);
        // 0x80 has its top bit set, which a syncsafe size cannot have. In the tag header this
        // rejects the input; in a frame, as in the next row, the tag still counts but yields no
        // title.
        QTest::newRow("tag size not syncsafe")
            << QByteArray("ID3\x04\x00\x00\x00\x00\x00\x80", 10) + song << false << QString()
            << qint64(-1);
        QTest::newRow("frame size not syncsafe")
            << tag(4, QByteArray("TIT2\x00\x00\x00\x90\x00\x00", 10) + text(3, "X")) << true
            << QString() << qint64(-1);
        // The frame claims 200000 bytes, and the text that is there is still used.
        QTest::newRow("frame past the tag's end")
            << tag(4, QByteArray("TIT2", 4) + syncSafe(200000) + QByteArray(2, '\0') +
                          text(3, "Slow River"))
            << true << QStringLiteral("Slow River") << qint64(-1);
        // Tag header, frame header and encoding byte take 10 + 10 + 1 bytes, so a cut at 25 leaves
        // the four letters of "Slow".
        QTest::newRow("tag past the input's end")
            << (QByteArray("ID3\x04\x00\x00", 6) + syncSafe(100000) + song).left(25) << true
            << QStringLiteral("Slow") << qint64(-1);
        // The last character loses one of its three bytes and is dropped. The cut must not make
        // the text count as invalid UTF-8 and be read as Latin-1.
        QTest::newRow("cut inside a character")
            << tag(4, frame(4, "TIT2", text(3, "ab晴天"))).chopped(1) << true
            << QStringLiteral("ab晴") << qint64(-1);
        QTest::newRow("garbage frame id")
            << tag(4, QByteArray("ti\x01\x02", 4) + song) << true << QString() << qint64(-1);
        // Zeros where an id should be end the walk, so the song behind them is not reached.
        QTest::newRow("padding ends the frames")
            << tag(4, QByteArray(20, '\0') + song) << true << QString() << qint64(-1);
        QByteArray many;
        // Uses up the whole frame allowance, which makes the title one frame too late. The limit
        // bounds the work for a tag stuffed with tiny frames.
        for (int i = 0; i < Id3Tag::kMaxFrames; ++i) {
            many += frame(4, "TXXX", text(0, "x"));
        }
        QTest::newRow("title after the frame limit")
            << tag(4, many + song) << true << QString() << qint64(-1);
    }

    void reads() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isTag);
        QFETCH(QString, title);
        QFETCH(qint64, timestamp);
        const auto parsed = Id3Tag::parse(bytes);
        QCOMPARE(parsed.has_value(), isTag);
        if (!parsed) {
            return;
        }
        const auto shown = parsed->streamTitle();
        // Compared separately because a null and an empty QString are equal to each other;
        // QCOMPARE on the strings would miss the difference.
        QCOMPARE(shown.has_value(), !title.isNull());
        if (shown) {
            QCOMPARE(*shown, title);
        }
        QCOMPARE(parsed->timestamp.value_or(-1), timestamp);
    }

    // A station that sends ten kilobytes of title, whole or cut by the segment head's bound.
    void boundsLongTitles_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("cutAt");
        QTest::newRow("utf-8 whole") << 3 << -1;
        // After 21 bytes of headers this leaves 8171 bytes of text: 2723 whole characters and two
        // bytes of the next.
        QTest::newRow("utf-8 cut") << 3 << 8 * 1024;
        QTest::newRow("utf-16 whole") << 2 << -1;
        QTest::newRow("utf-16 cut") << 2 << 8 * 1024 + 1;
    }

    void boundsLongTitles() {
        QFETCH(int, encoding);
        QFETCH(int, cutAt);
        // 10240 characters make 30720 bytes in UTF-8 and 20480 in UTF-16.
        const QString long10k(10 * 1024, u'晴');
        const QByteArray value = encoding == 3 ? long10k.toUtf8() : utf16(long10k, false);
        QByteArray bytes = tag(4, frame(4, "TIT2", text(char(encoding), value)));
        if (cutAt > 0) {
            bytes.truncate(cutAt);
        }
        const auto parsed = Id3Tag::parse(bytes);
        QVERIFY(parsed && parsed->streamTitle());
        const QString title = *parsed->streamTitle();
        QVERIFY(!title.isEmpty());
        // The bound counts UTF-8 bytes, whichever encoding the tag used.
        QVERIFY(title.toUtf8().size() <= StreamTitle::kMaxBytes);
        // Every character has to be the original one, so neither the input's cut nor the
        // shortening may leave a replacement character or half a character at the end.
        QVERIFY(title.count(u'晴') == title.size());
    }
};

QTEST_GUILESS_MAIN(TestId3Tag)
#include "tst_id3_tag.moc"
