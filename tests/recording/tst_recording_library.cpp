/*
 * Checks how new recordings get their place on disk and how a library lists, opens and deletes the
 * saved ones. Each test starts with a fresh temporary folder, a recordings root inside it that
 * does not exist yet, and two connected messengers: the library gets one, and the test answers as
 * the host on the other. Tests lay out files, links and FIFOs by hand and run the operation in a
 * coroutine. They then judge the returned recordings, the error text, the calls that reached the
 * host and what is left on disk.
 */
#include "recording/recording_library.h"

#include "base/errors/app_errors.h"
#include "base/l10n/l10n.h"
#include "embedding/binary_messenger.h"
#include "embedding/platform_exception.h"
#include "tests/support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

// Gives the day folder "2025-03-01" and the "_14-05-09" in the file names expected below.
const QDateTime kStart(QDate(2025, 3, 1), QTime(14, 5, 9));

// Makes the parent folders as well, so the first file written also creates the root. A failed
// check returns from this helper only; the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &content = "audio") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Returns a marker text on success, which keeps "did not fail" apart from "failed with an empty
// message". Only StateError is caught, so a failure of another type is not taken for an expected
// one.
QString stateErrorOf(const std::function<QCoro::Task<>()> &operation) {
    QString text;
    runCoroutine([&]() -> QCoro::Task<> {
        try {
            co_await operation();
            text = QStringLiteral("<no failure>");
        } catch (const StateError &error) {
            text = error.text();
        }
    }());
    return text;
}

// Takes the path as bytes, because a name that is not UTF-8 does not survive the way through
// QString. The parent folder must exist already.
void writeNative(const QByteArray &path, const QByteArray &content = "audio") {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

// Looks at the entry itself without following links, so a dangling link counts as existing.
bool existsNative(const QByteArray &path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// Opens every FIFO in `paths` for writing once the test has taken longer than a listing may,
// so a listing stuck on one wakes up and the test fails instead of hanging.
class FifoRescue {
public:
    // The thread gets its own copy of the paths and reads the flags through "this", so the object
    // must stay where it is for as long as the thread runs.
    explicit FifoRescue(QList<QByteArray> paths)
        : thread_([this, paths = std::move(paths)] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (!done_) {
                  // Past the deadline the attempts go on every 50 ms until the destructor runs,
                  // since a listing freed from one FIFO may get stuck on the next.
                  if (std::chrono::steady_clock::now() > deadline) {
                      for (const QByteArray &path : paths) {
                          // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody
                          // is reading it. Success therefore means that a reader was there, and
                          // closing the descriptor again gives that reader its end of file.
                          const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                          if (fd >= 0) {
                              rescued_ = true;
                              ::close(fd);
                          }
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          }) {}
    ~FifoRescue() {
        // The flag has to be set before the join, or the thread would never leave its loop.
        done_ = true;
        thread_.join();
    }
    FifoRescue(const FifoRescue &) = delete;
    FifoRescue &operator=(const FifoRescue &) = delete;

    [[nodiscard]] bool rescued() const { return rescued_; }

private:
    std::atomic_bool done_ = false;
    std::atomic_bool rescued_ = false;
    // Must stay the last member: members are initialised in this order, and the thread reads both
    // flags as soon as it starts.
    std::thread thread_;
};

} // namespace

class TestRecordingLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void dayFolderName();
    void fileNameFromStationName_data();
    void fileNameFromStationName();
    void wideNameStillMakesEveryFile();
    void sameSecondGetsNumberedNames();
    void listReadsSideFilesAndFallsBack();
    void listLeavesOutCachesPartsAndLinks();
    void listOfAMissingRootIsEmpty();
    void openAsksTheHost();
    void openFailures_data();
    void openFailures();
    void openRefusesPathsOutsideTheRoot();
    void deleteRemovesAudioAndSideFile();
    void deleteRefusals();
    void localLibraryIsInTheDocumentsFolder();
    void hostileSideFilesAreNotRead_data();
    void hostileSideFilesAreNotRead();
    void nameThatIsNotUtf8KeepsItsBytes();
    void dayFolderThatIsNoFolderIsRefused_data();
    void dayFolderThatIsNoFolderIsRefused();

private:
    QCoro::Task<QList<SavedRecording>> listed();
    void answerOpen(std::function<MethodResult(const MethodCall &)> answer);
    SavedRecording recordingAt(const QString &path);

    std::unique_ptr<QTemporaryDir> temp_;
    // Lies one level below the temporary folder, which leaves room for files that are outside the
    // root but still cleaned up.
    QString root_;
    std::unique_ptr<BinaryMessenger> app_;
    std::unique_ptr<BinaryMessenger> host_;
    // Filled by the handler that answerOpen installs; in a test that does not call it, the list
    // stays empty.
    QList<EncodableValue> openCalls_;
};

void TestRecordingLibrary::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // Error texts are compared word for word, so the language must not depend on the machine.
    l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
}

void TestRecordingLibrary::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    // Only the path is set and no folder is made; the test of a missing root relies on that.
    root_ = temp_->path() + QStringLiteral("/recordings");
    // The old host goes before the old app messenger is replaced below, so neither new messenger
    // ever meets an old partner.
    host_.reset();
    app_ = std::make_unique<BinaryMessenger>();
    host_ = std::make_unique<BinaryMessenger>();
    BinaryMessenger::pair(*app_, *host_);
    openCalls_.clear();
}

