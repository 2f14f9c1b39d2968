/*
 * Drives the recordings page of a running app through mouse, keyboard and widget lookups, and
 * checks both what it shows and what happens to the files on disk. A paced local server feeds the
 * app's own recorder to make one real MP3, and the tests then build their folders from copies of
 * that file with altered names and times. Each test gets a fresh harness from `init()`, fills the
 * recordings folder, and only then opens the page, because the page lists what is on disk at that
 * moment. Page loading, host calls and deletions finish asynchronously, so the checks on them wait
 * on signals or poll with a timeout.
 */
#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "embedding/method_channel.h"
#include "platform/latch.h"
#include "platform/testing/fake_audio_player.h"
#include "recording/recording_info.h"
#include "recording/recording_library.h"
#include "recording/stream_recorder.h"
#include "tests/core/support/station_builder.h"
#include "tests/recording/support/recording_check.h"
#include "tests/support/coro_test.h"
#include "tests/support/paced_audio_server.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tests/ui/support/visible_snack_bars.h"
#include "ui/player/player_sheet.h"
#include "ui/recordings/delete_recording_dialog.h"
#include "ui/recordings/recording_list_model.h"
#include "ui/recordings/recording_list_view.h"
#include "ui/recordings/recording_row_delegate.h"
#include "ui/recordings/recordings_page.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/snack_bar.h"
#include "ui/widgets/page_stack.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Creates the parent folders first, taken as the part of `path` before its last slash, so tests
// can name files in day folders that don't exist yet. An existing file is truncated. A failed open
// marks the test as failed but returns from this helper only; the caller runs on.
void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// A file that can't be opened reads as an empty array, the same as an empty file.
QByteArray read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A recording as the recorder leaves it, made from a real one: its audio copied and its side
// file describing `startedAt` and `stationName`.
RecordingInfo copyOf(const RecordingInfo &real, const QString &root, const QString &stationName,
                     const QDateTime &startedAt) {
    // Starting from the real record keeps the fields not set below, such as the duration, in line
    // with the copied audio.
    RecordingInfo copy = real;
    copy.stationName = stationName;
    copy.startedAt = startedAt;
    // The name is built from station and start time to the second: "Gone" started at 07:08:09
    // becomes Gone_07-08-09.mp3 in its day's folder. Two copies with the same station and second
    // would share one path and the later would overwrite the earlier, so tests vary the name or
    // the time.
    copy.path = root + QLatin1Char('/') + recordingDate(startedAt) + QLatin1Char('/') +
                stationName + startedAt.toString(QStringLiteral("_HH-mm-ss")) +
                QStringLiteral(".mp3");
    write(copy.path, read(real.path));
    // The side file's name is the whole audio name plus .json, so it ends in .mp3.json; the tests
    // on deletion and broken files rely on this pairing.
    write(copy.path + QStringLiteral(".json"), copy.toJsonText());
    return copy;
}

// A library that is made only once `gate` opens.
QCoro::Task<RecordingLibrary> libraryAfter(Latch *gate, QString root) {
    // `root` is taken by value, so the coroutine frame owns the string while it is suspended here.
    // `gate` is only a pointer and must outlive the wait.
    co_await gate->wait();
    co_return RecordingLibrary(std::move(root), nullptr);
}

} // namespace

// Fixtures have two lifetimes: the server, the temporary folders and the recorded sample last for
// the whole run, while the harness with its app, controller and player is rebuilt for each test.
// The small accessors go through `harness_`, so they are valid only between `init()` and
// `cleanup()`.
class TestRecordingsPage : public QObject {
    Q_OBJECT

private:
    // Handed to the paced server as its folder; `initTestCase()` checks that it could be created
    // before using it.
    QTemporaryDir media_;
    std::unique_ptr<PacedAudioServer> paced_;
    std::unique_ptr<UiTestHarness> harness_;
    /// A recording the app's own recorder made, kept for the whole run.
    std::optional<RecordingInfo> recorded_;
    // Holds the sample audio outside the app's recordings folder, so clearing that folder or
    // deleting recordings in a test can't take the sample away.
    QTemporaryDir keep_;

