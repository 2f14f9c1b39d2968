/*
 * Lays out in a recordings folder what a recorder that was killed may leave there, runs
 * recoverInterruptedRecordings() on it, and compares the returned list, the files, the journal and
 * the library's listing with what a next start should find. The helpers share `root_`; journal and
 * library objects are built anew for a call, so state passes between steps through the disk, as it
 * does between two program starts. A test writes files first, then their times and journal
 * entries, then calls recover(), and reads anything it needs from a cache folder before that,
 * because a successful recovery removes the folder. The last two tests get their leftovers from a
 * real recorder process killed with SIGKILL.
 */
#include "recording/recording_recovery.h"

#include "embedding/binary_messenger.h"
#include "platform/process_ffmpeg_session_runner.h"
#include "recording/kit_mp3_encoding.h"
#include "recording/own_files.h"
#include "recording/recording_journal.h"
#include "recording/recording_library.h"
#include "tests/recording/support/recording_check.h"
#include "tests/recording/support/small_disk.h"
#include "tests/support/child_processes.h"
#include "tests/support/coro_test.h"
#include "tests/support/paced_audio_server.h"
#include "tests/support/test_audio.h"
#include "tools/standin/server/standin_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Matches the day folder and the time in `kAudio`. The tests set file times relative to it, and
// the whole seconds between the two are the length they expect: a file changed at kStart + 4 s
// counts as 4 seconds.
const QDateTime kStart(QDate(2025, 3, 1), QTime(14, 5, 9, 123));
// Relative to the recordings folder, the form in which the journal stores paths; at() makes it
// absolute. Recovery reports absolute paths.
const QString kAudio = QStringLiteral("2025-03-01/Child station_14-05-09.mp3");
const QString kCache = QStringLiteral("1740837909123456-beef.hls");

// Creates missing parent folders and replaces a file that exists. QVERIFY and QCOMPARE return from
// the function they stand in, so a failure here marks the test as failed but its body runs on.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Has to come after the last write to the file, since writing sets the time anew. ReadWrite opens
// the file without emptying it.
void setModified(const QString &path, const QDateTime &time) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// `path` is relative to the recordings folder. An empty `cacheFolder` stands for a direct
// recording, a name for an HLS one whose segments lie in that folder. The start is `kStart`
// whatever time the path carries.
JournalEntry entryFor(const QString &path, const QString &cacheFolder = {}) {
    JournalEntry entry;
    entry.path = path;
    entry.stationId = QStringLiteral("child-1");
    entry.stationName = QStringLiteral("Child station");
    entry.format =
        path.endsWith(QLatin1String(".aac")) ? QStringLiteral("aac") : QStringLiteral("mp3");
    // The format follows the ending: ".aac" gives "aac", and any other ending gives "mp3".
    entry.startedAt = kStart;
    entry.cacheFolder = cacheFolder;
    return entry;
}

// Seconds of audio a playlist lists.
double listedSeconds(const QString &playlist) {
    QFile file(playlist);
    if (!file.open(QIODevice::ReadOnly)) {
        // Below any real length, so a condition such as `>= 4` is simply false while the playlist
        // does not exist yet.
        return -1;
    }
    // The multiline option lets ^ match at the start of each line, not just at the start of the
    // text. "#EXTINF:4," adds 4; a playlist with a header but no segments gives 0.
    static const QRegularExpression extinf(QStringLiteral(R"(^#EXTINF:([0-9.]+),)"),
                                           QRegularExpression::MultilineOption);
    double total = 0;
    auto it = extinf.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext()) {
        total += it.next().captured(1).toDouble();
    }
    return total;
}

// The first file below `root` whose name ends with `ending`.
QString fileEndingWith(const QString &root, const QString &ending) {
    // Hidden files are included, so a name with a leading dot is found too. The iterator promises
    // no order, so the result is definite only while a single file matches.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(ending)) {
            return path;
        }
    }
    // An empty path is a usable answer: listedSeconds() cannot open it and returns -1.
    return {};
}

} // namespace

// What a crash or a kill leaves of a recording is finished or removed at the next start; files
// that a failed recording keeps on purpose stay.
class TestRecordingRecovery : public QObject {
    Q_OBJECT

private:
    // Holds the folders of every test as well as the files outside them, and deletes the lot when
    // it is destroyed.
    std::unique_ptr<QTemporaryDir> temp_;
    // Absolute path of the recordings folder under test, without a slash at the end. init()
    // chooses a new one for each data row, and the full disk test moves it to another file system.
    QString root_;
    ProcessFfmpegSessionRunner runner_;
    // The complete tones that the tests cut, copy and compare with. They are made once and not
    // changed afterwards.
    QByteArray mp3_;
    QByteArray aac_;
    // Null until the HLS kill test needs it, so the other tests run without the server.
    std::unique_ptr<StandinServer> standin_;

    // `runningPath` is the absolute path of a recording still in progress; empty means there is
    // none. The result is filled in by reference from inside the coroutine.
    QList<RecordingInfo> recover(const Mp3EncoderStarter &runFfmpeg,
                                 const QString &runningPath = {}) {
        QList<RecordingInfo> recovered;
        // The lambda is a temporary and its coroutine reaches the captures through it, so the
        // coroutine has to finish within this statement. Encoding takes real time, hence the
        // generous limit.
        runCoroutine(
            [&]() -> QCoro::Task<> {
                recovered = co_await recoverInterruptedRecordings(root_, runFfmpeg, runningPath);
            }(),
            120s);
        return recovered;
    }