void TestRecordingLibrary::cleanupTestCase() {
    l10n::setSystemPreferredLanguages(std::nullopt);
}

QCoro::Task<QList<SavedRecording>> TestRecordingLibrary::listed() {
    // The temporary library lives to the end of the full expression, and so through the whole
    // awaited listing.
    co_return co_await RecordingLibrary(root_, app_.get()).list();
}

void TestRecordingLibrary::answerOpen(std::function<MethodResult(const MethodCall &)> answer) {
    // The channel object is gone after this statement, while the handler is called later. It
    // therefore holds its own copy of the answer function.
    MethodChannel(host_.get(), RecordingLibrary::kChannel)
        .setMethodCallHandler([this, answer](MethodCall call) -> QCoro::Task<MethodResult> {
            // Recorded before the answer is made, so calls that end in an error are counted too.
            openCalls_.append(call.arguments);
            co_return answer(call);
        });
}

// Only the text path is set. A recording that comes from a listing also carries the path in bytes,
// which matters for names that are not UTF-8.
SavedRecording TestRecordingLibrary::recordingAt(const QString &path) {
    SavedRecording recording;
    recording.file = path;
    return recording;
}

void TestRecordingLibrary::dayFolderName() {
    QCOMPARE(recordingDate(kStart), QStringLiteral("2025-03-01"));
    // The year is not padded to four digits, while month and day have two, as in "03-01" above.
    QCOMPARE(recordingDate(QDateTime(QDate(987, 12, 31), QTime(23, 59))),
             QStringLiteral("987-12-31"));
}