    RadioController &c() const { return harness_->controller(); }
    RadioHomeState &home() const { return harness_->home(); }
    QString root() const { return c().recordingsFolder(); }

    // Null when the top of the page stack is something else or there is nothing on it, so tests
    // also use it to ask whether the recordings page is open.
    RecordingsPage *page() const {
        return qobject_cast<RecordingsPage *>(harness_->app().pages()->top());
    }

    // Plays a station streaming the paced tone and records about two seconds of it with the
    // app's recorder.
    RecordingInfo recordWithTheApp(const QString &stationId) {
        const Station station = teststations::station(
            stationId,
            {.streamUrl = paced_->url(QStringLiteral("/tone.mp3")).toString().toStdString()});
        // Set before `play()`, so it is in force for the load that call starts.
        harness_->player().setLoadsCompleteAtOnce(true);
        runCoroutine(c().play(station, {station}), 10s);
        runCoroutine(c().toggleRecording(), 10s);
        // `qWaitFor` keeps the event loop turning while the bytes arrive. Recording goes on until
        // at least 32000 bytes are written; after 20 seconds without that many it only warns, and
        // the recording is still stopped below.
        if (!QTest::qWaitFor([this] { return c().recorder().bytesWritten() >= 32000; }, 20000)) {
            qWarning("the recorder wrote nothing");
        }
        // The second toggle ends the recording. `lastRecording()` is read only after this
        // coroutine has finished, when the file and its details are complete.
        runCoroutine(c().toggleRecording(), 20s);
        return *c().recorder().lastRecording();
    }

    RecordingsPage *openPage() {
        home().openRecordingHistory();
        RecordingsPage *shown = page();
        // The spy is set up only while the page is still loading: had `refreshed` already been
        // emitted, waiting for it would use up the full 10 seconds. No events are processed
        // between the check and the spy, so the signal can't slip through in the gap.
        if (shown && shown->loading()) {
            QSignalSpy refreshed(shown, &RecordingsPage::refreshed);
            refreshed.wait(10000);
        }
        return shown;
    }

    // Gives the text only when the message is the current widget of the body stack, and an empty
    // string while the list is showing. A non-empty result therefore proves that the message has
    // replaced the list, not merely that the label holds some text.
    QString messageText(RecordingsPage *shown) const {
        auto *message = shown->findChild<QLabel *>(QStringLiteral("recordings-message"));
        auto *body = shown->findChild<QStackedWidget *>(QStringLiteral("recordings-body"));
        return body->currentWidget() == message ? message->text() : QString();
    }

    void clickRow(RecordingsPage *shown, int row) {
        RecordingListView *list = shown->list();
        // A row that starts a new day also carries a heading, so its visual rectangle is larger
        // than the card. Passing whether the heading text is non-empty lets the delegate work out
        // the card's own area, and the click lands there.
        const QRect card =
            RecordingRowDelegate::cardRect(list->visualRect(list->model()->index(row, 0)),
                                           !list->model()
                                                ->index(row, 0)
                                                .data(RecordingListModel::HeadingRole)
                                                .toString()
                                                .isEmpty());
        // Aims 40 pixels left of the centre: on a card spanning x = 0 to 399 the centre is 199 and
        // the click falls at 159. The event goes to the viewport because item rectangles are in
        // viewport coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.center() - QPoint(40, 0));
    }