    // Recovery as the program would run it, with a real FFmpeg and no recording in progress.
    QList<RecordingInfo> recover() { return recover(KitMp3Encoding::starter(runner_)); }

    QString at(const QString &relative) const { return root_ + QLatin1Char('/') + relative; }

    // Adds through a fresh journal object each time, so the entries have to survive on disk. The
    // first add that fails ends the loop and marks the test as failed.
    void journal(const QList<JournalEntry> &entries) {
        for (const JournalEntry &entry : entries) {
            QVERIFY(RecordingJournal(root_).add(entry));
        }
    }

    /// An HLS archive of six one-second segments whose playlist was saved without its end, as a
    /// kill leaves it, and a part file the killed encoder had begun.
    void archive() {
        // The steps build on each other: make the segments, rename them in playlist order, write
        // the open playlist, then set its time.
        const QString cache = at(kCache);
        QVERIFY(QDir().mkpath(cache));
        // Makes the segments together with a finished index.m3u8, which serves as the source for
        // the open playlist below and is then removed.
        testaudio::makeHls(cache, 6, 1);
        QFile index(cache + QStringLiteral("/index.m3u8"));
        QVERIFY(index.open(QIODevice::ReadOnly));
        // Renamed and listed as the archive does.
        QByteArray open = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n"
                          "#EXT-X-MEDIA-SEQUENCE:0\n";
        int segments = 0;
        // Copies just the #EXTINF lines and the segment names. Every other line is dropped, among
        // them the end tag, and that is what leaves the playlist open. A segment's #EXTINF line
        // comes before its name, so the pairs stay together.
        for (const QByteArray &line : index.readAll().split('\n')) {
            if (line.startsWith("#EXTINF:")) {
                open += "#EXT-X-KEY:METHOD=NONE\n" + line + '\n';
            } else if (line.endsWith(".ts")) {
                // Numbers the segments by their place in the playlist: the first becomes
                // asset-0.ts, the sixth asset-5.ts.
                const QString name = QStringLiteral("asset-%1.ts").arg(segments++);
                QVERIFY(QFile::rename(cache + QLatin1Char('/') + QString::fromUtf8(line),
                                      cache + QLatin1Char('/') + name));
                open += name.toUtf8() + '\n';
            }
        }
        // Without this check a change in the names makeHls() gives would leave an empty playlist,
        // and the tests would fail later for a reason that is hard to see.
        QVERIFY(segments > 0);
        index.close();
        QVERIFY(index.remove());
        writeFile(cache + QStringLiteral("/recording.m3u8"), open);
        // Nine seconds after the start although the segments hold about six, so a test can tell
        // whether a length came from the clock or from the audio.
        setModified(cache + QStringLiteral("/recording.m3u8"), kStart.addSecs(9));
        // Stands at the place where recovery has to put its own output, so an encoding run must
        // cope with a part file that already has content.
        writeFile(at(kAudio) + QStringLiteral(".part"), mp3_.left(3000));
    }

    // Reads the journal from disk again, so it shows what a next start would see. The paths are
    // relative to `root_`.
    QStringList journalPaths() const {
        QStringList paths;
        for (const JournalEntry &entry : RecordingJournal(root_).entries()) {
            paths << entry.path;
        }
        return paths;
    }

    // What the user would see: the library reads the folder itself, independently of what recovery
    // returned.
    QList<SavedRecording> listed() const {
        BinaryMessenger messenger;
        QList<SavedRecording> recordings;
        runCoroutine([&]() -> QCoro::Task<> {
            recordings = co_await RecordingLibrary(root_, &messenger).list();
        }());
        return recordings;
    }

    QString hlsStation() {
        for (const auto &station : standin_->catalogue().stations()) {
            if (station.kind == StreamKind::Hls) {
                return QString::fromStdString(station.id);
            }
        }
        // An exception rather than QVERIFY, because QVERIFY returns without a value and cannot be
        // used in a function that has to return one.
        throw std::runtime_error("no HLS station");
    }