void TestRecordingLibrary::fileNameFromStationName_data() {
    QTest::addColumn<QString>("stationName");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("separators") << QStringLiteral("a/b:c") << QStringLiteral("a_b_c_14-05-09.mp3");
    // Eleven characters are replaced one for one, control characters included; a dot inside a
    // longer name stays.
    QTest::newRow("every unsafe character")
        << QStringLiteral("\\/:*?\"<>|\x01\x1f.") << QStringLiteral("___________._14-05-09.mp3");
    QTest::newRow("trimmed") << QStringLiteral("  Radio 1  ")
                             << QStringLiteral("Radio 1_14-05-09.mp3");
    // The order shows here: a trim done first would remove the tab and leave no second underscore.
    QTest::newRow("a tab is replaced before the trim")
        << QStringLiteral("Radio 1\t") << QStringLiteral("Radio 1__14-05-09.mp3");
    // Once trimmed, nothing is left, so the default name is used. "." and ".." get it too, since
    // they name folders.
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("电台_14-05-09.mp3");
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("电台_14-05-09.mp3");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("电台_14-05-09.mp3");
    QTest::newRow("cut to 80 code points")
        << QString(100, QLatin1Char('x')) << QString(80, QLatin1Char('x')) + "_14-05-09.mp3";
    // Each of these is 4 bytes in UTF-8 and two UTF-16 units. The byte limit acts before the limit
    // of 80: 56 of them take 224 bytes, and a 57th would make 228.
    QTest::newRow("cut counts code points, not UTF-16 units")
        << QString::fromUcs4(std::u32string(90, U'\U0001D11E').c_str())
        << QString::fromUcs4(std::u32string(56, U'\U0001D11E').c_str()) + "_14-05-09.mp3";
    // 80 letters take only 160 bytes, so here the limit on code points decides.
    QTest::newRow("two-byte letters")
        << QString(100, QChar(0x0436)) << QString(80, QChar(0x0436)) + "_14-05-09.mp3";
}

void TestRecordingLibrary::fileNameFromStationName() {
    QFETCH(QString, stationName);
    QFETCH(QString, fileName);
    runCoroutine([&]() -> QCoro::Task<> {
        const QString path =
            co_await recordingPath(root_, stationName, kStart, QStringLiteral("mp3"));
        CO_COMPARE(path, root_ + QStringLiteral("/2025-03-01/") + fileName);
        // The day folder must exist when the path is handed out, so that the caller can open the
        // file straight away.
        CO_VERIFY(QFileInfo(QFileInfo(path).path()).isDir());
    }());
}

// 80 Chinese characters are 240 bytes; with the time and ".mp3.json.part" the side file's
// temporary name would pass the 255-byte limit of a file name.
void TestRecordingLibrary::wideNameStillMakesEveryFile() {
    const QString name = QString(100, QChar(0x7535));
    runCoroutine([&]() -> QCoro::Task<> {
        const QString path = co_await recordingPath(root_, name, kStart, QStringLiteral("mp3"));
        const QString fileName = QFileInfo(path).fileName();
        // 75 characters are 225 bytes. With 9 for the time and 14 for ".mp3.json.part" that makes
        // 248, which leaves 7 bytes for a number such as "-2".
        CO_VERIFY(fileName.startsWith(QString(75, QChar(0x7535)) + QStringLiteral("_14-05-09")));
        for (const QString &suffix : {QString(), QStringLiteral(".part"), QStringLiteral(".json"),
                                      QStringLiteral(".json.part")}) {
            // Opening each file lets the file system itself judge the length of the longest name.
            QFile file(path + suffix);
            CO_VERIFY(file.open(QIODevice::WriteOnly));
        }
    }());
}

void TestRecordingLibrary::sameSecondGetsNumberedNames() {
    runCoroutine([&]() -> QCoro::Task<> {
        const QString day = root_ + QStringLiteral("/2025-03-01/");
        const auto next = [&]() { return recordingPath(root_, "Jazz", kStart, "aac"); };
        QString path = co_await next();
        CO_COMPARE(path, day + QStringLiteral("Jazz_14-05-09.aac"));
        // Takes the plain name. Numbers start at 2, so the second recording of that second gets
        // "-2".
        writeFile(path);
        path = co_await next();
        CO_COMPARE(path, day + QStringLiteral("Jazz_14-05-09-2.aac"));
        writeFile(path);
        path = co_await next();
        CO_COMPARE(path, day + QStringLiteral("Jazz_14-05-09-3.aac"));
        // A part file left by a failed recording, or a dangling link, takes the name too.
        writeFile(path + QStringLiteral(".part"));
        CO_VERIFY(QFile::link(temp_->path() + QStringLiteral("/nowhere"),
                              day + QStringLiteral("Jazz_14-05-09-4.aac.part")));
        path = co_await next();
        // "-3" is taken by a part file without a finished recording and "-4" by a link that leads
        // nowhere, so the first free number is 5.
        CO_COMPARE(path, day + QStringLiteral("Jazz_14-05-09-5.aac"));
    }());
}

