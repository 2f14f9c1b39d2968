// Pictures of the search dialog and the recordings page for review, written to
// $QUILLON_BINARY_DIR/screenshots/, and a check that none of their texts is cut in any of the
// ten languages.

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "recording/recording_info.h"
#include "recording/recording_library.h"
#include "tests/support/coro_test.h"
#include "tests/ui/support/screenshots.h"
#include "tests/ui/support/ui_test_harness.h"
#include "tools/standin/server/standin_server.h"
#include "ui/recordings/delete_recording_dialog.h"
#include "ui/recordings/recording_list_view.h"
#include "ui/recordings/recordings_page.h"
#include "ui/search/facet_dropdown.h"
#include "ui/search/search_dialog.h"
#include "ui/search/tag_facet.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"
#include "ui/widgets/page_stack.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// A few days of recordings as the recorder leaves them (the audio is not played here).
void fillRecordings(const QString &root) {
    // One recording to write: the station name in UTF-8, whole days before today, the hour it
    // began, and the size and length that go into its description.
    struct Entry {
        const char *station;
        int daysAgo;
        int hour;
        qint64 bytes;
        qint64 seconds;
    };
    // Two recordings fall on today, two on yesterday and one three days back, so days with one and
    // with several entries both occur. The rows also bring in Chinese names, an empty recording of
    // 0 bytes and 0 seconds, and a name long enough to strain the layout.
    const Entry entries[] = {
        {"青柚之声", 0, 21, 3565158, 222},
        {"Kalovenri 101.4 Jazz", 0, 8, 1572864, 98},
        {"Morgenradio Velmarstadt", 1, 18, 9646899, 602},
        {"星河音乐台", 1, 7, 0, 0},
        {"Radio Sotel Talk & News – a station with a very long name indeed", 3, 12, 524288, 32},
    };
    // Start times count from today's midnight, so the ages stay the same whenever the test runs.
    // The added 754 seconds are 12 min 34 s: hour 21 starts at 21:12:34 and gives a file name
    // ending in _21-12-34.mp3.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    for (const Entry &entry : entries) {
        RecordingInfo info;
        info.stationId = QStringLiteral("s");
        info.stationName = QString::fromUtf8(entry.station);
        info.format = QStringLiteral("mp3");
        info.reason = QStringLiteral("stopped");
        info.startedAt = today.addDays(-entry.daysAgo).addSecs(entry.hour * 3600 + 754);
        info.bytes = entry.bytes;
        info.seconds = entry.seconds;
        const QString folder = root + QLatin1Char('/') + recordingDate(info.startedAt);
        // Recordings of the same day share a folder; mkpath also succeeds when the folder already
        // exists.
        QDir().mkpath(folder);
        // The station name goes into the file name unchanged, so an entry must not contain a
        // slash.
        info.path = folder + QLatin1Char('/') + info.stationName +
                    info.startedAt.toString(QStringLiteral("_HH-mm-ss")) + QStringLiteral(".mp3");
        QFile audio(info.path);
        // In this free function a failed QVERIFY marks the test as failed but returns only from
        // here; the calling test runs on.
        QVERIFY(audio.open(QIODevice::WriteOnly));
        // Resizing gives the file its stated size without writing any audio, so file and
        // description agree on the bytes.
        QVERIFY(audio.resize(entry.bytes));
        // The description lies beside the audio under the full name plus .json, that is, ending in
        // .mp3.json.
        QFile side(info.path + QStringLiteral(".json"));
        QVERIFY(side.open(QIODevice::WriteOnly));
        side.write(info.toJsonText());
    }
}

} // namespace

class TestSearchRecordingsScreenshots : public QObject {
    Q_OBJECT

private:
    QString folder_;
    StandinServer standin_;
    std::unique_ptr<UiTestHarness> harness_;

    RadioHomeState &home() const { return harness_->home(); }

