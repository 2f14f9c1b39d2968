/*
 * Shows one favorites group as a list or a grid and turns the user's choices into changes of the
 * stored documents. After a change, refreshNow reads the groups, sort order, view choice and
 * stations back and fills the widgets from them. The list and the grid share one model, and shown_
 * holds the same stations in the same order, so a row number from either view indexes it. The
 * dialogs and writes are coroutines, which hold a QPointer to the page and check it after waiting,
 * before they touch its members again.
 */
#include "ui/favorites/favorites_page.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "platform/json/json_text.h"
#include "ui/favorites/confirm_dialog.h"
#include "ui/favorites/favorite_grid_view.h"
#include "ui/favorites/favorite_list_view.h"
#include "ui/favorites/favorite_reorder.h"
#include "ui/favorites/group_name_dialog.h"
#include "ui/favorites/move_to_group_menu.h"
#include "ui/shell/home_context.h"
#include "ui/stations/station_list_model.h"
#include "ui/stations/station_row_delegate.h"
#include "ui/widgets/eliding_combo_box.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

// Id of the group that this page lists first without looking it up among the stored groups, and
// that it neither renames nor deletes.
const QString kDefaultGroup = QStringLiteral("default");

// Material Icons glyphs.
constexpr char16_t kFolderGlyph = 0xe2c7;
constexpr char16_t kNewFolderGlyph = 0xe2cc;
constexpr char16_t kMoreGlyph = 0xe5d4;
constexpr char16_t kGridGlyph = 0xe9b0;
constexpr char16_t kListGlyph = 0xe8ef;

constexpr int kIconSize = 24;
constexpr int kButtonSize = 40;
constexpr int kSide = 16;

struct SortChoice {
    // The value that is stored and kept as the item's data; the two labels serve only for display,
    // so a change of language leaves the setting alone.
    const char *value;
    const char16_t *zh;
    const char *en;
};

// A choice's place here is its index in the sort box: the constructor adds the items in this order
// and refreshTexts labels them by index. The first entry also stands in for an unknown stored
// value.
constexpr std::array<SortChoice, 4> kSorts{{
    {"manual", u"手动排序", "Manual order"},
    {"name", u"名称排序", "Name"},
    {"added", u"最近添加", "Recently added"},
    {"duration", u"播放时长", "Play time"},
}};

// The selectors match object names set in the constructor, so a renamed widget loses its style.
// The menu arrow is hidden because the button already shows its own icon.
const char *const kStyleSheet = R"css(
QToolButton#favorites-manage-group::menu-indicator { image: none; width: 0; }
QLabel#favorites-hint { color: #536D7B; font-size: 13px; }
FavoriteGridView { background: #F3FAFF; }
)css";

QToolButton *iconButton(const QString &objectName, char16_t glyph, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("icon-button"));
    button->setIcon(MaterialIcons::icon(glyph, QColor(RadioTheme::kPrimary)));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The grid takes its model and logo images from the list, so list_ has to be declared before grid_