void TestRecordingLibrary::listReadsSideFilesAndFallsBack() {
    const QString day = root_ + QStringLiteral("/2025-03-01/");
    const QString withSide = day + QStringLiteral("a_b_14-05-09.mp3");
    writeFile(withSide, QByteArray(1234, 'x'));
    // The side file's "path" and "bytes" contradict the real file on purpose; the listing must go
    // by the file, which has 1234 bytes.
    writeFile(
        withSide + ".json",
        R"({"path":"/elsewhere.mp3","stationId":"s1","stationName":"a/b","format":"mp3",)"
        R"("reason":"stopped","startedAt":"2025-03-01T12:00:00.000Z","bytes":1,"seconds":42})");
    // The extension is matched without regard to case when listing.
    const QString dropped = day + QStringLiteral("x.MP3");
    writeFile(dropped);
    const QString badSide = day + QStringLiteral("bad_10-00-00.aac");
    writeFile(badSide);
    writeFile(badSide + ".json", "{\"stationName\": \"unterminated");
    const QString deepSide = day + QStringLiteral("deep_09-00-00.aac");
    writeFile(deepSide);
    // Valid JSON, but nested 5000 deep; the recording must still be listed, as if it had no side
    // file.
    writeFile(deepSide + ".json", QByteArray(5000, '[') + QByteArray(5000, ']'));
    const QString realSeconds = day + QStringLiteral("real_08-00-00.mp3");
    writeFile(realSeconds);
    // One side file with good and bad fields: 4.5 is no whole number and null is no name, so both
    // fall back one by one while the time is still used.
    writeFile(realSeconds + ".json",
              R"({"seconds":4.5,"stationName":null,"startedAt":"2025-03-01T08:00:00"})");

    // Older than the dates in the two good side files, so the three recordings that fall back on
    // it sort to the end.
    const QDateTime modified(QDate(2025, 1, 1), QTime(9, 0));
    for (const QString &path : {dropped, badSide, deepSide}) {
        QFile file(path);
        // ReadWrite keeps the content, and the file must be open for its time to be set. This
        // comes after the writing, which would otherwise reset the time.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    runCoroutine([&]() -> QCoro::Task<> {
        const QList<SavedRecording> recordings = co_await listed();
        CO_COMPARE(recordings.size(), 5);
        const SavedRecording &first = recordings[0];
        CO_COMPARE(first.file, withSide);
        CO_COMPARE(first.stationName, QStringLiteral("a/b"));
        // The "Z" marks UTC, and the listing hands out the same moment in local time.
        CO_COMPARE(first.startedAt,
                   QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC).toLocalTime());
        CO_COMPARE(first.startedAt.timeSpec(), Qt::LocalTime);
        CO_COMPARE(first.bytes, 1234);
        CO_COMPARE(first.seconds, 42);
        const SavedRecording &second = recordings[1];
        // Its own modification time is that of the test run, which would put it first. Second
        // place shows that the date from its side file was used.
        CO_COMPARE(second.file, realSeconds);
        CO_COMPARE(second.seconds, 0);
        CO_COMPARE(second.stationName, QStringLiteral("real_08-00-00.mp3"));
        // With no usable side file, the start is the modification time, the name is the file name
        // and the length is 0.
        for (const SavedRecording &fallback : recordings.mid(2)) {
            CO_COMPARE(fallback.startedAt, modified);
            CO_COMPARE(fallback.stationName, QFileInfo(fallback.file).fileName());
            CO_COMPARE(fallback.seconds, 0);
        }
    }());
}

