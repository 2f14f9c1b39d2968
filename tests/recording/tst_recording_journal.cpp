/*
 * Checks a journal file that lists recordings in the recordings folder, together with the parser
 * and writer of its text. One test adds and removes entries and reads them back through a second
 * object, so that the file itself is judged. The others give the parser or the journal bad input:
 * entries that point elsewhere, broken text, too many entries, and a file that is not a regular
 * one. In all of these the expected answer is an empty list, not an error.
 */
#include "recording/recording_journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

JournalEntry entry(const QString &path, const QString &cacheFolder = {}) {
    JournalEntry entry;
    entry.path = path;
    entry.stationId = QStringLiteral("s1");
    // The slash, the curly quotes and the other text must come back unchanged from the JSON.
    entry.stationName = QStringLiteral("a/b “Jazz”");
    // Derived from the path because the parser drops an entry whose format and extension differ.
    entry.format =
        path.endsWith(QLatin1String(".aac")) ? QStringLiteral("aac") : QStringLiteral("mp3");
    entry.startedAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
    // QDateTime stops at milliseconds, so the last three digits are kept apart: .123 and 456 stand
    // for .123456.
    entry.startedAtMicros = 456;
    entry.cacheFolder = cacheFolder;
    return entry;
}

// The arguments are pasted into the JSON without escaping, so they must hold no quotes or
// backslashes. The defaults make a valid entry, which lets a row spoil just one field.
QByteArray journalWith(const QByteArray &path, const QByteArray &format = "mp3",
                       const QByteArray &cacheFolder = "",
                       const QByteArray &startedAt = "2025-03-01T14:05:09.123") {
    return R"({"recordings":[{"path":")" + path + R"(","stationId":"s1","stationName":"x",)" +
           R"("format":")" + format + R"(","startedAt":")" + startedAt + R"(","cacheFolder":")" +
           cacheFolder + R"("}]})";
}

} // namespace

