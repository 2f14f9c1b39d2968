/*
 * Fills a station list from the controller's recent plays and turns the list's row signals into
 * controller calls. refreshList() runs on three controller signals and refreshTexts() on
 * rebuilt(), so rows and translated strings are renewed separately. play() and toggleFavorite()
 * pass what the controller returns to home_.launch().
 */
#include "ui/stations/recent_page.h"

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "ui/shell/home_context.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_list_view.h"

#include <QVBoxLayout>

// home is kept as a reference and must outlive the page.
RecentPage::RecentPage(HomeContext &home, QWidget *parent)
    : QWidget(parent), home_(home), list_(new StationListView(home.artwork(), this)) {
    setObjectName(QStringLiteral("recent-page"));
    list_->setObjectName(QStringLiteral("recent-list"));
    // Nothing here listens for refreshRequested, so the pull gesture is switched off.
    list_->setPullToRefresh(false);
    list_->stationModel()->setFavoritePredicate(
        [this](const QString &id) { return home_.c().documents().favorite(id); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);

    connect(list_, &StationListView::stationActivated, this, &RecentPage::play);
    connect(list_, &StationListView::favoriteToggled, this, &RecentPage::toggleFavorite);
    // The recent plays are account state, shown with the catalogue's station data; changed()
    // stays the fallback, and the model reports nothing when the rows are as shown.
    const RadioController *controller = &home_.c();
    connect(controller, &RadioController::accountChanged, this, &RecentPage::refreshList);
    connect(controller, &RadioController::catalogueChanged, this, &RecentPage::refreshList);
    connect(controller, &RadioController::changed, this, &RecentPage::refreshList);
    connect(&home_, &HomeContext::rebuilt, this, &RecentPage::refreshTexts);
    // The connections cover only later changes, so the first fill is done by hand.
    refreshList();
    refreshTexts();
}

void RecentPage::refreshList() {
    list_->stationModel()->setStations(home_.c().recent());
}

void RecentPage::refreshTexts() {
    list_->setAccessibleName(home_.titles().at(HomeContext::RecentTab));
    list_->setEmptyText(l10n::tr(this, QStringLiteral("还没有最近播放\n登录后保留最近 50 个电台"),
                                 QStringLiteral("No recently played stations\n"
                                                "Sign in to keep the latest 50 stations")));
}

void RecentPage::play(int row) {
    // The row is looked up in recent() as it is now, not in the model, so it is checked against
    // this list's size. The same copy supplies both the station and the queue.
    const QList<Station> queue = home_.c().recent();
    if (row >= 0 && row < queue.size()) {
        home_.launch(home_.c().play(queue.at(row), queue));
    }
}

void RecentPage::toggleFavorite(int row) {
    const QList<Station> recent = home_.c().recent();
    if (row >= 0 && row < recent.size()) {
        home_.launch(home_.c().toggleFavorite(recent.at(row)));
    }
}