void TestRecordingLibrary::listLeavesOutCachesPartsAndLinks() {
    const QString kept = root_ + QStringLiteral("/2025-03-01/kept_14-05-09.aac");
    writeFile(kept);
    writeFile(root_ + QStringLiteral("/2025-03-01/busy_14-05-10.mp3.part"));
    writeFile(root_ + QStringLiteral("/2025-03-01/kept_14-05-09.aac.json"), "{}");
    // Real audio names, but inside a cache folder, directly and one level deeper; neither may be
    // listed.
    writeFile(root_ + QStringLiteral("/1740837909000000-beef.hls/seg-1.mp3"));
    writeFile(root_ + QStringLiteral("/1740837909000000-beef.hls/x/out.mp3"));
    writeFile(root_ + QStringLiteral("/2025-03-01/notes.txt"));
    const QString outside = temp_->path() + QStringLiteral("/outside.mp3");
    writeFile(outside);
    QVERIFY(QFile::link(outside, root_ + QStringLiteral("/2025-03-01/link.mp3")));
    // Leads to the folder above the root. A listing that followed it would find outside.mp3 and
    // the root itself again.
    QVERIFY(QFile::link(temp_->path(), root_ + QStringLiteral("/folder-link")));
    // A folder with an audio extension must not be taken for a recording.
    QDir().mkpath(root_ + QStringLiteral("/2025-03-01/folder.mp3"));
    runCoroutine([&]() -> QCoro::Task<> {
        const QList<SavedRecording> recordings = co_await listed();
        CO_COMPARE(recordings.size(), 1);
        CO_COMPARE(recordings[0].file, kept);
    }());
}

void TestRecordingLibrary::listOfAMissingRootIsEmpty() {
    runCoroutine([&]() -> QCoro::Task<> { CO_VERIFY((co_await listed()).isEmpty()); }());
}

void TestRecordingLibrary::openAsksTheHost() {
    // An upper-case extension may be opened, whereas deleteRefusals expects the same name to be
    // refused for deletion.
    const QString dropped = root_ + QStringLiteral("/2025-03-01/x.MP3");
    writeFile(dropped);
    // Succeeds only for the method name "open", so a call under another name would end in a
    // failure text.
    answerOpen([](const MethodCall &call) {
        return call.method == QStringLiteral("open") ? MethodResult::success()
                                                     : MethodResult::notImplemented();
    });
    // Reached through a link above the root: the check compares resolved paths.
    const QString linkedRoot = temp_->path() + QStringLiteral("/linked");
    QVERIFY(QFile::link(root_, linkedRoot));
    const QString viaLink = linkedRoot + QStringLiteral("/2025-03-01/x.MP3");
    QCOMPARE(stateErrorOf([&]() {
                 return RecordingLibrary(linkedRoot, app_.get()).open(recordingAt(viaLink));
             }),
             QStringLiteral("<no failure>"));
    // The host is given the path as the caller wrote it, not the resolved one that was used for
    // the check.
    QCOMPARE(openCalls_, QList<EncodableValue>{viaLink.toStdString()});
}

void TestRecordingLibrary::openFailures_data() {
    QTest::addColumn<int>("answer"); // -1: no handler
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    const QString noPlayer = QStringLiteral("The system player is not available on this platform");
    QTest::newRow("no handler") << -1 << QString() << noPlayer;
    QTest::newRow("not implemented")
        << int(MethodResult::Kind::NotImplemented) << QString() << noPlayer;
    // A message from the host is shown as it is, even though the app's own texts are in English
    // here.
    QTest::newRow("host message kept")
        << int(MethodResult::Kind::Error) << QStringLiteral("无法调用系统播放器")
        << QStringLiteral("无法调用系统播放器");
    // An empty message would tell the user nothing, so the library's own text takes its place.
    QTest::newRow("host error without a message")
        << int(MethodResult::Kind::Error) << QString()
        << QStringLiteral(
               "Could not open the recording. Install a player that supports this format.");
}

