// The tab pages, dialogs and mini player that the home frame hosts, assembled here above both:
// each page sees the screen through its HomeContext, and what it asks of the frame comes back
// here as a signal.

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "recording/recording_library.h"
#include "recording/stream_recorder.h"
#include "ui/alarms/alarms_page.h"
#include "ui/favorites/favorites_page.h"
#include "ui/me/conflict_dialog.h"
#include "ui/me/me_page.h"
#include "ui/player/mini_player.h"
#include "ui/player/player_details.h"
#include "ui/player/player_sheet.h"
#include "ui/recordings/recordings_page.h"
#include "ui/search/facet_options.h"
#include "ui/search/search_dialog.h"
#include "ui/shell/placeholder_page.h"
#include "ui/shell/radio_home_state.h"
#include "ui/stations/recent_page.h"
#include "ui/stations/stations_page.h"
#include "ui/widgets/dialog_result.h"
#include "ui/widgets/material_icons.h"

#include <QCoroFuture>
#include <QDialog>
#include <QPointer>

namespace {

// Where the recordings page finds the recordings: the folder the controller records into. The
// controller outlives every screen.
QCoro::Task<RecordingLibrary> recordingLibraryOf(const RadioController *controller) {
    // The folder is asked for on each call, so a later call sees the folder the controller uses by
    // then.
    co_return RecordingLibrary(controller->recordingsFolder(), controller->messenger());
}

// Gives the dialog both option lists once they are there; a list that failed leaves it as it is.
QCoro::Task<> fillFacetOptions(QPointer<SearchDialog> dialog, QFuture<QList<FacetOption>> countries,
                               QFuture<QList<FacetOption>> languages) {
    // Both lists are awaited before either is handed over. If one future throws, the coroutine
    // ends here and the dialog is left untouched.
    const QList<FacetOption> countryOptions = co_await countries;
    const QList<FacetOption> languageOptions = co_await languages;
    // The dialog may have been closed and deleted while the lists were loading.
    if (dialog) {
        dialog->setFacetOptions(countryOptions, languageOptions);
    }
}

} // namespace

// Makes a new page on each call and keeps no record of it here; a caller that wants the same page
// again has to hold on to it. An index that matches none of the named tabs gets a placeholder.
QWidget *RadioHomeState::tabPage(int index) {
    if (index == StationsTab) {
        // The search dialog's option lists start loading with the screen; later openings
        // reuse them.
        (void)facetOptionsFor(QStringLiteral("country"));
        (void)facetOptionsFor(QStringLiteral("language"));
        auto *stations = new StationsPage(*context_, browse_, this);
        connect(stations, &StationsPage::loadMoreRequested, this, [this] {
            // A next page never changes the mode.
            if (browse_.filters.isEmpty()) {
                // Empty filters stand for the local list: runLocalTask() clears them once a fresh
                // local list has loaded. With filters set, the next page comes from the same
                // search.
                runLocal(true);
            } else {
                runDetached(this, runSearch(true));
            }
        });
        connect(stations, &StationsPage::backToTopChanged, this, &RadioHomeState::setShowBackToTop);
        return stations;
    }
    if (index == RecentTab) {
        return new RecentPage(*context_, this);
    }
    if (index == FavoritesTab) {
        auto *favorites = new FavoritesPage(*context_, this);
        connect(favorites, &FavoritesPage::selectedGroupChanged, this, &RadioHomeState::rebuild);
        return favorites;
    }
    if (index == AlarmsTab) {
        return new AlarmsPage(*context_, this);
    }
    if (index == MeTab) {
        auto *me = new MePage(*context_, this);
        connect(me, &MePage::recordingHistoryRequested, this, [this] { openRecordingHistory(); });
        return me;
    }
    auto *page = new PlaceholderPage(tabGlyph(index), this);
    page->setObjectName(QStringLiteral("tab-placeholder-%1").arg(index));
    // The title is set on each rebuild rather than here, so it follows the current titles. The
    // page is the connection's context, so the connection ends with the page.
    connect(this, &RadioHomeState::rebuilt, page,
            [this, page, index] { page->setText(context_->titles().at(index)); });
    return page;
}

QWidget *RadioHomeState::miniPlayer() {
    // Made on the first call and reused afterwards, so the signal is connected once.
    if (!miniPlayerBar_) {
        miniPlayerBar_ = new MiniPlayer(*context_, miniPlayerSlot_);
        connect(miniPlayerBar_, &MiniPlayer::playerRequested, this, &RadioHomeState::showPlayer);
    }
    return miniPlayerBar_;
}

void RadioHomeState::showPlayer() {
    // The sheet and its connections are made on the first opening. Connecting again on later
    // openings would run the slots several times for one request, for example pushing two
    // recordings pages.
    if (!playerSheet_) {
        playerSheet_ = new PlayerSheet(*context_);
        connect(playerSheet_, &PlayerSheet::closed, this, &RadioHomeState::placeFloatingControls);
        const PlayerDetails *details = playerSheet_->details();
        connect(details, &PlayerDetails::contentChanged, this,
                &RadioHomeState::placeFloatingControls);
        connect(details, &PlayerDetails::recordingHistoryRequested, this,
                [this] { openRecordingHistory(true); });
        connect(details, &PlayerDetails::scheduleRecordingRequested, this,
                &RadioHomeState::scheduleRecording);
    }
    playerSheet_->open();
    placeFloatingControls();
}

QWidget *RadioHomeState::openPlayerSheet() const {
    return playerSheet_ && playerSheet_->isOpen() ? playerSheet_ : nullptr;
}

int RadioHomeState::playerPanelTop() const {
    // Reads the sheet without a check, so showPlayer() must have made it first; a non-null
    // openPlayerSheet() tells the caller that it has.
    return playerSheet_->panelRect().top();
}

