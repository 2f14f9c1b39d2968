/*
 * Encodes short tones with FFmpeg, damages or shortens the bytes in memory, and checks where
 * findWholeAudioFrames() puts the end of the last whole frame. The expected ends come from
 * ffprobe's packet list, so the code under test is measured against a separate parser. walk()
 * supplies the bytes through the same kind of read callback that a file would use. One data-driven
 * test covers the encodings, and a second one covers input without any frame.
 */
#include "recording/audio_frames.h"

#include "tests/support/test_audio.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

std::optional<WholeAudioFrames> walk(AudioFrameFormat format, const QByteArray &bytes) {
    return findWholeAudioFrames(
        format, bytes.size(), [&](qint64 offset, char *into, qint64 length) {
            // Reads like a file: a request across the end is cut short and one beyond it gives 0.
            // With 100 bytes, offset 90 and length 32, 10 bytes are copied.
            const qint64 count = std::clamp<qint64>(bytes.size() - offset, 0, length);
            std::memcpy(into, bytes.constData() + offset, static_cast<size_t>(count));
            return count;
        });
}

// Where FFmpeg's own parser says the file's frames end.
QList<qint64> frameEnds(const QString &path) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("packet=pos,size"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(60000);
    QList<qint64> ends;
    // Each line holds a packet's position and size. Their sum is the packet's end, whichever of
    // the two is printed first.
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        // The text after the last line feed is empty and has only one field, so it is passed over.
        if (fields.size() >= 2) {
            ends << fields.at(0).toLongLong() + fields.at(1).toLongLong();
        }
    }
    return ends;
}

} // namespace

// Where the whole frames of a recorded file end, checked against FFmpeg's own parser.
class TestAudioFrames : public QObject {
    Q_OBJECT

private:
    QTemporaryDir temp_;

    QString make(const QString &name, const QStringList &encoding) {
        const QString path = temp_.filePath(name);
        testaudio::makeTone(path, 3, encoding);
        return path;
    }

private slots:
    void endsAtTheLastWholeFrame_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encoding");
        QTest::addColumn<int>("format");
        // The format travels through the test table as an int and is cast back after the fetch.
        const auto mpeg = static_cast<int>(AudioFrameFormat::Mpeg);
        QTest::newRow("MP3, 128 kb/s")
            << "a.mp3" << QStringList{"-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"} << mpeg;
        QTest::newRow("MP3, MPEG-2 at 22.05 kHz")
            << "b.mp3"
            << QStringList{"-c:a", "libmp3lame", "-ar", "22050", "-b:a", "32k", "-f", "mp3"}
            << mpeg;
        QTest::newRow("MP2") << "c.mp2" << QStringList{"-c:a", "mp2", "-b:a", "192k", "-f", "mp2"}
                             << mpeg;
        QTest::newRow("ADTS AAC") << "d.aac"
                                  << QStringList{"-c:a", "aac", "-b:a", "96k", "-f", "adts"}
                                  << static_cast<int>(AudioFrameFormat::Adts);
    }

    void endsAtTheLastWholeFrame() {
        QFETCH(QString, name);
        QFETCH(QStringList, encoding);
        QFETCH(int, format);
        const QString path = make(name, encoding);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        const QList<qint64> ends = frameEnds(path);
        // The steps below use the ends with index 3 and 10, so a failed ffprobe run must stop the
        // test here.
        QVERIFY(ends.size() > 20);
        const auto frames = static_cast<AudioFrameFormat>(format);

        // An untouched file ends in a whole frame, so nothing may be taken off.
        QCOMPARE(walk(frames, whole)->end, whole.size());
        // Cut anywhere: the end is FFmpeg's last frame end at or before the cut.
        for (qint64 cut = ends.at(3) + 5; cut < whole.size(); cut += 997) {
            const std::optional<WholeAudioFrames> found = walk(frames, whole.left(cut));
            QVERIFY(found);
            // upper_bound gives the first end after the cut, and the one before it is wanted: with
            // ends 400, 800 and 1200, both a cut at 800 and one at 1000 give 800. The loop starts
            // beyond the fourth end, so there is an end to step back to.
            const qint64 expected = *std::prev(std::upper_bound(ends.cbegin(), ends.cend(), cut));
            QCOMPARE(found->end, expected);
        }
        // Joined in the middle of a frame, as a live stream is.
        const QByteArray joined = whole.mid(ends.at(3) + 7);
        // These bytes begin 7 bytes into the fifth frame, so the search has to find the next real
        // header first.
        QCOMPARE(walk(frames, joined)->end, joined.size());
        // A glitch in the middle is skipped, not taken for the end.
        const QByteArray glitch = whole.left(ends.at(10)) +
                                  QByteArray("\xff\xfb junk \xff\xf1\0\0", 12) +
                                  whole.mid(ends.at(10));
        // The inserted bytes hold FF FB and FF F1, which look like the start of an MPEG and of an
        // ADTS header. Their length is given as 12 because they end in zero bytes.
        QCOMPARE(walk(frames, glitch)->end, glitch.size());
        // An ID3v1 tag after the last frame stays.
        const QByteArray tagged = whole + "TAG" + QByteArray(125, ' ');
        // "TAG" and 125 spaces make the 128 bytes of an ID3v1 tag.
        QCOMPARE(walk(frames, tagged)->end, tagged.size());
    }

    void noiseHasNoFrames() {
        QByteArray noise(64000, '\0');
        for (qsizetype i = 0; i < noise.size(); ++i) {
            // The values run from 0 to 250, so 0xFF, the first byte of both kinds of frame header,
            // does not occur.
            noise[i] = static_cast<char>((i * 7919) % 251);
        }
        QVERIFY(!walk(AudioFrameFormat::Mpeg, noise));
        QVERIFY(!walk(AudioFrameFormat::Adts, noise));
        QVERIFY(!walk(AudioFrameFormat::Mpeg, {}));
    }
};

QTEST_GUILESS_MAIN(TestAudioFrames)
#include "tst_audio_frames.moc"