    /// Runs the recorder in a program of its own until `until` holds, then kills it. Returns
    /// the FFmpeg processes it had started, when `encoders` is set.
    QList<pid_t> recordAndKill(const QUrl &url, const std::function<bool()> &until, bool encoders) {
        QProcess app;
        // The child's error output goes to the test's own, while its standard output stays
        // readable here for the line that says it has begun.
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(RECORDER_CHILD), {root_, url.toString()});
        if (!app.waitForStarted()) {
            return {};
        }
        // Output may arrive in pieces, so it is collected until a line is complete. The wait also
        // ends when the child exits, so a recorder that fails at once does not cost the full
        // minute.
        QByteArray said;
        (void)QTest::qWaitFor(
            [&] {
                said += app.readAllStandardOutput();
                return said.contains('\n') || app.state() != QProcess::Running;
            },
            60000);
        // Anything but a first line starting with "recording" counts as a failed start. The empty
        // list returned then looks like "no encoders", so callers check the files on disk
        // afterwards.
        if (!said.startsWith("recording")) {
            qWarning() << "the recorder said" << said;
            app.kill();
            app.waitForFinished();
            return {};
        }
        (void)QTest::qWaitFor(until, 90000);
        // Taken while the child runs, since QProcess reports 0 once it has ended. A wait for
        // `until` that timed out is not reported: the kill follows all the same, and the callers
        // test the condition again.
        const auto pid = static_cast<pid_t>(app.processId());
        QList<pid_t> ffmpeg;
        if (encoders) {
            // Has to come before the kill. When the parent dies its children are handed to another
            // process and can no longer be found through `pid`.
            ffmpeg = childprocesses::childrenOf(pid, QByteArrayLiteral("ffmpeg"));
        }
        ::kill(pid, SIGKILL);
        // SIGKILL cannot be caught, so the recorder gets no chance to tidy up. Waiting here
        // collects the process, and from then on it writes nothing more.
        app.waitForFinished(60000);
        return ffmpeg;
    }

    /// A file outside the recordings folder, holding `bytes`.
    QString outsideFile(const QString &name, const QByteArray &bytes) {
        // The random number gives each call a folder of its own. It lies beside `root_` in the
        // temporary folder, so both are on one file system, which hard links need.
        const QString path = temp_->filePath(
            QStringLiteral("outside-%1/").arg(QRandomGenerator::global()->generate()) + name);
        writeFile(path, bytes);
        return path;
    }

    static QByteArray contents(const QString &path) {
        QFile file(path);
        // The substitute text makes a file that is gone or cannot be read differ from the expected
        // bytes, where an empty result could pass for an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    /// What the ffmpeg programs print when reading `path`, as the listener's player would.
    static QString decoderComplaints(const QString &path) {
        QString said;
        // ffprobe opens the file and looks at its streams; ffmpeg then decodes it to the end and
        // throws the result away, which also reaches the last frame. With "-v error" both stay
        // silent unless something is wrong.
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("ffprobe"), QStringLiteral("-v"), QStringLiteral("error"),
                          path},
              QStringList{QStringLiteral("ffmpeg"), QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                          QStringLiteral("-")}}) {
            QProcess program;
            program.start(arguments.first(), arguments.mid(1));
            if (!program.waitForFinished(60000)) {
                // Also reached when the program could not be started. The text is not empty, so
                // callers count it as a complaint.
                return QStringLiteral("no end");
            }
            said += QString::fromUtf8(program.readAllStandardError());
        }
        return said.trimmed();
    }