class TestRecordingJournal : public QObject {
    Q_OBJECT

private slots:
    void addAndRemoveKeepTheFile() {
        QTemporaryDir root;
        RecordingJournal journal(root.path());
        QVERIFY(journal.entries().isEmpty());
        const JournalEntry direct = entry(QStringLiteral("2025-03-01/a_b_14-05-09.aac"));
        const JournalEntry hls = entry(QStringLiteral("2025-03-01/HLS_14-05-10-2.mp3"),
                                       QStringLiteral("1740837909000000-beef.hls"));
        QVERIFY(journal.add(direct));
        QVERIFY(journal.add(hls));
        // Adding a path that is already there replaces the entry and moves it to the end, so the
        // order becomes hls, direct.
        QVERIFY(journal.add(direct));
        // A new object knows only what is on disk, so this shows that add() has written the file.
        QCOMPARE(RecordingJournal(root.path()).entries(), (QList<JournalEntry>{hls, direct}));
        QVERIFY(journal.remove(direct.path));
        // Removing a path that was never added counts as success and leaves the rest alone.
        QVERIFY(journal.remove(QStringLiteral("2025-03-01/never.mp3")));
        QCOMPARE(journal.entries(), QList<JournalEntry>{hls});
        QVERIFY(journal.remove(hls.path));
        // Nothing in progress leaves nothing behind.
        QVERIFY(!QFile::exists(journal.filePath()));
        // Hidden files are listed too, so a leftover temporary file would show up here.
        QCOMPARE(
            QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    // Whatever the file says, an entry names nothing but a file in a day folder and a cache
    // folder directly in the recordings folder.
    void entriesOutsideTheirPlaceAreLeftOut_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("kept");
        QTest::newRow("direct") << journalWith("2025-03-01/a_14-05-09.mp3") << true;
        QTest::newRow("HLS") << journalWith("2025-03-01/a.mp3", "mp3", "17408-beef.hls") << true;
        QTest::newRow("AAC") << journalWith("2025-03-01/a.aac", "aac") << true;
        QTest::newRow("microseconds")
            << journalWith("2025-03-01/a.mp3", "mp3", "", "2025-03-01T14:05:09.123456") << true;
        QTest::newRow("up and out") << journalWith("../../home/x.mp3") << false;
        // Has the right depth, a day folder and one name, but the name leads back up.
        QTest::newRow("up in the name") << journalWith("2025-03-01/..") << false;
        QTest::newRow("absolute") << journalWith("/2025-03-01/a.mp3") << false;
        QTest::newRow("no day folder") << journalWith("a.mp3") << false;
        QTest::newRow("deeper") << journalWith("2025-03-01/x/a.mp3") << false;
        QTest::newRow("not a day") << journalWith("music/a.mp3") << false;
        QTest::newRow("another extension") << journalWith("2025-03-01/a.txt", "txt") << false;
        QTest::newRow("format and extension differ")
            << journalWith("2025-03-01/a.mp3", "aac") << false;
        QTest::newRow("cache up and out")
            << journalWith("2025-03-01/a.mp3", "mp3", "../1-beef.hls") << false;
        QTest::newRow("cache not named like ours")
            << journalWith("2025-03-01/a.mp3", "mp3", "music") << false;
        // Only an MP3 entry may name a cache folder; this folder name is fine in itself.
        QTest::newRow("AAC with a cache")
            << journalWith("2025-03-01/a.aac", "aac", "1-beef.hls") << false;
        QTest::newRow("bad time") << journalWith("2025-03-01/a.mp3", "mp3", "", "yesterday")
                                  << false;
        QTest::newRow("not an object")
            << QByteArray(R"({"recordings":["2025-03-01/a.mp3"]})") << false;
        // A missing field drops the entry; no default is put in its place.
        QTest::newRow("field missing")
            << QByteArray(R"({"recordings":[{"path":"2025-03-01/a.mp3","format":"mp3"}]})")
            << false;
        QTest::newRow("not JSON") << QByteArray("{\"recordings\":[") << false;
        // A parser that recursed without a limit could run out of stack on this.
        QTest::newRow("deeply nested") << QByteArray(100000, '[') << false;
    }

    void entriesOutsideTheirPlaceAreLeftOut() {
        QFETCH(QByteArray, text);
        QFETCH(bool, kept);
        // Each text holds at most one entry, so the size alone tells kept from dropped.
        QCOMPARE(parseRecordingJournal(text).size(), kept ? 1 : 0);
    }

    void tooManyEntriesAreNoJournal() {
        QList<JournalEntry> entries;
        // The "<=" makes one entry more than the limit.
        for (int i = 0; i <= RecordingJournal::kMaxEntries; ++i) {
            entries.append(entry(QStringLiteral("2025-03-01/a-%1.mp3").arg(i)));
        }
        // One entry too many voids the whole journal; it is not cut down to the limit. With the
        // last entry gone, the list is exactly at the limit and comes back complete.
        QCOMPARE(parseRecordingJournal(recordingJournalText(entries)), QList<JournalEntry>());
        entries.removeLast();
        QCOMPARE(parseRecordingJournal(recordingJournalText(entries)), entries);
    }

    // A journal that is a FIFO or a link is not read (and never waited for).
    void journalThatIsNoRegularFileIsNotRead_data() {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO") << true;
        QTest::newRow("link") << false;
    }

    void journalThatIsNoRegularFileIsNotRead() {
        QFETCH(bool, fifo);
        QTemporaryDir root;
        const QString path = root.filePath(RecordingJournal::kFileName);
        if (fifo) {
            // Opening a FIFO for reading blocks until a writer comes, and here none ever does.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else {
            const QString elsewhere = root.filePath(QStringLiteral("elsewhere.json"));
            QFile file(elsewhere);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The link's target is a valid journal, so an empty list can only mean that the link
            // was refused.
            file.write(journalWith("2025-03-01/a.mp3"));
            file.close();
            QVERIFY(QFile::link(elsewhere, path));
        }
        QVERIFY(RecordingJournal(root.path()).entries().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecordingJournal)
#include "tst_recording_journal.moc"