void TestRecordingLibrary::openFailures() {
    QFETCH(int, answer);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const QString file = root_ + QStringLiteral("/2025-03-01/a_14-05-09.mp3");
    writeFile(file);
    // For -1 no handler is installed, so the call meets a channel without an answer. It must read
    // the same as "not implemented".
    if (answer >= 0) {
        answerOpen([answer, message](const MethodCall &) {
            return answer == int(MethodResult::Kind::Error)
                       ? MethodResult::error(QStringLiteral("no_player"), message)
                       : MethodResult::notImplemented();
        });
    }
    const RecordingLibrary library(root_, app_.get());
    QCOMPARE(stateErrorOf([&]() { return library.open(recordingAt(file)); }), expected);
}

void TestRecordingLibrary::openRefusesPathsOutsideTheRoot() {
    writeFile(root_ + QStringLiteral("/2025-03-01/a.mp3"));
    const QString outside = temp_->path() + QStringLiteral("/outside.mp3");
    writeFile(outside);
    const QString link = root_ + QStringLiteral("/2025-03-01/link.mp3");
    QVERIFY(QFile::link(outside, link));
    // Begins with the same characters as the root's path. A check that compared plain prefixes
    // without the separator would let it in.
    const QString sibling = temp_->path() + QStringLiteral("/recordings-old/b.mp3");
    writeFile(sibling);
    // Lies inside the root and exists, but is not audio.
    const QString side = root_ + QStringLiteral("/2025-03-01/a.mp3.json");
    writeFile(side, "{}");
    // The host would accept anything, so each refusal below has to come from the library.
    answerOpen([](const MethodCall &) { return MethodResult::success(); });
    const RecordingLibrary library(root_, app_.get());
    const QString invalid = QStringLiteral("Invalid recording path");
    for (const QString &path :
         {link, outside, sibling, side, root_ + QStringLiteral("/2025-03-01/../../outside.mp3")}) {
        QCOMPARE(stateErrorOf([&]() { return library.open(recordingAt(path)); }), invalid);
    }
    QCOMPARE(stateErrorOf([&]() {
                 // A path in the right place with no file behind it gets its own message, so the
                 // user can tell the two cases apart.
                 return library.open(recordingAt(root_ + QStringLiteral("/2025-03-01/gone.mp3")));
             }),
             QStringLiteral("Recording file not found"));
    // A library whose root does not exist holds nothing, not everything below "/".
    QCOMPARE(stateErrorOf([&]() {
                 return RecordingLibrary(temp_->path() + QStringLiteral("/none"), app_.get())
                     .open(recordingAt(outside));
             }),
             invalid);
    // No refused path may have reached the host.
    QVERIFY(openCalls_.isEmpty());
}

void TestRecordingLibrary::deleteRemovesAudioAndSideFile() {
    const QString file = root_ + QStringLiteral("/2025-03-01/a_14-05-09.mp3");
    const QString other = root_ + QStringLiteral("/2025-03-01/b_14-05-09.aac");
    writeFile(file);
    writeFile(file + QStringLiteral(".json"), "{}");
    // Has no side file; deleting it must succeed all the same.
    writeFile(other);
    runCoroutine([&]() -> QCoro::Task<> {
        const RecordingLibrary library(root_, app_.get());
        co_await library.deleteRecording(recordingAt(file));
        co_await library.deleteRecording(recordingAt(other));
    }());
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".json")));
    QVERIFY(!QFileInfo::exists(other));
}

void TestRecordingLibrary::deleteRefusals() {
    const QString dropped = root_ + QStringLiteral("/2025-03-01/x.MP3");
    writeFile(dropped);
    const QString outside = temp_->path() + QStringLiteral("/outside.mp3");
    writeFile(outside);
    const QString link = root_ + QStringLiteral("/2025-03-01/link.mp3");
    QVERIFY(QFile::link(outside, link));
    const RecordingLibrary library(root_, app_.get());
    const QString invalid = QStringLiteral("Invalid recording path");
    // Three different reasons: an upper-case extension, a link inside the root, and a file outside
    // it.
    for (const QString &path : {dropped, link, outside}) {
        QCOMPARE(stateErrorOf([&]() { return library.deleteRecording(recordingAt(path)); }),
                 invalid);
    }
    QVERIFY(QFileInfo::exists(dropped));
    QVERIFY(QFileInfo::exists(outside));
    // Asks about the link itself, since exists() would follow it and look at the target.
    QVERIFY(QFileInfo(link).isSymLink());

    bool fileSystemFailure = false;
    runCoroutine([&]() -> QCoro::Task<> {
        try {
            co_await library.deleteRecording(
                recordingAt(root_ + QStringLiteral("/2025-03-01/gone.mp3")));
        } catch (const std::filesystem::filesystem_error &) {
            fileSystemFailure = true;
        }
    }());
    QVERIFY(fileSystemFailure);
}

