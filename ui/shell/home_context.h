#pragma once

#include <QCoroTask>
#include <QKeySequence>
#include <QObject>
#include <QStringList>

class QWidget;
class RadioController;
class SnackBar;
class StationArtworkCache;

/// What the pages of the home screen use of it: the controller, the station logos, the snack
/// bar and the page stack, and the notice that the screen was brought up to date. The home screen
/// owns it (it is the screen's child); a page keeps a reference and knows nothing else of the
/// screen, which the app assembles from the pages.
class HomeContext : public QObject {
    Q_OBJECT

public:
    enum Tab { FavoritesTab = 0, StationsTab = 1, RecentTab = 2, AlarmsTab = 3, MeTab = 4 };
    static constexpr int kTabCount = 5;
    /// Height above the page's bottom edge that the back-to-top button takes, its margin
    /// included; a list ends with this much room so its last row can scroll clear of it.
    static constexpr int kFloatingClearance = 72;
    /// The keys that play and pause from anywhere on the home screen, for the tooltips of the
    /// play/pause buttons.
    [[nodiscard]] static QKeySequence playPauseShortcut();

    /// `controller` and `artwork` outlive the screen; `screen` is the home screen itself.
    HomeContext(RadioController &controller, StationArtworkCache &artwork, QWidget &screen);

    [[nodiscard]] RadioController &c() const { return controller_; }
    /// The station logos of every list and player on the home screen.
    [[nodiscard]] StationArtworkCache &artwork() const { return artwork_; }
    /// The home screen: the parent of the dialogs a page opens over it.
    [[nodiscard]] QWidget &screen() const { return screen_; }
    /// The five tab titles in tab order, in the screen's language.
    [[nodiscard]] QStringList titles() const;

    /// The home screen's snack bar, once its frame has one; set once.
    void setSnackBar(SnackBar *snackBar);
    /// Awaits `action`; a failure becomes one snack bar with its text while the screen exists
    /// and goes no further. Never fails itself.
    QCoro::Task<> act(QCoro::Task<> action);
    /// act() of `action`, not awaited: for controls that start an action and move on.
    void launch(QCoro::Task<> action);
    void showSnackBar(const QString &text);

    /// Shows `page` over the home screen until it is popped (PageStack::pop()); a home screen
    /// outside the app shell shows it as a window of its own.
    void pushPage(QWidget *page);

signals:
    /// The screen was brought up to date; tab pages and the mini player refresh on it.
    void rebuilt();

private:
    RadioController &controller_;
    StationArtworkCache &artwork_;
    QWidget &screen_;
    SnackBar *snackBar_ = nullptr;
};
