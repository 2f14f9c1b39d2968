#pragma once

#include "core/model/station.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QWidget>

#include <optional>

class FavoriteGridView;
class FavoriteListView;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class HomeContext;

/// The Favorites tab: the favorites of one group (the selected group) in the sort
/// in force, as a list or as a grid of logos. The group bar picks, creates, renames and deletes
/// groups; the sort bar picks the order and the view; in manual order the list's rows are moved
/// by their drag handles or with Alt+Up and Alt+Down; the context menu moves a favorite to
/// another group. Everything it shows is read from the controller at each refresh, and every
/// change goes through the controller.
class FavoritesPage : public QWidget {
    Q_OBJECT

public:
    explicit FavoritesPage(HomeContext &home, QWidget *parent = nullptr);

    /// The favorite group shown; "default" at first.
    [[nodiscard]] const QString &selectedGroupId() const { return selectedGroupId_; }
    void setSelectedGroupId(QString groupId);

    [[nodiscard]] FavoriteListView *list() const { return list_; }
    [[nodiscard]] FavoriteGridView *grid() const { return grid_; }
    /// The grid is on screen (the document's "favoriteView" is "grid" and the group has
    /// favorites).
    [[nodiscard]] bool gridShown() const;
    /// The stations on screen, in order.
    [[nodiscard]] const QList<Station> &shownStations() const { return shown_; }

    /// A group's display name: "Default" for "default", else its stored name.
    [[nodiscard]] QString favoriteGroupName(const QString &groupId) const;

    /// Asks for a name, creates the group and selects it.
    QCoro::Task<> createFavoriteGroup();
    /// Asks for a new name of the selected group; nothing for "default".
    QCoro::Task<> renameFavoriteGroup();
    /// Confirms and deletes the selected group, then shows "default"; nothing for "default".
    QCoro::Task<> deleteFavoriteGroup();
    /// The move-to-group choice for `station`, opened at `globalPos`.
    QCoro::Task<> moveFavorite(Station station, QPoint globalPos);

    /// Without the centring margins, which follow the width and would otherwise hold a
    /// shrinking window as wide as it was.
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    /// Another group was selected; the home screen rebuilds, and this page with it.
    void selectedGroupChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// Brings the page up to date with the controller and the selected group; while hidden it
    /// only notes that it must, and does so when shown.
    void refresh();
    void refreshNow();
    void refreshTexts();
    void refreshGroups();
    void selectGroup(int index);
    void chooseSort(int index);
    void toggleView();
    void play(int row);
    void moveRow(int from, int to);
    void openGroupMenu(int row, const QPoint &globalPos);
    /// Awaits `action` through the home screen's act, then shows the document as it stands
    /// (a refused change leaves every control where the document says).
    QCoro::Task<> run(QCoro::Task<> action);
    [[nodiscard]] bool gridChosen() const;

    HomeContext &home_;
    QString selectedGroupId_ = QStringLiteral("default");
    QHBoxLayout *groupBar_;
    QHBoxLayout *sortBar_;
    QHBoxLayout *hintRow_;
    QComboBox *groups_;
    QToolButton *newGroup_;
    QToolButton *manageGroup_;
    QMenu *manageMenu_;
    QComboBox *sort_;
    QToolButton *view_;
    QLabel *hint_;
    QStackedWidget *body_;
    FavoriteListView *list_;
    FavoriteGridView *grid_;
    QList<Station> shown_;
    /// (id, name) of the group entries, "default" first.
    QList<QPair<QString, QString>> groupEntries_;
    bool dirty_ = true;
    /// The centring margin on each side, set from the width.
    int side_ = 0;
    /// A row moved with the keyboard keeps the focus where it went.
    std::optional<QString> followId_;
};
