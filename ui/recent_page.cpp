/*
 * Shows the stations the controller reports as recently played and turns the list's row signals
 * into controller actions. The template helpers ask at compile time whether the controller has the
 * members they need, and otherwise fall back to an empty list, no favorites or a task that does
 * nothing. A row is just an index: refresh() fills the model, while play() and toggleFavorite()
 * read the controller's list again and check the row against that.
 */
#include "ui/recent_page.h"

#include "core/l10n.h"
#include "core/radio_controller.h"
#include "ui/radio_home_state.h"
#include "ui/station_list_model.h"
#include "ui/station_list_view.h"

#include <QVBoxLayout>

namespace {

// Favorites are still on their way into the controller; until they land no station is one and
// the rows show no heart. Templated so the check happens where the controller's type is known.
template <typename Controller> constexpr bool hasFavorites() {
    // Checks that both calls compile without running either; favorite() must be callable on a
    // const controller.
    return requires(const Controller &c, Controller &m, const Station &s) {
        c.favorite(s.id());
        m.toggleFavorite(s);
    };
}

template <typename Controller> bool isFavorite(const Controller &controller, const QString &id) {
    if constexpr (hasFavorites<Controller>()) {
        return controller.favorite(id);
    } else {
        return false;
    }
}

// The station is taken by value so that the coroutine owns it while suspended. The controller is a
// reference and has to outlive the task.
template <typename Controller>
QCoro::Task<> toggleFavoriteOf(Controller &controller, Station station) {
    if constexpr (hasFavorites<Controller>()) {
        co_await controller.toggleFavorite(std::move(station));
    } else {
        co_return;
    }
}

// Recent plays are still on their way into the controller; until they land the list is empty.
template <typename Controller> QList<Station> recentOf(const Controller &controller) {
    if constexpr (requires { controller.recent(); }) {
        return controller.recent();
    } else {
        return {};
    }
}

} // namespace

RecentPage::RecentPage(RadioHomeState &home, QWidget *parent)
    : QWidget(parent), home_(home), list_(new StationListView(this)) {
    setObjectName(QStringLiteral("recent-page"));
    list_->setObjectName(QStringLiteral("recent-list"));
    list_->setPullToRefresh(false);
    list_->stationModel()->setFavoritePredicate(
        [this](const QString &id) { return isFavorite(home_.c(), id); });
    list_->setShowFavorite(hasFavorites<RadioController>());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);

    connect(list_, &StationListView::stationActivated, this, &RecentPage::play);
    connect(list_, &StationListView::favoriteToggled, this, &RecentPage::toggleFavorite);
    connect(&home_, &RadioHomeState::rebuilt, this, &RecentPage::refresh);
    refresh();
}

void RecentPage::refresh() {
    list_->stationModel()->setStations(recentOf(home_.c()));
    list_->setEmptyText(l10n::tr(this, QStringLiteral("还没有最近播放\n登录后保留最近 50 个电台"),
                                 QStringLiteral("No recently played stations\n"
                                                "Sign in to keep the latest 50 stations")));
}

void RecentPage::play(int row) {
    // One reading serves as both the bounds check and the queue handed to play(), so the station
    // is always part of its queue, even if the rows on screen are older.
    const QList<Station> queue = recentOf(home_.c());
    if (row >= 0 && row < queue.size()) {
        home_.act(home_.c().play(queue.at(row), queue));
    }
}

void RecentPage::toggleFavorite(int row) {
    const QList<Station> recent = recentOf(home_.c());
    if (row >= 0 && row < recent.size()) {
        home_.act(toggleFavoriteOf(home_.c(), recent.at(row)));
    }
}