// in the class: members are initialised in the order of declaration, not in the order written
// here.
FavoritesPage::FavoritesPage(HomeContext &home, QWidget *parent)
    : QWidget(parent), home_(home), groups_(new ElidingComboBox(this)),
      newGroup_(iconButton(QStringLiteral("favorites-new-group"), kNewFolderGlyph, this)),
      manageGroup_(iconButton(QStringLiteral("favorites-manage-group"), kMoreGlyph, this)),
      manageMenu_(new QMenu(this)), sort_(new ElidingComboBox(this)),
      view_(iconButton(QStringLiteral("favorites-view"), kGridGlyph, this)),
      hint_(new QLabel(this)), body_(new QStackedWidget(this)),
      list_(new FavoriteListView(home.artwork(), this)),
      grid_(new FavoriteGridView(list_->stationModel(), list_->logoImages(), this)) {
    setObjectName(QStringLiteral("favorites-page"));
    setStyleSheet(QLatin1String(kStyleSheet));

    groups_->setObjectName(QStringLiteral("favorites-group-selector"));
    manageMenu_->setObjectName(QStringLiteral("favorites-manage-menu"));
    // Added without text, as refreshTexts sets it. That method finds the two actions by position,
    // rename at 0 and delete at 1, so their order here matters.
    QAction *rename = manageMenu_->addAction(QString());
    rename->setObjectName(QStringLiteral("favorites-rename-group"));
    QAction *remove = manageMenu_->addAction(QString());
    remove->setObjectName(QStringLiteral("favorites-delete-group"));
    manageGroup_->setMenu(manageMenu_);
    manageGroup_->setPopupMode(QToolButton::InstantPopup);
    sort_->setObjectName(QStringLiteral("favorites-sort"));
    for (const SortChoice &choice : kSorts) {
        sort_->addItem(QString(), QString::fromLatin1(choice.value));
    }
    hint_->setObjectName(QStringLiteral("favorites-hint"));
    hint_->setTextFormat(Qt::PlainText);
    hint_->setWordWrap(true);
    list_->setObjectName(QStringLiteral("favorites-list"));
    grid_->setObjectName(QStringLiteral("favorites-grid"));
    body_->setObjectName(QStringLiteral("favorites-body"));
    body_->addWidget(list_);
    body_->addWidget(grid_);

    auto *folder = new IconView(
        MaterialIcons::icon(kFolderGlyph, QColor(RadioTheme::kOnSurfaceVariant)), kIconSize, this);
    groupBar_ = new QHBoxLayout;
    groupBar_->setContentsMargins(kSide, 8, 8, 0);
    groupBar_->setSpacing(8);
    groupBar_->addWidget(folder);
    groupBar_->addWidget(groups_, 1);
    groupBar_->addWidget(newGroup_);
    groupBar_->addWidget(manageGroup_);
    sortBar_ = new QHBoxLayout;
    sortBar_->setContentsMargins(kSide, 4, 8, 4);
    sortBar_->setSpacing(8);
    sortBar_->addWidget(sort_, 1);
    sortBar_->addWidget(view_);
    hintRow_ = new QHBoxLayout;
    hintRow_->setContentsMargins(kSide, 0, kSide, 8);
    hintRow_->addWidget(hint_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(groupBar_);
    layout->addLayout(sortBar_);
    layout->addLayout(hintRow_);
    layout->addWidget(body_, 1);

    setTabOrder(groups_, newGroup_);
    setTabOrder(newGroup_, manageGroup_);
    setTabOrder(manageGroup_, sort_);
    setTabOrder(sort_, view_);
    setTabOrder(view_, list_);
    setTabOrder(list_, grid_);

    // QComboBox emits activated only for a choice made by the user, so the indexes set during a
    // refresh do not come back as new choices.
    connect(groups_, &QComboBox::activated, this, &FavoritesPage::selectGroup);
    connect(newGroup_, &QToolButton::clicked, this,
            [this] { runDetached(this, createFavoriteGroup()); });
    connect(rename, &QAction::triggered, this,
            [this] { runDetached(this, renameFavoriteGroup()); });
    connect(remove, &QAction::triggered, this,
            [this] { runDetached(this, deleteFavoriteGroup()); });
    connect(sort_, &QComboBox::activated, this, &FavoritesPage::chooseSort);
    connect(view_, &QToolButton::clicked, this, &FavoritesPage::toggleView);
    connect(list_, &StationListView::stationActivated, this, &FavoritesPage::play);
    connect(grid_, &FavoriteGridView::stationActivated, this, &FavoritesPage::play);
    connect(list_, &FavoriteListView::moveRequested, this, &FavoritesPage::moveRow);
    connect(list_, &FavoriteListView::groupMenuRequested, this, &FavoritesPage::openGroupMenu);
    connect(grid_, &FavoriteGridView::groupMenuRequested, this, &FavoritesPage::openGroupMenu);
    // Every change of the controller rebuilds the home screen, and so this page.
    connect(&home_, &HomeContext::rebuilt, this, &FavoritesPage::refresh);
    // The page is not visible during construction, so this only marks it dirty and the first
    // showEvent fills it.
    refresh();
}

// Tells what is on screen, which can differ from gridChosen: an empty group shows the list even
// when the grid is the stored choice.
bool FavoritesPage::gridShown() const {
    return body_->currentWidget() == grid_;
}

// Settings that are absent or of another type count as the list view.
bool FavoritesPage::gridChosen() const {
    const AccountState &state = home_.c().documents().state();
    const auto settings = state.find("settings");
    if (settings == state.end() || !settings->is_object()) {
        return false;
    }
    const auto view = settings->find("favoriteView");
    return view != settings->end() && view->is_string() && view->get<std::string>() == "grid";
}

// The default group's name follows the language, the others are stored as the user typed them. An
// unknown id gives an empty string.
QString FavoritesPage::favoriteGroupName(const QString &groupId) const {
    if (groupId == kDefaultGroup) {
        return l10n::tr(this, QStringLiteral("默认分组"), QStringLiteral("Default"));
    }
    for (const auto &group : home_.c().documents().favoriteGroups()) {
        if (group.is_object() && group.value("id", std::string()) == groupId.toStdString()) {
            return QString::fromStdString(group.value("name", std::string()));
        }
    }
    return {};
}

void FavoritesPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Catches up on the changes that refresh put off while the page was hidden.
    if (dirty_) {
        refreshNow();
    }
}