    DeleteRecordingDialog *pressDelete(RecordingsPage *shown, int row) {
        RecordingListView *list = shown->list();
        // Scrolling has to come first, since the button's rectangle is asked for afterwards in
        // viewport coordinates and a row outside the visible area couldn't be clicked.
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->deleteButtonRect(row).center());
        // Null if no dialog becomes visible in time, so callers verify the pointer before using
        // it.
        return confirmation(shown);
    }

    // The delete confirmation on screen, once it is there.
    static DeleteRecordingDialog *confirmation(RecordingsPage *shown) {
        DeleteRecordingDialog *dialog = nullptr;
        const auto shownDialog = [&] {
            // The page can have more than one dialog among its children when a test asks
            // repeatedly, so only a visible one counts; a dismissed one that still exists is
            // passed over.
            for (auto *candidate : shown->findChildren<DeleteRecordingDialog *>()) {
                if (candidate->isVisible()) {
                    dialog = candidate;
                }
            }
            return dialog != nullptr;
        };
        // Polls for up to 5 seconds with events running, which lets the click or key press that
        // was just sent take effect.
        return QTest::qWaitFor(shownDialog, 5000) ? dialog : nullptr;
    }

private slots:
    void initTestCase() {
        // Test mode points the `QStandardPaths` writable locations at separate test folders, away
        // from the user's real data. It must be on before the first harness asks for a path.
        QStandardPaths::setTestModeEnabled(true);
        // Fixes the language to English, since the tests compare visible texts word for word.
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        QVERIFY(media_.isValid());
        paced_ = std::make_unique<PacedAudioServer>(media_.path());
    }

    void init() {
        harness_ = std::make_unique<UiTestHarness>();
        harness_->createApp().resize(420, 760);
        harness_->app().show();
        harness_->app().activateWindow();
        // Keyboard focus and `QApplication::focusWidget()` depend on an active window, and several
        // tests send keys, so no test starts before activation.
        QVERIFY(QTest::qWaitForWindowActive(&harness_->app()));
        QVERIFY(harness_->waitUntilReady());
        // Runs in the first `init()` only, as long as it succeeds. `recorded_` is set after the
        // probe has confirmed an MP3 that decodes to more than one second; if the probe fails, it
        // stays empty and the next `init()` records again.
        if (!recorded_) {
            // One real recording, made once and copied into each test's folder.
            const RecordingInfo info = recordWithTheApp(QStringLiteral("r1"));
            const recordingcheck::Probe probe = recordingcheck::probe(info.path);
            QCOMPARE(probe.codec, QStringLiteral("mp3"));
            QVERIFY2(probe.decodedSeconds > 1, qPrintable(probe.errors));
            recorded_ = info;
            recorded_->path = keep_.filePath(QStringLiteral("tone.mp3"));
            QVERIFY(QFile::copy(info.path, recorded_->path));
            // Clears away the sample's original, so the first test begins without any recordings;
            // the copy in `keep_` is what later tests use.
            QDir(root()).removeRecursively();
        }
    }

    // Destroys the app and its pages after each test, whether it passed or failed, so no open page
    // or dialog carries over.
    void cleanup() { harness_.reset(); }

    void cleanupTestCase() {
        // Removes the language override made in `initTestCase()`.
        l10n::setSystemPreferredLanguages(std::nullopt);
        paced_->stop();
    }

    // An empty folder (or none at all) says so.
    void noRecordings() {
        RecordingsPage *shown = openPage();
        QVERIFY(shown);
        QVERIFY(!shown->loading());
        QCOMPARE(messageText(shown), QStringLiteral("No saved recordings"));
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("radio-app-bar-title"))->text(),
                 QStringLiteral("Recordings"));
        QVERIFY(shown->findChild<QToolButton *>(QStringLiteral("recordings-refresh"))
                    ->toolTip()
                    .isEmpty());
    }

    // The recorder's own files, newest first, under a heading per day; a heading comes only
    // where the day changes.
    void recordingsByDay() {
        const RecordingInfo today = recordWithTheApp(QStringLiteral("r2"));
        // Copies are dated relative to the real recording rather than to the clock, so the
        // expected order and headings follow from one timestamp.
        const QDateTime yesterday = today.startedAt.addDays(-1);
        for (int i = 0; i < 3; ++i) {
            // The three start 0, 60 and 120 seconds before that time, so newest first puts them in
            // the order Older 0, Older 1, Older 2, behind today's recording.
            copyOf(*recorded_, root(), QStringLiteral("Older %1").arg(i),
                   yesterday.addSecs(qint64{-60} * i));
        }
        RecordingsPage *shown = openPage();
        QCOMPARE(shown->recordings().size(), qsizetype(4));
        QCOMPARE(shown->recordings().first().file, today.path);
        QCOMPARE(shown->recordings().first().stationName, QStringLiteral("Station r2"));
        QCOMPARE(shown->recordings().first().seconds, today.seconds);
        QVERIFY(shown->list()->isVisible());
        QAbstractItemModel *model = shown->list()->model();
        QStringList headings;
        for (int row = 0; row < model->rowCount(); ++row) {
            headings.append(model->index(row, 0).data(RecordingListModel::HeadingRole).toString());
        }
        // Four rows and two days: row 0 opens today, row 1 opens yesterday, and rows 2 and 3
        // repeat yesterday's date and so have an empty heading.
        QCOMPARE(headings, (QStringList{recordingDate(today.startedAt), recordingDate(yesterday),
                                        QString(), QString()}));
        QCOMPARE(model->index(0, 0).data(RecordingListModel::FileNameRole).toString(),
                 today.path.section(QLatin1Char('/'), -1));
    }

    // The size has exactly two decimals; seconds show only when there are any.
    void sizeLine_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << qint64(0) << qint64(0) << QStringLiteral("0.00 MB");
        // 1572864 / 1048576 = 1.5, which shows that a megabyte here is 1024 × 1024 bytes and that
        // the second decimal is kept as a zero.
        QTest::newRow("one and a half")
            << qint64(1572864) << qint64(0) << QStringLiteral("1.50 MB");
        QTest::newRow("with seconds")
            << qint64(1048576) << qint64(42) << QStringLiteral("1.00 MB · 42 sec");
    }

    void sizeLine() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(RecordingRowDelegate::sizeText(&home(), bytes, seconds), expected);
        // The language changes on the running app, so the second comparison also proves that the
        // text is looked up at each call: "1.00 MB · 42 sec" has to become "1.00 MB · 42 秒".
        harness_->setLanguage(QStringLiteral("zh"));
        if (seconds > 0) {
            QCOMPARE(RecordingRowDelegate::sizeText(&home(), bytes, seconds),
                     expected.replace(QStringLiteral(" sec"), QStringLiteral(" 秒")));
        }
    }

    // A click asks the host to open the file as listed; the host's answers decide the rest.
    void openingGoesThroughTheHost() {
        copyOf(*recorded_, root(), QStringLiteral("Morning"), QDateTime::currentDateTime());
        QStringList opened;
        bool refuse = false;
        MethodChannel(&harness_->hostMessenger(), RecordingLibrary::kChannel)
            .setMethodCallHandler([&](MethodCall call) -> QCoro::Task<MethodResult> {
                // Each entry is the method, a space and the path, so a single comparison covers
                // both what was asked and for which file.
                opened.append(call.method + QLatin1Char(' ') +
                              QString::fromStdString(call.arguments.get<std::string>()));
                if (refuse) {
                    co_return MethodResult::error(QStringLiteral("open_failed"),
                                                  QStringLiteral("无法打开录音文件"));
                }
                co_return MethodResult::success();
            });
        RecordingsPage *shown = openPage();
        clickRow(shown, 0);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), qsizetype(1), 5000);
        QCOMPARE(opened.first(), QStringLiteral("open ") + shown->recordings().first().file);
        // The call being recorded doesn't mean that its answer has reached the page. The short
        // wait lets the answer arrive before the check that no snack bar came up.
        QTest::qWait(20);
        QVERIFY(visibleSnackBars(*shown).isEmpty());

        // Enter on the current entry opens it too; the host's own message is shown as it is.
        refuse = true;
        shown->list()->setFocus();
        // Enter acts on the current entry, so one is set explicitly along with the focus.
        shown->list()->setCurrentIndex(shown->list()->model()->index(0, 0));
        QTest::keyClick(shown->list(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleSnackBars(*shown).isEmpty(), 5000);
        QCOMPARE(visibleSnackBars(*shown).first()->text(), QStringLiteral("无法打开录音文件"));
        // Two gestures, two calls: neither the click nor Enter asked the host twice.
        QCOMPARE(opened.size(), qsizetype(2));
    }

    // Until the host answers on the channel, opening says that the system player is missing.
    void withoutTheHostsOpenerTheFailureShows() {
        copyOf(*recorded_, root(), QStringLiteral("Morning"), QDateTime::currentDateTime());
        RecordingsPage *shown = openPage();
        // No handler is registered on the channel in this test, which is the whole difference from
        // the one above.
        clickRow(shown, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleSnackBars(*shown).isEmpty(), 5000);
        QCOMPARE(visibleSnackBars(*shown).first()->text(),
                 QStringLiteral("The system player is not available on this platform"));
        // Failing to open leaves the list as it was.
        QCOMPARE(shown->recordings().size(), qsizetype(1));
    }

    // Delete asks first; Cancel keeps the files, Delete removes the audio and its side file
    // and lists again; deleting the last one leaves the empty text.
    void deleteAfterConfirmation() {
        const RecordingInfo kept =
            copyOf(*recorded_, root(), QStringLiteral("Keep"), QDateTime::currentDateTime());
        // Starting 60 seconds later puts this one in row 0, the row the deletions below aim at.
        const RecordingInfo gone = copyOf(*recorded_, root(), QStringLiteral("Gone"),
                                          QDateTime::currentDateTime().addSecs(60));
        RecordingsPage *shown = openPage();
        QCOMPARE(shown->recordings().first().file, gone.path);

        // Enter and Esc both keep the file: the focus starts on Cancel.
        DeleteRecordingDialog *dialog = nullptr;
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            dialog = pressDelete(shown, 0);
            QVERIFY(dialog);
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("delete-recording-text"))->text(),
                     QStringLiteral("“Gone” cannot be recovered after deletion."));
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            // The key goes to whichever widget has the focus, so the test first waits until that
            // is Cancel. Return then presses Cancel, while Escape rejects the dialog itself.
            QTRY_COMPARE(QApplication::focusWidget(),
                         static_cast<QWidget *>(dialog->cancelButton()));
            QSignalSpy finished(dialog, &QDialog::finished);
            QTest::keyClick(QApplication::focusWidget(), key);
            // Checked without waiting: the dialog must finish during the key press, exactly once,
            // and as rejected.
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
            QVERIFY(QFile::exists(gone.path));
        }

        dialog = pressDelete(shown, 0);
        QVERIFY(dialog);
        // Created before the click so that the refresh following the deletion can't be missed.
        // Once it arrives, the files are gone and the list has been read again.
        QSignalSpy refreshed(shown, &RecordingsPage::refreshed);
        dialog->deleteButton()->click();
        QVERIFY(refreshed.wait(10000));
        QVERIFY(!QFile::exists(gone.path));
        QVERIFY(!QFile::exists(gone.path + QStringLiteral(".json")));
        QVERIFY(QFile::exists(kept.path));
        QCOMPARE(shown->recordings().size(), qsizetype(1));

        // From the keyboard: Delete asks, Tab moves to the Delete button and Enter presses it.
        shown->list()->setFocus();
        // Only "Keep" is left, now in row 0, and it becomes the target of the Delete key.
        shown->list()->setCurrentIndex(shown->list()->model()->index(0, 0));
        QTest::keyClick(shown->list(), Qt::Key_Delete);
        dialog = confirmation(shown);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->cancelButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->deleteButton()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Polls for the empty text instead of a signal, which covers the deletion, the new listing
        // and the switch from list to message in one check.
        QTRY_COMPARE_WITH_TIMEOUT(messageText(shown), QStringLiteral("No saved recordings"), 5000);
        QVERIFY(!QFile::exists(kept.path));
    }

    // A deletion that fails shows its text and changes nothing on the page.
    void failedDeletionShowsItsText() {
        const RecordingInfo loud =
            copyOf(*recorded_, root(), QStringLiteral("Loud"), QDateTime::currentDateTime());
        // A file dropped in with an upper-case extension is listed, but never deleted.
        const QString foreign = root() + QStringLiteral("/2020-01-01/dropped.MP3");
        // The folder's date plays no part in the order here: without a side file the file's own
        // time counts, and that is the moment of this write. It falls close to the start of
        // "Loud", so the row is looked up below instead of assumed.
        write(foreign, read(recorded_->path));
        RecordingsPage *shown = openPage();
        QCOMPARE(shown->recordings().size(), qsizetype(2));
        // Without a side file it is listed by its file's time and name.
        const int row = shown->recordings().first().file == foreign ? 0 : 1;
        QCOMPARE(shown->recordings().at(row).file, foreign);
        QCOMPARE(shown->recordings().at(row).stationName, QStringLiteral("dropped.MP3"));
        QCOMPARE(shown->recordings().at(row).seconds, qint64(0));
        // Created after the page has loaded, so it counts only refreshes caused by the deletion;
        // the count has to stay at 0.
        QSignalSpy refreshed(shown, &RecordingsPage::refreshed);
        DeleteRecordingDialog *dialog = pressDelete(shown, row);
        QVERIFY(dialog);
        dialog->deleteButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!visibleSnackBars(*shown).isEmpty(), 5000);
        QCOMPARE(visibleSnackBars(*shown).first()->text(),
                 QStringLiteral("Invalid recording path"));
        QVERIFY(QFile::exists(foreign));
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(shown->recordings().size(), qsizetype(2));
        QVERIFY(QFile::exists(loud.path));
    }

    // Foreign and broken files: the page lists what it can and shows it; nothing outside the
    // folder is reached.
    void foreignAndBrokenFiles() {
        const QDateTime now = QDateTime::currentDateTime();
        const RecordingInfo good = copyOf(*recorded_, root(), QStringLiteral("Good"), now);
        const QString day = root() + QLatin1Char('/') + recordingDate(now);
        write(day + QStringLiteral("/not json.mp3"), read(recorded_->path));
        // Three kinds of bad side file follow: JSON cut off in the middle, valid JSON that is an
        // array instead of an object, and a station name of 100000 characters. Their audio files
        // must be listed all the same.
        write(day + QStringLiteral("/not json.mp3.json"), "{\"stationName\": ");
        write(day + QStringLiteral("/list.aac"), QByteArray(100, 'x'));
        write(day + QStringLiteral("/list.aac.json"), "[1, 2, 3]");
        write(day + QStringLiteral("/huge.mp3"), QByteArray(10, 'x'));
        write(day + QStringLiteral("/huge.mp3.json"),
              "{\"stationName\":\"" + QByteArray(100000, 'h') + "\"}");
        // A side "file" that cannot be read: a folder in its place, and a dangling link.
        write(day + QStringLiteral("/folder.mp3"), QByteArray(10, 'x'));
        QDir().mkpath(day + QStringLiteral("/folder.mp3.json"));
        write(day + QStringLiteral("/dangling.mp3"), QByteArray(10, 'x'));
        // The first argument is the target and the second the new link. The target is never
        // created, so the side file has a directory entry but can't be opened.
        QVERIFY(QFile::link(day + QStringLiteral("/nowhere.json"),
                            day + QStringLiteral("/dangling.mp3.json")));
        // These three must stay out of the list: a name ending in .part, an MP3 inside an .hls
        // folder, and a text file.
        write(day + QStringLiteral("/half.mp3.part"), QByteArray(10, 'x'));
        write(root() + QStringLiteral("/1700000000-abc.hls/seg.mp3"), QByteArray(10, 'x'));
        write(day + QStringLiteral("/notes.txt"), "hello");
        // A link to a recording outside the folder, and a link to a folder outside it.
        QTemporaryDir outside;
        write(outside.filePath(QStringLiteral("secret.mp3")), read(recorded_->path));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.mp3")),
                            day + QStringLiteral("/link.mp3")));
        QVERIFY(QFile::link(outside.path(), root() + QStringLiteral("/2024-01-01")));
        // A name that is not UTF-8.
        const QByteArray badName = QFile::encodeName(day) + "/bad-\xff\xfe.mp3";
        {
            // Uses the C library because the name holds the raw bytes ff fe, which aren't valid
            // UTF-8 and might not survive a trip through `QString`.
            FILE *file = std::fopen(badName.constData(), "wb");
            QVERIFY(file);
            std::fputs("xx", file);
            std::fclose(file);
        }

        RecordingsPage *shown = openPage();
        QVERIFY(!shown->error());
        QStringList names;
        for (const SavedRecording &recording : shown->recordings()) {
            names.append(recording.file.section(QLatin1Char('/'), -1));
            // The trailing slash matters: a neighbouring folder whose name merely begins with the
            // root's name would pass without it.
            QVERIFY2(recording.file.startsWith(root() + QLatin1Char('/')),
                     qPrintable(recording.file));
        }
        for (const char *listed :
             {"Good", "not json.mp3", "list.aac", "huge.mp3", "folder.mp3", "dangling.mp3"}) {
            QVERIFY2(std::any_of(names.cbegin(), names.cend(),
                                 [&](const QString &name) {
                                     // Matches by prefix because "Good" is stored with its start
                                     // time in the name, as in Good_07-08-09.mp3.
                                     return name.startsWith(QString::fromUtf8(listed));
                                 }),
                     listed);
        }
        for (const char *left :
             {"half.mp3.part", "seg.mp3", "notes.txt", "link.mp3", "secret.mp3"}) {
            QVERIFY2(!names.contains(QString::fromUtf8(left)), left);
        }
        // The six names checked above plus the file whose name isn't UTF-8 make 7, so any further
        // entry, such as one reached through a link, would show up here.
        QCOMPARE(shown->recordings().size(), qsizetype(7));
        QVERIFY(shown->list()->isVisible());
        // Painting every entry, the odd ones included.
        shown->list()->resize(shown->list()->width(), 4000);
        // `repaint()` paints at once instead of queuing an update, so the delegate has drawn the
        // rows before the test ends.
        shown->list()->viewport()->repaint();
        QVERIFY(QFile::exists(good.path));
    }

    // A refresh that fails shows the failure instead of the list; the next good one shows the
    // list again.
    void failedRefreshAndRecovery() {
        copyOf(*recorded_, root(), QStringLiteral("Back"), QDateTime::currentDateTime());
        RecordingsPage *shown = openPage();
        QCOMPARE(shown->recordings().size(), qsizetype(1));
        // The folder becomes something that cannot be listed.
        QVERIFY(QDir(root()).rename(root(), root() + QStringLiteral(".away")));
        // With the folder moved aside its path is free, and a plain file takes its place, so
        // listing fails even though the path exists.
        write(root(), "not a folder");
        // Running the coroutine to its end means the outcome can be checked straight away, with no
        // signal to wait for.
        runCoroutine(shown->refresh());
        QVERIFY(shown->error());
        QCOMPARE(messageText(shown), *shown->error());
        QVERIFY(!shown->error()->isEmpty());

        // The plain file must go first, since the rename back fails while something occupies the
        // path.
        QVERIFY(QFile::remove(root()));
        QVERIFY(QDir(root()).rename(root() + QStringLiteral(".away"), root()));
        // Recovery goes through the page's own button. A click only starts the refresh, hence the
        // polling on the next line.
        shown->findChild<QToolButton *>(QStringLiteral("recordings-refresh"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->error(), 5000);
        QVERIFY(shown->list()->isVisible());
    }

    // A refresh that ends after the page has gone changes nothing.
    void lateRefreshIsDropped() {
        Latch gate;
        // Built directly instead of through the app, so the test decides when the library is
        // ready. The lambda copies `root` but refers to `gate`, which is declared first and so
        // outlives the page.
        auto *shown =
            new RecordingsPage([&gate, root = root()] { return libraryAfter(&gate, root); });
        QVERIFY(shown->loading());
        delete shown;
        // Resumes the coroutine after its page has been deleted. The wait that follows gives any
        // queued continuation a chance to run, and the test passes if nothing touches the dead
        // page.
        gate.open();
        QTest::qWait(20);
    }

    // From the player sheet's notice: the sheet closes, the Me tab is chosen under the page,
    // and the page opens at the finished recording's day.
    void openedFromThePlayerAtTheRecordingsDay() {
        const QDateTime now = QDateTime::currentDateTime();
        // Six recordings lie on later days and six on earlier ones, so the finished one sits in
        // the middle and the page has to scroll to reach it.
        for (int day = 1; day <= 6; ++day) {
            copyOf(*recorded_, root(), QStringLiteral("Later"), now.addDays(day));
            copyOf(*recorded_, root(), QStringLiteral("Earlier"), now.addDays(-day));
        }
        const RecordingInfo finished = recordWithTheApp(QStringLiteral("r3"));
        home().showPlayer();
        PlayerSheet *sheet = home().playerSheet();
        auto *link = sheet->findChild<QPushButton *>(QStringLiteral("player-recording-finished"));
        QTRY_VERIFY_WITH_TIMEOUT(link->isVisible(), 5000);
        link->click();
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
        QVERIFY(!sheet->isOpen());
        QCOMPARE(home().selectedTab(), int(RadioHomeState::MeTab));
        RecordingsPage *shown = page();
        QCOMPARE(shown->recordings().size(), qsizetype(13));
        const int row = shown->list()->currentIndex().row();
        // With 6 + 6 + 1 = 13 entries, newest first, the later days fill rows 0 to 5 and the
        // finished recording lands in row 6.
        QCOMPARE(row, 6);
        QCOMPARE(shown->recordings().at(row).file, finished.path);
        // The row must sit at the very top of the viewport, not just be visible. The older entries
        // below it give the list room to scroll that far.
        QTRY_COMPARE_WITH_TIMEOUT(shown->list()->visualRect(shown->list()->currentIndex()).top(), 0,
                                  5000);

        // Back leaves the page for the Me tab; Alt+Left does the same.
        shown->findChild<QToolButton *>(QStringLiteral("recordings-back"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page(), 5000);
        QCOMPARE(home().selectedTab(), int(RadioHomeState::MeTab));
        home().openRecordingHistory();
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
        // Asks for `page()` again, because `shown` refers to the page that was already left
        // through the back button.
        QTest::keyClick(page()->list(), Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!page(), 5000);
    }

    // Opened from the Me tab, the tab stays as it was.
    void openedElsewhereKeepsTheTab() {
        // Starts on the Stations tab, so a switch to the Me tab, as happens when coming from the
        // player sheet, would be noticed.
        home().setSelectedTab(RadioHomeState::StationsTab);
        home().openRecordingHistory();
        QTRY_VERIFY_WITH_TIMEOUT(page(), 5000);
        QCOMPARE(home().selectedTab(), int(RadioHomeState::StationsTab));
    }
};

// Creates the `QApplication` and runs the private slots in the order they are declared. The class
// has `Q_OBJECT` inside a .cpp file, so its generated moc code is included right after.
QTEST_MAIN(TestRecordingsPage)
#include "tst_recordings_page.moc"