void TestRecordingLibrary::localLibraryIsInTheDocumentsFolder() {
    runCoroutine([&]() -> QCoro::Task<> {
        const RecordingLibrary library = co_await RecordingLibrary::local(app_.get());
        CO_COMPARE(library.root(),
                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                       QStringLiteral("/recordings"));
    }());
}

// A FIFO named like a side file froze the listing, and with it the recordings page.
void TestRecordingLibrary::hostileSideFilesAreNotRead_data() {
    // Each row puts something other than a regular file where the side file belongs.
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "fifo-link";
    QTest::newRow("folder") << "folder";
    QTest::newRow("link to a side file elsewhere") << "link";
}

void TestRecordingLibrary::hostileSideFilesAreNotRead() {
    QFETCH(QString, kind);
    const QString audio = root_ + QStringLiteral("/2025-03-01/a_14-05-09.mp3");
    writeFile(audio);
    const QString side = audio + QStringLiteral(".json");
    const QString fifo = temp_->path() + QStringLiteral("/fifo");
    // This FIFO and the side file below are made for every row, though only the two link rows
    // point to them.
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString elsewhere = temp_->path() + QStringLiteral("/side.json");
    // Readable and complete, so a listing that followed the link would show this name and 7
    // seconds.
    writeFile(elsewhere, R"({"stationName":"Elsewhere","seconds":7})");
    if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(QFile::encodeName(side).constData(), 0600) == 0);
    } else if (kind == QLatin1String("fifo-link")) {
        QVERIFY(QFile::link(fifo, side));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(side));
    } else {
        QVERIFY(QFile::link(elsewhere, side));
    }

    // Must be running before the listing starts. It gets both names, because a listing may hang on
    // the side file or on what the link leads to.
    const FifoRescue rescue({QFile::encodeName(side), QFile::encodeName(fifo)});
    QList<SavedRecording> recordings;
    runCoroutine([&]() -> QCoro::Task<> { recordings = co_await listed(); }());
    // The results alone would not show a hang: a read woken by the rescue finds an empty side file
    // and could fall back in the same way.
    QVERIFY(!rescue.rescued());
    QCOMPARE(recordings.size(), 1);
    QCOMPARE(recordings[0].file, audio);
    // The recording stays in the list without its side file, under its file name.
    QCOMPARE(recordings[0].stationName, QStringLiteral("a_14-05-09.mp3"));
    QCOMPARE(recordings[0].seconds, 0);
}

