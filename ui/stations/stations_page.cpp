/*
 * Ties the controller's catalogue to a header and a scrolling list. Controller signals lead to the
 * refresh methods, which read the current state anew and hand it to the model and the labels. In
 * the other direction, clicks start controller tasks, a reload runs as a coroutine, and scrolling
 * emits signals asking the owner for more rows or for the back-to-top button. The browse state is
 * a shared reference this page only reads, so its owner must keep it alive and up to date.
 */
#include "ui/stations/stations_page.h"

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "ui/shell/browse_state.h"
#include "ui/shell/home_context.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_list_view.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int kPlaceMaxWidth = 110;
constexpr int kHeaderSide = 16;
constexpr int kHeaderSpacing = 12;
// Sample count for measuring the header's minimum width; it does not limit the count shown.
constexpr std::int64_t kWidestCount = 99999;
// The service returns at most this many matches.
constexpr std::int64_t kMaxReturned = 500;

} // namespace

// Builds the widgets, then connects the signals, then fills the list once. Both references are
// stored as they are and must outlive the page.
StationsPage::StationsPage(HomeContext &home, const BrowseState &browse, QWidget *parent)
    : QWidget(parent), home_(home), browse_(browse), header_(new QLabel(this)),
      place_(new QLabel(this)), list_(new StationListView(home.artwork(), this)) {
    setObjectName(QStringLiteral("browse-page"));
    header_->setObjectName(QStringLiteral("browse-header"));
    header_->setTextFormat(Qt::PlainText);
    header_->setWordWrap(true);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    place_->setObjectName(QStringLiteral("browse-place"));
    place_->setTextFormat(Qt::PlainText);
    place_->setMaximumWidth(kPlaceMaxWidth);
    place_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list_->setObjectName(QStringLiteral("browse-list"));
    list_->setBottomInset(HomeContext::kFloatingClearance);
    // Asks the documents at each call instead of keeping a copy, so refreshing the hearts needs no
    // new predicate. It is set before the first refreshList so the first rows already have it.
    list_->stationModel()->setFavoritePredicate(
        [this](const QString &id) { return home_.c().documents().favorite(id); });

    headerRow_ = new QHBoxLayout;
    headerRow_->setContentsMargins(kHeaderSide, 8, kHeaderSide, 4);
    headerRow_->setSpacing(kHeaderSpacing);
    headerRow_->addWidget(header_, 1);
    headerRow_->addWidget(place_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(headerRow_);
    layout->addWidget(list_, 1);

    auto *reload = new QAction(this);
    // F5 everywhere, plus the platform's own refresh keys.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Refresh);
    // Some platforms already list F5 among their refresh keys; the check keeps it from being
    // listed twice.
    if (!keys.contains(QKeySequence(Qt::Key_F5))) {
        keys.prepend(QKeySequence(Qt::Key_F5));
    }
    reload->setShortcuts(keys);
    // Window-wide while the Stations tab shows, wherever the focus is.
    reload->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only once its action belongs to a widget.
    addAction(reload);
    connect(reload, &QAction::triggered, this, [this] {
        // refreshBrowse raises this flag before it first waits, so a held-down F5 does not stack
        // up reloads.
        if (!list_->isRefreshing()) {
            runDetached(this, refreshBrowse());
        }
    });

    connect(list_, &StationListView::refreshRequested, this,
            [this] { runDetached(this, refreshBrowse()); });
    connect(list_, &StationListView::stationActivated, this, &StationsPage::play);
    connect(list_, &StationListView::favoriteToggled, this, &StationsPage::toggleFavorite);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &StationsPage::onBrowseScroll);
    // Each part refreshes on what it shows; changed() stays the fallback for a change that no
    // narrower signal announced, and the model reports nothing when rows and hearts are as shown.
    const RadioController *controller = &home_.c();
    connect(controller, &RadioController::catalogueChanged, this, &StationsPage::refreshList);
    connect(controller, &RadioController::accountChanged, this, &StationsPage::refreshFavorites);
    connect(controller, &RadioController::changed, this, [this] {
        refreshList();
        refreshFavorites();
    });
    connect(&home_, &HomeContext::rebuilt, this, &StationsPage::refreshTexts);
    // The signals announce only later changes; what the controller already holds has to be fetched
    // here.
    refreshList();
}

void StationsPage::resizeEvent(QResizeEvent *event) {
    // The header keeps to the rows' column.
    const int side = kHeaderSide + StationListView::sideMargin(event->size().width());
    const QMargins margins = headerRow_->contentsMargins();
    if (margins.left() != side) {
        headerRow_->setContentsMargins(side, margins.top(), side, margins.bottom());
    }
    QWidget::resizeEvent(event);
}

// A missing location comes before any count. Otherwise the cap is mentioned when the catalogue
// calls the query too broad or the total exceeds 500: a total of 500 goes without the note, 501
// gets it.
QString StationsPage::headerText() const {
    const RadioController &c = home_.c();
    if (c.catalogue().needsCountrySelection()) {
        return l10n::tr(this, QStringLiteral("无法确定所在地，请搜索电台"),
                        QStringLiteral("Location unavailable. Search for stations."));
    }
    return countText(c.catalogue().total(),
                     c.catalogue().tooBroad() || c.catalogue().total() > kMaxReturned);
}