    // Pending events are handled first, so that layout and text changes made just before are in
    // the picture.
    void save(QWidget &widget, const QString &name) {
        QApplication::processEvents();
        saveScreenshots(widget, folder_, name);
    }

    // Returns the dialog once it is visible and its country list has more than two entries, or
    // null after five seconds. Without the wait for the list, choose() could look for a country
    // that has not arrived yet.
    SearchDialog *openDialog() {
        home().setSelectedTab(RadioHomeState::StationsTab);
        home().findChild<QToolButton *>(QStringLiteral("home-search"))->click();
        SearchDialog *dialog = nullptr;
        const bool opened = QTest::qWaitFor(
            [&] {
                dialog = home().findChild<SearchDialog *>();
                return dialog && dialog->isVisible() && dialog->countryDropdown()->count() > 2;
            },
            5000);
        return opened ? dialog : nullptr;
    }

    // Acts like a user's choice. QComboBox emits activated only for user interaction, so
    // setCurrentIndex alone would not reach code listening to that signal. A value that is not in
    // the list gives row -1 and clears the selection.
    static void choose(QComboBox *box, const QString &value) {
        const int row = box->findData(value);
        box->setCurrentIndex(row);
        emit box->activated(row);
    }

    RecordingsPage *openPage() {
        home().openRecordingHistory();
        auto *page = qobject_cast<RecordingsPage *>(harness_->app().pages()->top());
        // Waits only while a load is running; on a page that has already loaded, the wait for the
        // signal could use up its full ten seconds.
        if (page && page->loading()) {
            QSignalSpy refreshed(page, &RecordingsPage::refreshed);
            refreshed.wait(10000);
        }
        return page;
    }