// The side margins from resizeEvent grow with the page. If they counted towards the minimum width,
// a page once made wide could not be narrowed again: with side_ at 200 they would add 400 pixels.
QSize FavoritesPage::minimumSizeHint() const {
    return QWidget::minimumSizeHint() - QSize(2 * side_, 0);
}

void FavoritesPage::resizeEvent(QResizeEvent *event) {
    // The bars keep to the rows' column.
    const int side = StationListView::sideMargin(event->size().width());
    side_ = side;
    for (QHBoxLayout *bar : {groupBar_, sortBar_, hintRow_}) {
        const QMargins margins = bar->contentsMargins();
        // Same base margins as in the constructor. With a side of 100 the two bars get 116 on the
        // left and 108 on the right, the hint 116 on both.
        const int right = bar == hintRow_ ? kSide : 8;
        // The left margin alone tells whether the side has changed, since both margins move by the
        // same amount; setting them only then avoids needless layout work.
        if (margins.left() != kSide + side) {
            bar->setContentsMargins(kSide + side, margins.top(), right + side, margins.bottom());
        }
    }
    QWidget::resizeEvent(event);
}

// Cheap to call often: while the page is hidden it only sets the flag, and however many changes
// come in, showEvent does the work once.
void FavoritesPage::refresh() {
    dirty_ = true;
    if (isVisible()) {
        refreshNow();
    }
}