QString StationsPage::countText(std::int64_t count, bool capped) const {
    const QString total = QString::number(count);
    if (capped) {
        return l10n::tr(
            this, QStringLiteral("找到 ") + total + QStringLiteral(" 个电台（最多返回 500 个）"),
            total + QStringLiteral(" stations found (maximum 500 returned)"));
    }
    return l10n::tr(this, QStringLiteral("找到 ") + total + QStringLiteral(" 个电台"),
                    total + QStringLiteral(" stations found"));
}

QSize StationsPage::minimumSizeHint() const {
    // The header on one line: its longest form, a five-digit count and the place beside it.
    const int count = header_->fontMetrics().horizontalAdvance(countText(kWidestCount, true)) + 1;
    const int width = 2 * kHeaderSide + count + kHeaderSpacing + kPlaceMaxWidth;
    // The height of 0 leaves the layout's own minimum height in force.
    return QWidget::minimumSizeHint().expandedTo(QSize(width, 0));
}

// Rows first, then the texts, so that the count and the empty text are renewed with every change
// of the rows.
void StationsPage::refreshList() {
    list_->stationModel()->setStations(home_.c().catalogue().stations());
    refreshTexts();
}

void StationsPage::refreshFavorites() {
    list_->stationModel()->refreshFavorites();
}

void StationsPage::refreshTexts() {
    const RadioController &c = home_.c();
    header_->setText(headerText());
    list_->setAccessibleName(home_.titles().at(HomeContext::StationsTab));
    // The language may have changed, and with it the width the header needs.
    const int minimumWidth = minimumSizeHint().width();
    // Parent layouts cache size hints, so a new minimum has to be announced, but only when it
    // differs. The stored width starts at 0, which makes the first call announce it.
    if (minimumWidth != minimumWidth_) {
        minimumWidth_ = minimumWidth;
        updateGeometry();
    }
    // The place is shown only without filters, since a search is not tied to the listener's
    // surroundings. The label elides it at 110 pixels and the tool tip keeps it whole; an empty
    // place hides the label and leaves its room to the header.
    const QString place = browse_.filters.isEmpty() ? c.catalogue().localPlace() : QString();
    place_->setText(place_->fontMetrics().elidedText(place, Qt::ElideRight, kPlaceMaxWidth));
    place_->setToolTip(place);
    place_->setVisible(!place.isEmpty());

    list_->setEmptyText(
        c.loading()
            ? l10n::tr(this, QStringLiteral("正在加载…"), QStringLiteral("Loading…"))
            : l10n::tr(this, QStringLiteral("没有缓存电台，请下拉刷新或使用右上角搜索"),
                       QStringLiteral("No cached stations. Pull down to refresh or use search.")));
}

// Runs the local query without filters and a search with them, spinning the list's indicator
// meanwhile.
QCoro::Task<> StationsPage::refreshBrowse() {
    // The page may be destroyed while the query is awaited. The guard lives in the coroutine's
    // frame, not in the page, so it can still be tested afterwards, before list_ is touched.
    QPointer<StationsPage> guard(this);
    list_->setRefreshing(true);
    RadioController &c = home_.c();
    // A copy, so filters changed during the wait do not alter the running query.
    const SearchFilters filters = browse_.filters;
    // Two statements, not one conditional: GCC 12 mishandles a task temporary chosen by ?:
    // inside a co_await and destroys it while it runs.
    if (filters.isEmpty()) {
        co_await home_.act(c.catalogue().local());
    } else {
        co_await home_.act(c.catalogue().search(filters));
    }
    if (guard) {
        list_->setRefreshing(false);
    }
}

void StationsPage::scrollToTop() {
    list_->scrollToTopAnimated();
}

// Runs on each change of the scroll position and handles the back-to-top button first, then
// loading more.
void StationsPage::onBrowseScroll() {
    const QScrollBar *bar = list_->verticalScrollBar();
    const int viewportHeight = list_->viewport()->height();
    // With a viewport 600 pixels high the button is wanted beyond position 1200. The signal goes
    // out only when this differs from the shared state, and not while the page is hidden.
    const bool backToTop = bar->value() > 2 * viewportHeight;
    if (backToTop != browse_.showBackToTop && isVisible()) {
        emit backToTopChanged(backToTop);
    }
    // No row passes under the back-to-top button: its heart would be out of reach.
    list_->setBottomReserve(browse_.showBackToTop ? HomeContext::kFloatingClearance : 0);
    const int below = bar->maximum() - bar->value();
    // Asks for more once less than half a viewport remains: at a height of 600, below 300 pixels.
    // Without the busy test, every further scroll step during a query would ask again.
    if (below * 2 >= viewportHeight || browse_.busy) {
        return;
    }
    // Once as many stations are loaded as the total states, nothing more is requested.
    if (home_.c().catalogue().stations().size() < home_.c().catalogue().total()) {
        emit loadMoreRequested();
    }
}

// The whole list goes along as the queue, in the order shown. A row outside the current list,
// which may have changed since the click, is ignored.
void StationsPage::play(int row) {
    const QList<Station> queue = home_.c().catalogue().stations();
    if (row >= 0 && row < queue.size()) {
        home_.launch(home_.c().play(queue.at(row), queue));
    }
}

void StationsPage::toggleFavorite(int row) {
    const QList<Station> &stations = home_.c().catalogue().stations();
    if (row >= 0 && row < stations.size()) {
        home_.launch(home_.c().toggleFavorite(stations.at(row)));
    }
}