// A name that is not UTF-8 was listed under a lossy name, and deleting it deleted the recording
// whose name holds real replacement characters.
void TestRecordingLibrary::nameThatIsNotUtf8KeepsItsBytes() {
    const QByteArray day = QFile::encodeName(root_) + "/2025-03-01/";
    QVERIFY(QDir().mkpath(QFile::decodeName(day)));
    // A lone 0xe9 is "é" in Latin-1 but broken UTF-8, so it decodes to the replacement character
    // U+FFFD.
    const QByteArray latin1 = day + "caf\xe9_10-00-00.mp3";
    // These three bytes are the proper UTF-8 form of U+FFFD, so both names turn into the same
    // text.
    const QByteArray replaced = day + "caf\xef\xbf\xbd_10-00-00.mp3";
    writeNative(latin1, "latin-1 name");
    writeNative(latin1 + ".json", R"({"stationName":"Latin"})");
    writeNative(replaced, "real U+FFFD");
    writeNative(replaced + ".json", R"({"stationName":"Replaced"})");
    answerOpen([](const MethodCall &) { return MethodResult::success(); });
    const RecordingLibrary library(root_, app_.get());

    QList<SavedRecording> recordings;
    runCoroutine([&]() -> QCoro::Task<> { recordings = co_await listed(); }());
    QCOMPARE(recordings.size(), 2);
    // Looks up by station name because the text paths cannot tell the two apart. If nothing
    // matches, the empty recording fails the comparisons that follow.
    const auto byName = [&](const QString &name) {
        for (const SavedRecording &recording : recordings) {
            if (recording.stationName == name) {
                return recording;
            }
        }
        return SavedRecording{};
    };
    const SavedRecording latinRecording = byName(QStringLiteral("Latin"));
    const SavedRecording replacedRecording = byName(QStringLiteral("Replaced"));
    // The byte path is what keeps the files distinct; the last comparison of this group shows that
    // the text paths are equal.
    QCOMPARE(latinRecording.nativeFile, latin1);
    // "latin-1 name" is 12 bytes long, so the size was read from the right file.
    QCOMPARE(latinRecording.bytes, 12);
    QCOMPARE(replacedRecording.nativeFile, replaced);
    QCOMPARE(latinRecording.file, replacedRecording.file);

    // The host gets a path as text, which cannot name the first file.
    QCOMPARE(stateErrorOf([&]() { return library.open(latinRecording); }),
             QStringLiteral("Invalid recording path"));
    QVERIFY(openCalls_.isEmpty());
    // The second name survives the way through text, so the same call works for it.
    QCOMPARE(stateErrorOf([&]() { return library.open(replacedRecording); }),
             QStringLiteral("<no failure>"));
    QCOMPARE(openCalls_.size(), 1);

    // Deletion goes by the bytes and takes the matching side file along. Going by the text would
    // have removed the other pair, which is checked below.
    runCoroutine([&]() -> QCoro::Task<> { co_await library.deleteRecording(latinRecording); }());
    QVERIFY(!existsNative(latin1));
    QVERIFY(!existsNative(latin1 + ".json"));
    QVERIFY(existsNative(replaced));
    QVERIFY(existsNative(replaced + ".json"));
}

// A day folder that was a link to a folder outside made the recorder write there.
void TestRecordingLibrary::dayFolderThatIsNoFolderIsRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a folder outside") << "outside";
    // A link is refused even if it stays inside the root.
    QTest::newRow("link to a folder inside") << "inside";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("a file") << "file";
}

void TestRecordingLibrary::dayFolderThatIsNoFolderIsRefused() {
    QFETCH(QString, kind);
    const QString day = root_ + QStringLiteral("/2025-03-01");
    const QString outside = temp_->path() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    // Also creates the root, without which the links below could not be made.
    QVERIFY(QDir().mkpath(root_ + QStringLiteral("/other")));
    if (kind == QLatin1String("outside")) {
        QVERIFY(QFile::link(outside, day));
    } else if (kind == QLatin1String("inside")) {
        QVERIFY(QFile::link(root_ + QStringLiteral("/other"), day));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(temp_->path() + QStringLiteral("/nowhere"), day));
    } else {
        // Writes a regular file under the day folder's name.
        writeFile(day);
    }
    bool refused = false;
    runCoroutine([&]() -> QCoro::Task<> {
        try {
            co_await recordingPath(root_, QStringLiteral("Jazz"), kStart, QStringLiteral("mp3"));
        } catch (const std::filesystem::filesystem_error &) {
            refused = true;
        }
    }());
    QVERIFY(refused);
    // Nothing may have been created through the link before the refusal.
    QVERIFY(QDir(outside).isEmpty());
    // For the dangling link, its missing target must not have been created either.
    QVERIFY(!QFileInfo::exists(temp_->path() + QStringLiteral("/nowhere")));
}

QTEST_GUILESS_MAIN(TestRecordingLibrary)
#include "tst_recording_library.moc"