void FavoritesPage::refreshNow() {
    RadioController &c = home_.c();
    const QString selected = selectedGroupId_;
    // A group deleted here or removed by a sync: the tab falls back to the default group before
    // anything is drawn; the home screen's rebuild comes back here.
    if (!c.documents().favoriteGroupExists(selected)) {
        setSelectedGroupId(kDefaultGroup);
        // Returns with dirty_ still set, so the work is not lost if the page is hidden before the
        // next refresh.
        return;
    }
    dirty_ = false;
    refreshTexts();
    refreshGroups();
    manageGroup_->setVisible(selected != kDefaultGroup);

    const QString sort = c.documents().favoriteSort();
    {
        const QSignalBlocker blocker(sort_);
        // findData gives -1 for an unknown value, which then shows as the first choice. Reordering
        // goes by the stored text instead, so it stays off in that case.
        sort_->setCurrentIndex(qMax(0, sort_->findData(sort)));
    }
    const bool grid = gridChosen();
    const bool manual = sort == QLatin1String("manual");
    // The icon and tooltip name the view that a click leads to, not the one in use.
    view_->setIcon(
        MaterialIcons::icon(grid ? kListGlyph : kGridGlyph, QColor(RadioTheme::kPrimary)));
    view_->setToolTip(
        grid ? l10n::tr(this, QStringLiteral("列表视图"), QStringLiteral("List view"))
             : l10n::tr(this, QStringLiteral("台标视图"), QStringLiteral("Logo view")));
    view_->setAccessibleName(view_->toolTip());
    hint_->setVisible(manual && !grid);

    // Kept in step with the model here, since play, moveRow and openGroupMenu look up the view's
    // row numbers in shown_.
    shown_ = c.favoritesInGroup(selected);
    list_->stationModel()->setStations(shown_);
    // moveRow passes the shown rows on as being in stored order, so dragging is offered only for
    // the manual sort.
    list_->setReorderable(manual && !grid);
    // The text for an empty group belongs to the list, so the list is shown then, whatever view is
    // chosen.
    body_->setCurrentWidget(grid && !shown_.isEmpty() ? static_cast<QWidget *>(grid_) : list_);

    // Set by moveRow: the selection follows the moved station by its id, since its row number has
    // changed.
    if (followId_) {
        for (int row = 0; row < shown_.size(); ++row) {
            if (shown_.at(row).id() == *followId_) {
                list_->setCurrentIndex(list_->stationModel()->index(row));
                list_->scrollTo(list_->currentIndex());
                break;
            }
        }
        // Cleared even when the station was not found, so that a later refresh does not move the
        // selection unexpectedly.
        followId_.reset();
    }
}

// Runs on each refresh, not just once, so that a change of language reaches the labels, tooltips
// and accessible names.
void FavoritesPage::refreshTexts() {
    list_->setAccessibleName(home_.titles().at(HomeContext::FavoritesTab));
    grid_->setAccessibleName(list_->accessibleName());
    newGroup_->setToolTip(l10n::tr(this, QStringLiteral("新建分组"), QStringLiteral("New group")));
    newGroup_->setAccessibleName(newGroup_->toolTip());
    manageGroup_->setToolTip(
        l10n::tr(this, QStringLiteral("管理分组"), QStringLiteral("Manage group")));
    manageGroup_->setAccessibleName(manageGroup_->toolTip());
    manageMenu_->actions().at(0)->setText(
        l10n::tr(this, QStringLiteral("重命名"), QStringLiteral("Rename")));
    manageMenu_->actions().at(1)->setText(
        l10n::tr(this, QStringLiteral("删除分组"), QStringLiteral("Delete group")));
    for (int index = 0; index < int(kSorts.size()); ++index) {
        const SortChoice &choice = kSorts.at(std::size_t(index));
        sort_->setItemText(
            index, l10n::tr(this, QString::fromUtf16(choice.zh), QString::fromLatin1(choice.en)));
    }
    sort_->setAccessibleName(l10n::tr(this, QStringLiteral("排序"), QStringLiteral("Sort")));
    hint_->setText(l10n::tr(this, QStringLiteral("列表模式拖动右侧手柄，保存自己的顺序"),
                            QStringLiteral("In list view, drag the handle to save your order")));
    list_->setEmptyText(
        l10n::tr(this, QStringLiteral("点电台旁的爱心，建立你的收藏"),
                 QStringLiteral("Tap the heart beside a station to add a favorite")));
    // Native text writes the keys the way the platform does, so the tooltip matches what the user
    // sees in other programs.
    const QString keys = QKeySequence(Qt::ALT | Qt::Key_Up).toString(QKeySequence::NativeText) +
                         QStringLiteral(" / ") +
                         QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText);
    list_->rowDelegate()->setDragHandleToolTip(
        l10n::tr(this, QStringLiteral("拖动排序"), QStringLiteral("Drag to reorder")) +
        QStringLiteral(" (") + keys + QStringLiteral(")"));
}