void RadioHomeState::openRecordingHistory(bool fromPlayer) {
    QString reveal;
    // The player's request arrives with the sheet open over the screen, so the sheet is closed and
    // the Me tab selected before the page is pushed. The Me page's own request skips all of this
    // and reveals nothing.
    if (fromPlayer) {
        // The sheet's notice is about the recording that just finished: the page opens at it.
        if (const auto &finished = c().recorder().lastRecording()) {
            reveal = finished->path;
        }
        if (playerSheet_) {
            playerSheet_->close();
        }
        setSelectedTab(MeTab);
    }
    pushRecordingsPage(reveal);
}

void RadioHomeState::scheduleRecording() {
    // The cast gives null when that tab holds some other page. Then, or when no station is set for
    // playback, the request does nothing.
    auto *alarms = qobject_cast<AlarmsPage *>(page(AlarmsTab));
    if (const auto &station = c().playback().station(); station && alarms) {
        runDetached(alarms, alarms->scheduleRecording(*station));
    }
}

void RadioHomeState::pushRecordingsPage(const QString &reveal) {
    // The function holds the controller and not this screen, so the page can ask for its library
    // without relying on the home state.
    auto *page =
        new RecordingsPage([controller = controller_] { return recordingLibraryOf(controller); });
    if (!reveal.isEmpty()) {
        QDateTime started;
        // The start time is taken only if the last recording is still the one to reveal. If the
        // path differs or there is none, the time stays invalid and the page gets an empty date
        // along with the path.
        if (const auto &finished = c().recorder().lastRecording();
            finished && finished->path == reveal) {
            started = finished->startedAt;
        }
        page->reveal(reveal, started.isValid() ? recordingDate(started) : QString());
    }
    context_->pushPage(page);
}

void RadioHomeState::runLocal(bool more) {
    runDetached(this, runLocalTask(more));
}

// Loads the local list, either afresh or, with `more`, its next page. A fresh load that succeeds
// also ends search mode.
QCoro::Task<> RadioHomeState::runLocalTask(bool more) {
    // The flag is shared with runSearch(), so one browse request runs at a time; a second one is
    // dropped, not queued.
    if (browse_.busy) {
        co_return;
    }
    // The screen can be destroyed while the request is under way, so members are touched after the
    // wait only if this pointer still holds.
    QPointer<RadioHomeState> guard(this);
    setBrowseBusy(true);
    bool succeeded = false;
    // The lambda captures nothing and takes all it needs as parameters. A coroutine's parameters
    // live in its own frame, while captures would live in the lambda object, which is a temporary.
    // `succeeded` may go by reference because this coroutine's frame outlasts the await.
    co_await context_->act(
        [](RadioController &controller, bool nextPage, bool &done) -> QCoro::Task<> {
            co_await controller.catalogue().local(std::nullopt, nextPage);
            // Reached only when local() finishes without throwing; otherwise `succeeded` stays
            // false.
            done = true;
        }(c(), more, succeeded));
    if (!guard) {
        co_return;
    }
    // After a failed load the filters stay, so a request for more still continues the earlier
    // search.
    if (!more && succeeded) {
        browse_.filters.clear();
    }
    if (!more) {
        scrollBrowseToTop();
    }
    setBrowseBusy(false);
}

void RadioHomeState::searchDialog() {
    runDetached(this, openSearchDialog());
}

QCoro::Task<> RadioHomeState::openSearchDialog() {
    const QPointer<RadioHomeState> guard(this);
    // Both futures are taken before the dialog is made and are passed on to fill it once it is on
    // screen.
    QFuture<QList<FacetOption>> countries = facetOptionsFor(QStringLiteral("country"));
    QFuture<QList<FacetOption>> languages = facetOptionsFor(QStringLiteral("language"));
    // Deleted here once its values are read; with this screen if that goes first.
    QPointer dialog = new SearchDialog(c().api(), SearchValues::fromFilters(browse_.filters), this);
    dialog->show();
    dialog->activateWindow();
    // The dialog opens at once; its dropdowns fill once both lists are there, and stay with
    // "Any" alone when either list could not be read.
    runDetached(dialog, fillFacetOptions(dialog, countries, languages),
                [](const std::exception_ptr &) {});

    // The wait ends with the user's answer or the dialog's end, and this screen may be gone by
    // then too. Both pointers are checked before the values are read.
    const int result = co_await dialogResult(dialog);
    if (!guard || !dialog) {
        co_return;
    }
    const SearchFilters filters = dialog->values().toFilters();
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        co_return;
    }
    // Stored before the search starts, because runSearch() takes its filters from browse_ and not
    // from an argument.
    setSearchFilters(filters);
    co_await runSearch(false);
}

// Runs the search for the stored filters, with the same busy flag and the same check on the
// screen's lifetime as runLocalTask().
QCoro::Task<> RadioHomeState::runSearch(bool more) {
    if (browse_.busy) {
        co_return;
    }
    const QPointer<RadioHomeState> guard(this);
    setBrowseBusy(true);
    QCoro::Task<> searching = context_->act(c().catalogue().search(browse_.filters, more));
    co_await std::move(searching);
    if (!guard) {
        co_return;
    }
    // A new search starts at the top of the list; a next page leaves the scroll position alone.
    if (!more) {
        scrollBrowseToTop();
    }
    setBrowseBusy(false);
}

void RadioHomeState::conflictDialog() {
    runDetached(this, ConflictDialog::ask(*context_));
}

void RadioHomeState::scrollBrowseToTop() {
    // Does nothing when the tab's page is not a StationsPage.
    if (auto *stations = qobject_cast<StationsPage *>(page(StationsTab))) {
        stations->scrollToTop();
    }
}