private slots:
    void initTestCase() {
        // Sends QStandardPaths to test locations, so the user's own settings and data are not
        // touched.
        QStandardPaths::setTestModeEnabled(true);
        temp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(temp_->isValid());
        mp3_ = testaudio::makeMp3(temp_->filePath(QStringLiteral("tone.mp3")), 4);
        // ADTS has no header for the whole file; each frame carries its own. An AAC file can
        // therefore be cut anywhere and still be read up to the cut, as an MP3 can.
        aac_ = testaudio::makeTone(temp_->filePath(QStringLiteral("tone.aac")), 4,
                                   {QStringLiteral("-c:a"), QStringLiteral("aac"),
                                    QStringLiteral("-b:a"), QStringLiteral("96k"),
                                    QStringLiteral("-f"), QStringLiteral("adts")});
        QVERIFY(!mp3_.isEmpty() && !aac_.isEmpty());
    }

    // Qt Test calls this before every data row, so no row sees the files or the journal of
    // another.
    void init() {
        root_ = temp_->filePath(
            QStringLiteral("recordings-%1").arg(QRandomGenerator::global()->generate()));
        QVERIFY(QDir().mkpath(root_));
    }

    void cleanupTestCase() {
        // The server exists only if the HLS kill test has run.
        if (standin_) {
            standin_->stop();
        }
    }

    void partThatDecodesBecomesARecording_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("MP3") << "mp3";
        QTest::newRow("AAC") << "aac";
    }

    void partThatDecodesBecomesARecording() {
        QFETCH(QString, format);
        const QString audio = at(QStringLiteral("2025-03-01/Child station_14-05-09.") + format);
        const QByteArray &bytes = format == QLatin1String("mp3") ? mp3_ : aac_;
        // Cut off in the middle of a frame, as a kill leaves it.
        const QByteArray cut = bytes.left(bytes.size() * 3 / 4 + 7);
        writeFile(audio + QStringLiteral(".part"), cut);
        setModified(audio + QStringLiteral(".part"), kStart.addSecs(3));
        // Takes `root_` and the slash after it off the absolute path, which leaves the relative
        // one the journal stores.
        journal({entryFor(audio.mid(root_.size() + 1))});

        const QList<RecordingInfo> recovered = recover();
        QCOMPARE(recovered.size(), 1);
        const RecordingInfo &info = recovered.first();
        QCOMPARE(info.path, audio);
        QCOMPARE(info.reason, QStringLiteral("interrupted"));
        QCOMPARE(info.format, format);
        QCOMPARE(info.stationName, QStringLiteral("Child station"));
        QCOMPARE(info.startedAt, kStart);
        // Cut at the end of its last whole frame.
        QVERIFY(info.bytes < cut.size() && info.bytes > cut.size() - 2000);
        // The part file was last changed three seconds after `kStart`. Cutting the file changes
        // that time, so recovery has to take it from the state the kill left.
        QCOMPARE(info.seconds, 3);
        QCOMPARE(recordingcheck::sideFileProblem(root_, info), QString());
        const recordingcheck::Probe probe = recordingcheck::probe(audio);
        QCOMPARE(probe.codec, format);
        QVERIFY2(probe.decodedSeconds > 2, qPrintable(probe.errors));
        QCOMPARE(listed().size(), 1);
        QCOMPARE(journalPaths(), QStringList());
        // The journal file itself goes with its last entry, so a folder with nothing to recover
        // holds no trace of it.
        QVERIFY(!QFile::exists(RecordingJournal(root_).filePath()));
    }

    void whatCannotBeFinishedIsRemoved_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("part that is no audio") << "noise";
        QTest::newRow("empty part") << "empty";
        QTest::newRow("cache without a playlist") << "no-playlist";
        QTest::newRow("playlist without segments") << "no-segments";
    }

    void whatCannotBeFinishedIsRemoved() {
        QFETCH(QString, kind);
        const QString audio = at(kAudio);
        const QString part = audio + QStringLiteral(".part");
        if (kind == QLatin1String("noise")) {
            // The values run from 0 to 250 (0, 138, 25, ...), so the byte 0xFF does not occur. MP3
            // and ADTS frames both begin with it, so no frame can be found by chance.
            QByteArray noise(40000, '\0');
            for (qsizetype i = 0; i < noise.size(); ++i) {
                noise[i] = static_cast<char>((i * 7919) % 251);
            }
            writeFile(part, noise);
            journal({entryFor(kAudio)});
        } else if (kind == QLatin1String("empty")) {
            writeFile(part, {});
            journal({entryFor(kAudio)});
        } else {
            QVERIFY(QDir().mkpath(at(kCache)));
            // A segment still being written when the kill came. It has not got its final name, so
            // it cannot count as audio.
            writeFile(at(kCache) + QStringLiteral("/asset-0.ts.part"), "half");
            if (kind == QLatin1String("no-segments")) {
                writeFile(at(kCache) + QStringLiteral("/recording.m3u8"),
                          "#EXTM3U\n#EXT-X-TARGETDURATION:2\n");
            }
            writeFile(part, {});
            journal({entryFor(kAudio, kCache)});
        }
        QVERIFY(recover().isEmpty());
        // No file at all may be left, which includes the part file and the journal. The list does
        // not show folders, so the cache folder is checked separately.
        QCOMPARE(recordingcheck::filesBelow(root_), QStringList());
        QVERIFY(!QFileInfo::exists(at(kCache)));
        QVERIFY(listed().isEmpty());
    }

    void hlsArchiveIsEncoded() {
        archive();
        // Read before recovery, which deletes the playlist. The result must hold this much audio.
        const double seconds = listedSeconds(at(kCache) + QStringLiteral("/recording.m3u8"));
        QVERIFY(seconds > 5);
        journal({entryFor(kAudio, kCache)});

        const QList<RecordingInfo> recovered = recover();
        QCOMPARE(recovered.size(), 1);
        const RecordingInfo &info = recovered.first();
        QCOMPARE(info.path, at(kAudio));
        QCOMPARE(info.reason, QStringLiteral("interrupted"));
        QCOMPARE(info.format, QStringLiteral("mp3"));
        // From the playlist's time, kStart + 9 s, and not from the six seconds of audio that the
        // segments hold. The part file was written just now and would give a far larger number.
        QCOMPARE(info.seconds, 9);
        QCOMPARE(info.bytes, QFileInfo(info.path).size());
        QCOMPARE(recordingcheck::sideFileProblem(root_, info), QString());
        QCOMPARE(recordingcheck::audioProblem(info, QStringLiteral("mp3"), seconds), QString());
        QVERIFY(!QFileInfo::exists(at(kCache)));
        QCOMPARE(journalPaths(), QStringList());
    }

    // The Part's own leftovers of a failed recording are no crash's: nothing names them.
    void filesKeptOnPurposeStay() {
        writeFile(at(QStringLiteral("2025-03-01/Failed write_10-00-00.mp3.part")), mp3_);
        const QString keptCache = at(QStringLiteral("1740000000000000-cafe.hls"));
        writeFile(keptCache + QStringLiteral("/recording.m3u8"), "#EXTM3U\n");
        writeFile(keptCache + QStringLiteral("/asset-0.ts"), "segment");
        writeFile(at(QStringLiteral("2025-03-01/Encoding failed_11-00-00.mp3")), mp3_);
        writeFile(at(QStringLiteral("2025-03-01/Encoding failed_11-00-00.mp3.json")), "{}");
        writeFile(at(QStringLiteral("2025-03-01/No MP3_12-00-00.mp3.part")), {});
        // Taken before the first run, which has no journal to go by. Recovery acts on journal
        // entries, so a file that looks like a leftover is no reason to touch it.
        const QStringList before = recordingcheck::filesBelow(root_);
        QVERIFY(recover().isEmpty());
        QCOMPARE(recordingcheck::filesBelow(root_), before);

        // With a journal naming another recording, these still stay.
        writeFile(at(kAudio) + QStringLiteral(".part"), mp3_);
        journal({entryFor(kAudio)});
        QCOMPARE(recover().size(), 1);
        // Checks the old files one by one, since the recovered recording and its side file have
        // joined them and the lists can no longer be equal.
        for (const QString &file : before) {
            QVERIFY2(QFileInfo::exists(at(file)), qPrintable(file));
        }
    }

    // Cut off between the rename and the side file.
    void finalFileWithoutSideFileGetsOne_data() {
        // In the HLS row the entry names a cache folder that does not exist, the state after the
        // encoded file was renamed and the cache removed. Recovery must not take the missing
        // folder as a reason to drop the finished file.
        QTest::addColumn<bool>("hls");
        QTest::newRow("direct") << false;
        QTest::newRow("HLS") << true;
    }

    void finalFileWithoutSideFileGetsOne() {
        QFETCH(bool, hls);
        writeFile(at(kAudio), mp3_);
        // With no part file and no playlist left, the time of the final file is the one that gives
        // the length: 4 seconds.
        setModified(at(kAudio), kStart.addSecs(4));
        journal({entryFor(kAudio, hls ? kCache : QString())});
        const QList<RecordingInfo> recovered = recover();
        QCOMPARE(recovered.size(), 1);
        QCOMPARE(recovered.first().seconds, 4);
        QCOMPARE(recordingcheck::sideFileProblem(root_, recovered.first()), QString());
        QCOMPARE(journalPaths(), QStringList());
    }

    // The side file could not be written, yet the entry left the journal: the recording was
    // neither listed nor recovered again, beside a temporary that no start removed.
    void fullDiskKeepsTheRecordingForTheNextStart_data() {
        QTest::addColumn<QString>("left");
        QTest::newRow("part file") << ".part";
        QTest::newRow("final file without side file") << "";
    }

    void fullDiskKeepsTheRecordingForTheNextStart() {
        QFETCH(QString, left);
        // The end of `root_` is random, so the two rows get different disks.
        const QString disk = temp_->filePath(QStringLiteral("disk-") + root_.right(8));
        SmallDisk small(disk, 1024 * 1024, 256 * 1024);
        // A small file system cannot be set up on every machine; the test is then skipped with the
        // reason rather than failed.
        if (small.skipReason()) {
            QSKIP(small.skipReason());
        }
        root_ = disk + QStringLiteral("/recordings");
        // Whole frames, so that cutting frees nothing that the side file could take.
        writeFile(at(kAudio) + left, mp3_);
        setModified(at(kAudio) + left, kStart.addSecs(4));
        // The recording and the journal entry have to be on the disk before it is filled, as
        // neither would fit afterwards.
        journal({entryFor(kAudio)});
        QVERIFY(small.fillUp());
        // filter() looks for the text anywhere in the name, so a temporary with something added
        // after ".json.part" is found as well.
        const auto temporaries = [&] {
            return recordingcheck::filesBelow(root_).filter(QStringLiteral(".json.part"));
        };

        // Nothing is reported, since the recording has no side file yet. The entry has to stay, as
        // it is what leads the next start back to the recording.
        QVERIFY(recover().isEmpty());
        QCOMPARE(journalPaths(), QStringList{kAudio});
        QCOMPARE(temporaries(), QStringList());

        // Still full at the next start.
        QVERIFY(recover().isEmpty());
        QCOMPARE(journalPaths(), QStringList{kAudio});
        QCOMPARE(temporaries(), QStringList());

        QVERIFY(small.makeRoom());
        const QList<RecordingInfo> recovered = recover();
        QCOMPARE(recovered.size(), 1);
        QCOMPARE(recovered.first().path, at(kAudio));
        QCOMPARE(recovered.first().reason, QStringLiteral("interrupted"));
        QCOMPARE(recovered.first().seconds, 4);
        QCOMPARE(recordingcheck::sideFileProblem(root_, recovered.first()), QString());
        // Exactly the audio and its side file: the part file, the temporaries and the journal are
        // gone.
        QCOMPARE(recordingcheck::filesBelow(root_),
                 (QStringList{kAudio, kAudio + QStringLiteral(".json")}));
        QCOMPARE(listed().size(), 1);
        QCOMPARE(journalPaths(), QStringList());
        // The failed attempts before must not have damaged the audio.
        QCOMPARE(recordingcheck::probe(at(kAudio)).errors, QString());
    }

    void withoutFfmpegEverythingWaits() {
        archive();
        writeFile(at(QStringLiteral("2025-03-01/Direct_15-00-00.aac.part")), aac_);
        journal(
            {entryFor(kAudio, kCache), entryFor(QStringLiteral("2025-03-01/Direct_15-00-00.aac"))});
        const QStringList before = recordingcheck::filesBelow(root_);
        // Stands for a machine without FFmpeg. That says nothing about the recordings, so recovery
        // must neither finish nor remove them.
        const Mp3EncoderStarter missing =
            [](QStringList) -> QCoro::Task<std::unique_ptr<Mp3Encoding>> {
            throw std::runtime_error("no ffmpeg here");
            // Not reached, but the co_return makes the lambda a coroutine. Without it the
            // exception would be thrown by the call itself instead of coming out of the awaited
            // task.
            co_return std::unique_ptr<Mp3Encoding>();
        };
        QVERIFY(recover(missing).isEmpty());
        // Equal lists mean that the cache, both part files and the journal are still there for a
        // later start.
        QCOMPARE(recordingcheck::filesBelow(root_), before);
        QCOMPARE(journalPaths().size(), 2);
    }

    void runningRecordingIsLeftAlone() {
        writeFile(at(kAudio) + QStringLiteral(".part"), mp3_);
        journal({entryFor(kAudio)});
        // The running recording is given by its absolute path while the journal holds the relative
        // one, so recovery has to bring the two to the same form before comparing.
        QVERIFY(recover(KitMp3Encoding::starter(runner_), at(kAudio)).isEmpty());
        QVERIFY(QFileInfo::exists(at(kAudio) + QStringLiteral(".part")));
        QCOMPARE(journalPaths(), QStringList{kAudio});
    }

    // A day folder that became a link meanwhile points out of the recordings folder.
    void dayFolderLinkIsNotFollowed() {
        const QString outside = temp_->filePath(QStringLiteral("outside-%1").arg(root_.right(6)));
        writeFile(outside + QStringLiteral("/Child station_14-05-09.mp3.part"), mp3_);
        // Works because nothing has created the day folder yet. The journal's path then leads
        // through the link to a part file that is real audio and could be recovered if the link
        // were followed.
        QVERIFY(QFile::link(outside, at(QStringLiteral("2025-03-01"))));
        journal({entryFor(kAudio)});
        QVERIFY(recover().isEmpty());
        QCOMPARE(QDir(outside).entryList(QDir::Files),
                 QStringList{QStringLiteral("Child station_14-05-09.mp3.part")});
        // The entry is dropped although nothing was recovered, so later starts do not try it
        // again.
        QCOMPARE(journalPaths(), QStringList());
    }

    // A link where the part file should be made recovery overwrite (or list) a file elsewhere.
    void linkedPartIsLeftAlone_data() {
        QTest::addColumn<bool>("hls");
        QTest::addColumn<bool>("hard");
        QTest::newRow("direct, symbolic link") << false << false;
        QTest::newRow("direct, hard link") << false << true;
        QTest::newRow("HLS, symbolic link") << true << false;
        QTest::newRow("HLS, hard link") << true << true;
    }

    void linkedPartIsLeftAlone() {
        QFETCH(bool, hls);
        QFETCH(bool, hard);
        const QString outside = outsideFile(QStringLiteral("precious.mp3"), mp3_);
        const QString part = at(kAudio) + QStringLiteral(".part");
        if (hls) {
            archive();
            // archive() has put a part file of its own there, and a link cannot be made under a
            // name that is taken.
            QVERIFY(QFile::remove(part));
        }
        QVERIFY(QDir().mkpath(QFileInfo(part).path()));
        // A symbolic link shows in the file's type. A hard link is a regular file like any other,
        // and only its link count tells that the same data has another name elsewhere.
        if (hard) {
            QCOMPARE(
                ::link(QFile::encodeName(outside).constData(), QFile::encodeName(part).constData()),
                0);
        } else {
            QVERIFY(QFile::link(outside, part));
        }
        journal({entryFor(kAudio, hls ? kCache : QString())});

        QVERIFY(recover().isEmpty());
        // Finishing a direct part would cut or rename it, and encoding an archive would write over
        // it. Through either link that would reach this file.
        QVERIFY(contents(outside) == mp3_);
        QVERIFY(listed().isEmpty());
        QCOMPARE(journalPaths(), QStringList());
    }

    // A journal that is a link made the next start write through it, over a file elsewhere.
    void linkedJournalIsReplacedNotWrittenThrough_data() {
        QTest::addColumn<bool>("hard");
        QTest::newRow("symbolic link") << false;
        QTest::newRow("hard link") << true;
    }

    void linkedJournalIsReplacedNotWrittenThrough() {
        QFETCH(bool, hard);
        const QByteArray precious = "not a journal, and not the recorder's";
        const QString outside = outsideFile(QStringLiteral("notes.txt"), precious);
        const QString journalFile = RecordingJournal(root_).filePath();
        if (hard) {
            QCOMPARE(::link(QFile::encodeName(outside).constData(),
                            QFile::encodeName(journalFile).constData()),
                     0);
        } else {
            QVERIFY(QFile::link(outside, journalFile));
        }
        writeFile(at(kAudio) + QStringLiteral(".part"), mp3_);
        // This is the write under test: adding an entry has to put a new file in the link's place
        // and leave the file behind it alone.
        journal({entryFor(kAudio)});

        QVERIFY(contents(outside) == precious);
        // A regular file with no second name, so later writes to the journal cannot reach another
        // file.
        QVERIFY(ownfiles::isSoleRegular(journalFile));
        QCOMPARE(journalPaths(), QStringList{kAudio});
        QCOMPARE(recover().size(), 1);
        // Checked again because recovery changes the journal too, when it takes the finished entry
        // out.
        QVERIFY(contents(outside) == precious);
    }

    // A playlist in a cache folder named files elsewhere, and FFmpeg copied their audio in.
    void playlistNamingOtherFilesIsNotEncoded_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("absolute path") << "absolute";
        QTest::newRow("parent folder") << "parent";
        QTest::newRow("linked segment") << "link";
        QTest::newRow("another protocol") << "protocol";
    }

    void playlistNamingOtherFilesIsNotEncoded() {
        QFETCH(QString, kind);
        const QString outside = outsideFile(QStringLiteral("precious.mp3"), mp3_);
        archive();
        const QString cache = at(kCache);
        // Used as it is for the "absolute" row; the other rows replace it.
        QString named = outside;
        if (kind == QLatin1String("parent")) {
            // Gives a path such as "../../outside-1/precious.mp3": one step out of the cache
            // folder, one out of the recordings folder.
            named = QDir(cache).relativeFilePath(outside);
            QVERIFY(named.startsWith(QLatin1String("../")));
        } else if (kind == QLatin1String("link")) {
            // The name in the playlist is an ordinary one here, so looking at the text is not
            // enough; the file it names has to be looked at as well.
            QVERIFY(QFile::remove(cache + QStringLiteral("/asset-0.ts")));
            QVERIFY(QFile::link(outside, cache + QStringLiteral("/asset-0.ts")));
            named = QStringLiteral("asset-0.ts");
        } else if (kind == QLatin1String("protocol")) {
            // Does not begin with a slash, so a test for absolute paths alone would let it pass,
            // yet FFmpeg reads the part before the colon as a protocol.
            named = QStringLiteral("file:") + outside;
        }
        // Replaces the playlist with one that lists a single segment. The real segments stay in
        // the folder, but nothing names them.
        writeFile(cache + QStringLiteral("/recording.m3u8"),
                  "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n" + named.toUtf8() + '\n');
        journal({entryFor(kAudio, kCache)});

        QVERIFY(recover().isEmpty());
        QVERIFY(listed().isEmpty());
        QVERIFY(contents(outside) == mp3_);
        // Such an archive is given up rather than kept for the next start, which would find the
        // same playlist.
        QCOMPARE(journalPaths(), QStringList());
    }

    // A FIFO where a file is expected must not keep recovery (or FFmpeg) waiting for a writer.
    void fifoDoesNotHoldRecoveryUp_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("direct part") << "direct";
        QTest::newRow("HLS part") << "hls";
        QTest::newRow("playlist") << "playlist";
        QTest::newRow("journal") << "journal";
    }

    void fifoDoesNotHoldRecoveryUp() {
        QFETCH(QString, where);
        // The place for the "direct" and "hls" rows; the other two choose their own below.
        QString fifo = at(kAudio) + QStringLiteral(".part");
        if (where == QLatin1String("direct")) {
            journal({entryFor(kAudio)});
        } else if (where == QLatin1String("journal")) {
            fifo = RecordingJournal(root_).filePath();
        } else {
            archive();
            journal({entryFor(kAudio, kCache)});
            if (where == QLatin1String("playlist")) {
                fifo = at(kCache) + QStringLiteral("/recording.m3u8");
            }
        }
        // mkfifo() fails if the name exists. In the "direct" and "journal" rows there is nothing
        // to remove, and the "direct" row still lacks its day folder, which the next line makes.
        QVERIFY(QFile::remove(fifo) || !QFileInfo::exists(fifo));
        QVERIFY(QDir().mkpath(QFileInfo(fifo).path()));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        QList<RecordingInfo> recovered;
        // Does not use recover(), so that a run stuck on the FIFO fails after 30 seconds instead
        // of 120.
        runCoroutine(
            [&]() -> QCoro::Task<> {
                recovered =
                    co_await recoverInterruptedRecordings(root_, KitMp3Encoding::starter(runner_));
            }(),
            30s);
        QVERIFY(recovered.isEmpty());
        // The library reads the same folder and must not wait at the FIFO either.
        QVERIFY(listed().isEmpty());
    }

    // Recovered files ended in a frame cut short, and players reported an error at their end.
    void recoveredFilesDecodeWithoutComplaint_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("MP3") << "mp3";
        QTest::newRow("AAC") << "aac";
    }

    void recoveredFilesDecodeWithoutComplaint() {
        QFETCH(QString, format);
        const QByteArray &bytes = format == QLatin1String("mp3") ? mp3_ : aac_;
        // As many files as the journal takes, so it is full exactly once, after the last file, and
        // one recovery handles them all. A number that is not a multiple of the limit would leave
        // the rest unrecovered.
        constexpr int kFiles = RecordingJournal::kMaxEntries;
        // A fixed seed gives the same cuts in each run, so a failure can be repeated.
        QRandomGenerator cuts(20250301);
        QList<RecordingInfo> recovered;
        for (int n = 0; n < kFiles; ++n) {
            const QString path = QStringLiteral("2025-03-01/Cut %1_14-05-09.%2").arg(n).arg(format);
            writeFile(at(path) + QStringLiteral(".part"),
                      bytes.left(cuts.bounded(4000, static_cast<int>(bytes.size()))));
            journal({entryFor(path)});
            if (journalPaths().size() == RecordingJournal::kMaxEntries) {
                recovered += recover();
            }
        }
        QCOMPARE(recovered.size(), kFiles);
        int complained = 0;
        QString first;
        for (const RecordingInfo &info : recovered) {
            const QString said = decoderComplaints(info.path);
            if (!said.isEmpty()) {
                ++complained;
                // Keeps the first complaint for the failure message, while the loop goes on to
                // count the rest.
                first = first.isEmpty() ? said : first;
            }
        }
        qInfo("%d of %d recovered %s files made the decoder complain", complained, kFiles,
              qPrintable(format));
        QVERIFY2(complained == 0, qPrintable(first));
    }

    // A recording cut off by a kill stayed a ".part" file that nothing listed.
    void killedDirectRecordingIsRecovered() {
        QVERIFY(QDir().mkpath(temp_->filePath(QStringLiteral("origin"))));
        PacedAudioServer origin(temp_->filePath(QStringLiteral("origin")));
        // Holds once about three seconds of audio are in the part file, so the kill comes in the
        // middle of a recording and not before its first bytes.
        const auto written = [&] {
            const QString part = fileEndingWith(root_, QStringLiteral(".mp3.part"));
            return !part.isEmpty() &&
                   QFileInfo(part).size() >= 3 * PacedAudioServer::kBytesPerSecond;
        };
        recordAndKill(origin.url(QStringLiteral("/tone.mp3")), written, false);
        origin.stop();
        // Shows that the wait did not run out and that the part file outlived the kill. A recorder
        // that failed to start is noticed here too.
        QVERIFY(written());
        QCOMPARE(journalPaths().size(), 1);

        const QList<RecordingInfo> recovered = recover();
        QCOMPARE(recovered.size(), 1);
        const RecordingInfo &info = recovered.first();
        QCOMPARE(info.reason, QStringLiteral("interrupted"));
        QCOMPARE(info.stationName, QStringLiteral("Child station"));
        QCOMPARE(recordingcheck::sideFileProblem(root_, info), QString());
        QCOMPARE(
            recordingcheck::audioProblem(info, QStringLiteral("mp3"),
                                         double(info.bytes) / PacedAudioServer::kBytesPerSecond),
            QString());
        const QList<SavedRecording> recordings = listed();
        QCOMPARE(recordings.size(), 1);
        QCOMPARE(recordings.first().file, info.path);
        QCOMPARE(journalPaths(), QStringList());
    }

    // The HLS encoder went on writing after the kill, and the archive stayed a cache folder.
    void killedHlsRecordingIsRecovered() {
        if (!standin_) {
            standin_ = std::make_unique<StandinServer>();
            standin_->start();
        }
        // Both have to be there at the kill: encoded output, and at least four seconds in the
        // playlist. While there is no playlist, listedSeconds() gives -1 and the condition is
        // false.
        const auto encoding = [&] {
            const QString part = fileEndingWith(root_, QStringLiteral(".mp3.part"));
            return !part.isEmpty() && QFileInfo(part).size() > 0 &&
                   listedSeconds(fileEndingWith(root_, QStringLiteral("/recording.m3u8"))) >= 4;
        };
        const QList<pid_t> ffmpeg = recordAndKill(
            standin_->url(QStringLiteral("/hls/%1/live.m3u8").arg(hlsStation())), encoding, true);
        QVERIFY(encoding());
        // Also keeps first() below from being called on an empty list.
        QCOMPARE(ffmpeg.size(), 1);
        const bool ended =
            QTest::qWaitFor([&] { return !childprocesses::runs(ffmpeg.first()); }, 30000);
        // Comes before QVERIFY, which would leave the function at once and the encoder running
        // after the test.
        if (!ended) {
            ::kill(ffmpeg.first(), SIGKILL);
        }
        QVERIFY(ended);
        const QString playlist = fileEndingWith(root_, QStringLiteral("/recording.m3u8"));
        // Measured after the kill, when the playlist no longer grows, and before recovery, which
        // removes it.
        const double seconds = listedSeconds(playlist);
        QCOMPARE(journalPaths().size(), 1);

        const QList<RecordingInfo> recovered = recover();
        QCOMPARE(recovered.size(), 1);
        const RecordingInfo &info = recovered.first();
        QCOMPARE(info.reason, QStringLiteral("interrupted"));
        QCOMPARE(info.format, QStringLiteral("mp3"));
        QCOMPARE(recordingcheck::sideFileProblem(root_, info), QString());
        QCOMPARE(recordingcheck::audioProblem(info, QStringLiteral("mp3"), seconds), QString());
        QCOMPARE(QDir(root_).entryList({QStringLiteral("*.hls")}, QDir::Dirs), QStringList());
        QCOMPARE(listed().size(), 1);
        QCOMPARE(journalPaths(), QStringList());
    }
};

// Creates a QCoreApplication, which is enough for timers, processes and coroutines, so the test
// runs without a display.
QTEST_GUILESS_MAIN(TestRecordingRecovery)
#include "tst_recording_recovery.moc"