// Fills the selector with the default group first and then the stored groups in their own order,
// with the id as item data.
void FavoritesPage::refreshGroups() {
    QList<QPair<QString, QString>> entries{{kDefaultGroup, favoriteGroupName(kDefaultGroup)}};
    for (const auto &group : home_.c().documents().favoriteGroups()) {
        if (group.is_object()) {
            entries.append({QString::fromStdString(group.value("id", std::string())),
                            QString::fromStdString(group.value("name", std::string()))});
        }
    }
    // Clearing and refilling change the current index; the blocker keeps those passing states from
    // reaching listeners.
    const QSignalBlocker blocker(groups_);
    // Rebuilt only when an id or a name differs, so that an ordinary refresh leaves the items
    // alone. The default group's translated name is part of the comparison, so a change of
    // language rebuilds the box too.
    if (entries != groupEntries_) {
        groupEntries_ = entries;
        groups_->clear();
        for (const auto &[id, name] : entries) {
            groups_->addItem(name, id);
        }
    }
    groups_->setCurrentIndex(qMax(0, groups_->findData(selectedGroupId_)));
    groups_->setToolTip(groups_->currentText());
    groups_->setAccessibleName(
        l10n::tr(this, QStringLiteral("收藏分组"), QStringLiteral("Favorite group")));
}

void FavoritesPage::selectGroup(int index) {
    const QString id = groups_->itemData(index).toString();
    // An entry stored without an id, or an index without an item, leads to the default group.
    setSelectedGroupId(id.isEmpty() ? kDefaultGroup : id);
}

// Emits only on a real change, which keeps the fallback in refreshNow from going round in circles.
// It does not refresh the page itself; that comes with the rebuild that answers the signal.
void FavoritesPage::setSelectedGroupId(QString groupId) {
    if (selectedGroupId_ != groupId) {
        selectedGroupId_ = std::move(groupId);
        emit selectedGroupChanged();
    }
}

void FavoritesPage::chooseSort(int index) {
    const QString value = sort_->itemData(index).toString();
    if (!value.isEmpty()) {
        runDetached(this, run(home_.c().documents().setFavoriteSort(value)));
    }
}

void FavoritesPage::toggleView() {
    // Goes by the stored choice and not by gridShown: an empty group shows the list while the grid
    // is chosen, and a click must then switch to the list.
    runDetached(this, run(home_.c().documents().setFavoriteView(
                          gridChosen() ? QStringLiteral("list") : QStringLiteral("grid"))));
}

void FavoritesPage::play(int row) {
    if (row >= 0 && row < shown_.size()) {
        // The shown stations go along in their present order, together with the one to play.
        home_.launch(home_.c().play(shown_.at(row), shown_));
    }
}

// The view counts only the rows it shows, while the stored group may hold more favorites. This
// collects the group's ids in stored order and lets groupReorderPositions translate between the
// two.
void FavoritesPage::moveRow(int from, int to) {
    const QString selected = selectedGroupId_;
    QStringList groupIds;
    const AccountState &state = home_.c().documents().state();
    const auto favorites = state.find("favorites");
    if (favorites != state.end() && favorites->is_array()) {
        for (const auto &entry : *favorites) {
            if (!entry.is_object()) {
                continue;
            }
            const QString groupId = jsonText(entry, "groupId", kDefaultGroup);
            if (groupId == selected) {
                groupIds.append(QString::fromStdString(entry.value("stationId", std::string())));
            }
        }
    }
    QStringList shownIds;
    for (const Station &station : shown_) {
        shownIds.append(station.id());
    }
    const auto positions = groupReorderPositions(groupIds, shownIds, from, to);
    if (!positions) {
        return;
    }
    // Set before the write starts, because the refresh that shows the new order may come from the
    // controller's change and not only from run.
    followId_ = shownIds.at(from);
    runDetached(this, run(home_.c().documents().reorderFavoritesInGroup(selected, positions->first,
                                                                        positions->second)));
}

void FavoritesPage::openGroupMenu(int row, const QPoint &globalPos) {
    if (row >= 0 && row < shown_.size()) {
        runDetached(this, moveFavorite(shown_.at(row), globalPos));
    }
}