    // Pops whatever page is on top, so call it only while the recordings page is there.
    void closePage() {
        harness_->app().pages()->pop();
        QApplication::processEvents();
    }

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // A fixed system language keeps the start state independent of the machine;
        // cleanupTestCase takes the override back.
        l10n::setSystemPreferredLanguages(QStringList{QStringLiteral("en-US")});
        folder_ = screenshotFolder();
        QVERIFY(QDir().mkpath(folder_));
        // The server has to run before init() asks for its address.
        standin_.start();
    }

    void init() {
        harness_ = std::make_unique<UiTestHarness>(standin_.url());
        RadioApp &app = harness_->createApp();
        // The fixed window size sets the size of the page pictures and the width in which the
        // texts have to fit.
        app.resize(420, 760);
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QVERIFY(harness_->waitUntilReady());
    }

    void cleanup() { harness_.reset(); }

    void cleanupTestCase() {
        l10n::setSystemPreferredLanguages(std::nullopt);
        standin_.stop();
    }

    void searchDialog_data() {
        QTest::addColumn<QString>("language");
        for (const char *language : {"en", "zh", "de", "fr"}) {
            QTest::newRow(language) << QString::fromLatin1(language);
        }
    }

    // The dialog with every facet chosen.
    void searchDialog() {
        QFETCH(QString, language);
        harness_->setLanguage(language);
        SearchDialog *dialog = openDialog();
        QVERIFY(dialog);
        choose(dialog->countryDropdown(), QStringLiteral("CN"));
        choose(dialog->languageDropdown(), QStringLiteral("chinese"));
        // setText does not emit textEdited, which QLineEdit keeps for user input, so the signal is
        // sent by hand. The keyword below needs the same.
        dialog->tagField()->setText(QStringLiteral("news"));
        emit dialog->tagField()->textEdited(QStringLiteral("news"));
        dialog->keywordField()->setText(QStringLiteral("青柚"));
        emit dialog->keywordField()->textEdited(QStringLiteral("青柚"));
        choose(dialog->sortDropdown(), QStringLiteral("name_asc"));
        dialog->keywordField()->setFocus();
        // Checks that each choice has reached the dialog's values before the picture is taken; a
        // missed signal or a missing list entry shows up here.
        QCOMPARE(dialog->values().toFilters(), (SearchFilters{{"country", "CN"},
                                                              {"language", "chinese"},
                                                              {"tag", "news"},
                                                              {"sort", "name_asc"},
                                                              {"q", QStringLiteral("青柚")}}));
        save(*dialog, QStringLiteral("search-dialog-") + language);
        // The country list as it opens over the dialog.
        dialog->countryDropdown()->showPopup();
        // The open list lives in a popup window of its own, which a picture of the dialog would
        // not contain.
        QWidget *popup = dialog->countryDropdown()->view()->window();
        QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 5000);
        save(*popup, QStringLiteral("search-dialog-countries-") + language);
        dialog->countryDropdown()->hidePopup();
        dialog->reject();
    }

    void recordingsPage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("filled");
        for (const char *language : {"en", "zh", "de"}) {
            // The row name becomes part of the picture's file name, as in recordings-en-empty, so
            // it has to be unique.
            QTest::addRow("%s-empty", language) << QString::fromLatin1(language) << false;
            QTest::addRow("%s-days", language) << QString::fromLatin1(language) << true;
        }
    }

    // The page without recordings, and with a few days of them.
    void recordingsPage() {
        QFETCH(QString, language);
        QFETCH(bool, filled);
        harness_->setLanguage(language);
        // The files must exist before the page opens, because openPage() waits for that first load
        // only.
        if (filled) {
            fillRecordings(harness_->controller().recordingsFolder());
        }
        RecordingsPage *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->recordings().isEmpty(), !filled);
        if (filled) {
            page->list()->setFocus();
            page->list()->setCurrentIndex(page->list()->model()->index(1, 0));
        }
        save(harness_->app(),
             QStringLiteral("recordings-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
        if (filled) {
            // The confirmation of a deletion.
            QTest::keyClick(page->list(), Qt::Key_Delete);
            DeleteRecordingDialog *dialog = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((dialog = page->findChild<DeleteRecordingDialog *>()), 5000);
            save(*dialog, QStringLiteral("recordings-delete-") + language);
            dialog->reject();
        }
    }

    // No text of the page or its confirmation is cut, in any language, empty or listed.
    void nothingClippedInAnyLanguage() {
        // The recordings are first written to a sibling folder ending in .later, so the first pass
        // finds none. Before the second pass that folder is renamed to the real one, which works
        // only while no folder of that name exists.
        fillRecordings(harness_->controller().recordingsFolder() + QStringLiteral(".later"));
        for (const bool filled : {false, true}) {
            if (filled) {
                QVERIFY(QDir().rename(harness_->controller().recordingsFolder() +
                                          QStringLiteral(".later"),
                                      harness_->controller().recordingsFolder()));
            }
            for (const QString &language : l10n::supportedLanguageCodes()) {
                harness_->setLanguage(language);
                RecordingsPage *page = openPage();
                QVERIFY(page);
                QApplication::processEvents();
                // The page is measured before the confirmation opens; the dialog's cut texts are
                // added to the same list below.
                QStringList clipped = UiTestHarness::clippedTexts(page);
                if (filled) {
                    page->list()->setFocus();
                    page->list()->setCurrentIndex(page->list()->model()->index(0, 0));
                    QTest::keyClick(page->list(), Qt::Key_Delete);
                    QPointer<DeleteRecordingDialog> dialog;
                    QTRY_VERIFY_WITH_TIMEOUT((dialog = page->findChild<DeleteRecordingDialog *>()),
                                             5000);
                    QApplication::processEvents();
                    clipped += UiTestHarness::clippedTexts(dialog);
                    dialog->reject();
                }
                // Judged after the dialog is dismissed, so one message names the language and the
                // cut texts of both page and dialog.
                QVERIFY2(clipped.isEmpty(), qPrintable(language + QStringLiteral(": ") +
                                                       clipped.join(QStringLiteral("; "))));
                closePage();
            }
        }
    }
};

QTEST_MAIN(TestSearchRecordingsScreenshots)
#include "tst_search_recordings_screenshots.moc"
