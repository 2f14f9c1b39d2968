// The tab pages, dialogs and mini player that the home frame hosts. Each screen replaces its
// stand-in here as it lands.

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "ui/me/conflict_dialog.h"
#include "ui/me/me_page.h"
#include "ui/player/mini_player.h"
#include "ui/player/player_details.h"
#include "ui/player/player_sheet.h"
#include "ui/shell/page_stack.h"
#include "ui/shell/placeholder_page.h"
#include "ui/shell/radio_home_state.h"
#include "ui/stations/recent_page.h"
#include "ui/stations/stations_page.h"
#include "ui/widgets/material_icons.h"

#include <QPointer>

namespace {

// The next page of the Stations tab's search, held back while a query runs. Stands in for the
// search dialog's own run until that lands.
QCoro::Task<> loadNextSearchPage(QPointer<RadioHomeState> home) {
    // A QPointer becomes null when the screen is destroyed, which can happen while the search is
    // awaited; hence the second check before the busy flag is cleared.
    if (!home || home->browseBusy()) {
        co_return;
    }
    home->setBrowseBusy(true);
    co_await home->act(home->c().search(home->searchFilters(), true));
    if (home) {
        home->setBrowseBusy(false);
    }
}

} // namespace

// Runs from buildFrame() in index order, so a page's position in the stack equals its tab index.
// The mini player slot, navigation and snack bar do not exist yet at this point, so page
// constructors must not rely on them.
QWidget *RadioHomeState::tabPage(int index) {
    if (index == StationsTab) {
        auto *stations = new StationsPage(*this, this);
        connect(stations, &StationsPage::loadMoreRequested, this, [this] {
            // A next page never changes the mode.
            if (searchFilters_.isEmpty()) {
                runLocal(true);
            } else {
                runDetached(this, loadNextSearchPage(this));
            }
        });
        return stations;
    }
    if (index == RecentTab) {
        return new RecentPage(*this, this);
    }
    if (index == MeTab) {
        return new MePage(*this, this);
    }
    auto *page = new PlaceholderPage(tabGlyph(index), this);
    page->setObjectName(QStringLiteral("tab-placeholder-%1").arg(index));
    // The text is set on every rebuilt(), the first one coming from the home screen's constructor,
    // so it follows a language change. With the page as context, the connection ends with it.
    connect(this, &RadioHomeState::rebuilt, page,
            [this, page, index] { page->setText(titles().at(index)); });
    return page;
}

// Created on first use and then reused: placeMiniPlayer() compares pointers, so the same instance
// stays in the layout untouched when the station changes.
QWidget *RadioHomeState::miniPlayer() {
    if (!miniPlayerBar_) {
        miniPlayerBar_ = new MiniPlayer(*this, miniPlayerSlot_);
    }
    return miniPlayerBar_;
}

void RadioHomeState::showPlayer() {
    if (!playerSheet_) {
        playerSheet_ = new PlayerSheet(*this);
        // Closing the sheet or changing its details can move the edge that the snack bar's offset
        // and the stacking order depend on, so both place the floating controls again.
        connect(playerSheet_, &PlayerSheet::closed, this, &RadioHomeState::placeFloatingControls);
        connect(playerSheet_->details(), &PlayerDetails::contentChanged, this,
                &RadioHomeState::placeFloatingControls);
    }
    playerSheet_->open();
    placeFloatingControls();
}

void RadioHomeState::openRecordingHistory(bool fromPlayer) {
    if (fromPlayer) {
        if (playerSheet_) {
            playerSheet_->close();
        }
        setSelectedTab(MeTab);
    }
    pushRecordingsPage();
}

void RadioHomeState::pushRecordingsPage() {
}

void RadioHomeState::pushPage(QWidget *page) {
    if (auto *stack = PageStack::of(this)) {
        stack->push(page);
        return;
    }
    // Without a page stack the page becomes a window of its own, deleted when closed or, at the
    // latest, with this screen.
    page->setParent(this, Qt::Window);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->show();
}

void RadioHomeState::runLocal(bool more) {
    runDetached(this, runLocalTask(more));
}

QCoro::Task<> RadioHomeState::runLocalTask(bool more) {
    // A request made during a running query is dropped, not queued.
    if (browseBusy_) {
        co_return;
    }
    QPointer<RadioHomeState> guard(this);
    setBrowseBusy(true);
    bool succeeded = false;
    // The lambda captures nothing, because a coroutine's parameters live in its own frame while
    // captures live in the closure object. `done` refers to `succeeded` here and stays false if
    // local() throws.
    co_await act([](RadioController &controller, bool nextPage, bool &done) -> QCoro::Task<> {
        co_await controller.local(std::nullopt, nextPage);
        done = true;
    }(c(), more, succeeded));
    if (!guard) {
        co_return;
    }
    // Only a successful first page switches to local mode; after a failure the previous search
    // filters stay. The rebuild comes from setBrowseBusy(false) below.
    if (!more && succeeded) {
        searchFilters_.clear();
    }
    if (!more) {
        scrollBrowseToTop();
    }
    setBrowseBusy(false);
}

void RadioHomeState::searchDialog() {
}

void RadioHomeState::conflictDialog() {
    runDetached(this, ConflictDialog::ask(*this));
}

void RadioHomeState::scrollBrowseToTop() {
    // The cast gives null for any other page type, and the call then does nothing.
    if (auto *stations = qobject_cast<StationsPage *>(page(StationsTab))) {
        stations->scrollToTop();
    }
}