// Refreshes once the action has been waited for, so that a control the user has already changed,
// such as the sort box, shows what is really stored. The guard is needed because the page may be
// deleted during the wait.
QCoro::Task<> FavoritesPage::run(QCoro::Task<> action) {
    const QPointer guard(this);
    co_await home_.act(std::move(action));
    if (guard) {
        refresh();
    }
}

// Does not go through run, because it needs the new group's id to select it.
QCoro::Task<> FavoritesPage::createFavoriteGroup() {
    const QPointer guard(this);
    const std::optional<QString> name = co_await GroupNameDialog::prompt(this);
    if (!guard || !name) {
        co_return;
    }
    HomeContext &home = home_;
    std::exception_ptr failure;
    QString id;
    try {
        id = co_await home.c().documents().createFavoriteGroup(*name);
    } catch (...) {
        // The error is kept rather than handled in the catch block, so that one check of the guard
        // covers success and failure before either touches the page.
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    if (failure) {
        home.showSnackBar(errorText(failure));
        refresh();
        co_return;
    }
    // No refresh here: the change of selection emits the signal that brings one.
    setSelectedGroupId(id);
}

QCoro::Task<> FavoritesPage::renameFavoriteGroup() {
    // Taken before the dialog opens, so the new name goes to the group the user was asked about
    // even if the selection changes meanwhile.
    const QString id = selectedGroupId_;
    if (id == kDefaultGroup) {
        co_return;
    }
    const QPointer guard(this);
    const std::optional<QString> name =
        co_await GroupNameDialog::prompt(this, favoriteGroupName(id));
    if (!guard || !name) {
        co_return;
    }
    co_await run(home_.c().documents().renameFavoriteGroup(id, *name));
}

QCoro::Task<> FavoritesPage::deleteFavoriteGroup() {
    const QString id = selectedGroupId_;
    if (id == kDefaultGroup) {
        co_return;
    }
    const QPointer guard(this);
    const bool confirmed = co_await ConfirmDialog::ask(
        this, QStringLiteral("delete-group-dialog"),
        l10n::tr(this, QStringLiteral("删除分组？"), QStringLiteral("Delete group?")),
        l10n::tr(this, QStringLiteral("组内收藏会自动移到默认分组，电台不会取消收藏。"),
                 QStringLiteral(
                     "Favorites in this group will move to Default and will not be removed.")),
        l10n::tr(this, QStringLiteral("取消"), QStringLiteral("Cancel")),
        l10n::tr(this, QStringLiteral("删除"), QStringLiteral("Delete")));
    if (!guard || !confirmed) {
        co_return;
    }
    // Called directly instead of through run, because what happens next depends on whether the
    // group is gone.
    co_await home_.act(home_.c().documents().deleteFavoriteGroup(id));
    if (!guard) {
        co_return;
    }
    // The documents tell whether the deletion took place. If a refresh during the wait has already
    // switched to the default group, selecting it again emits nothing; if the group is still
    // there, it stays selected.
    if (!home_.c().documents().favoriteGroupExists(id)) {
        setSelectedGroupId(kDefaultGroup);
    } else {
        refresh();
    }
}

// The station and the position are taken by value: the coroutine goes on after its caller has
// returned, and a refresh may replace shown_ while the menu is open.
QCoro::Task<> FavoritesPage::moveFavorite(Station station, QPoint globalPos) {
    QList<QPair<QString, QString>> targets{{kDefaultGroup, favoriteGroupName(kDefaultGroup)}};
    for (const auto &group : home_.c().documents().favoriteGroups()) {
        if (group.is_object()) {
            targets.append({QString::fromStdString(group.value("id", std::string())),
                            QString::fromStdString(group.value("name", std::string()))});
        }
    }
    const QPointer guard(this);
    const std::optional<QString> chosen =
        co_await MoveToGroupMenu::choose(this, targets, globalPos);
    // Choosing the group that is already selected would move nothing, so no write is made.
    if (!guard || !chosen || *chosen == selectedGroupId_) {
        co_return;
    }
    co_await run(home_.c().documents().moveFavoriteToGroup(station.id(), *chosen));
}
