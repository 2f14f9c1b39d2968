#pragma once

#include "ui/player/player_view_state.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class PlayerDetails;
class QFrame;
class QPropertyAnimation;
class QScrollArea;
class HomeContext;
class RefreshThrottle;

/// The player sheet on a desktop: a panel that slides up inside the home screen over a dimmed
/// scrim. It is modal for the screen beneath (mouse and Tab stay inside), closes on Esc, on a
/// click outside the panel and when the panel is dragged down, and follows the controller's
/// notifications and the playback notifier's ticks while open: a change of what it shows at
/// once, the counters (recorded size, sleep countdown) a few times a second at most.
class PlayerSheet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)

public:
    static constexpr int kMaxWidth = 640;
    static constexpr double kMaxHeightShare = 0.85;
    static constexpr int kSideMargin = 16;
    static constexpr int kTopMargin = 16;
    static constexpr int kBottomMargin = 20;
    static constexpr int kCornerRadius = 28;

    /// Covers the home screen and stays hidden until open().
    explicit PlayerSheet(HomeContext &home);

    /// Slides the panel in; does nothing more while open.
    void open();
    /// Slides the panel out and then emits closed(); does nothing while closed or closing.
    void close();
    /// Open, or opening; false from the start of close().
    [[nodiscard]] bool isOpen() const { return open_; }

    [[nodiscard]] PlayerDetails *details() const { return details_; }
    [[nodiscard]] QFrame *panel() const { return panel_; }
    /// Where the panel rests while open, in this widget's coordinates.
    [[nodiscard]] QRect panelRect() const;

    /// 0 hidden below the screen, 1 fully in; the scrim fades along.
    [[nodiscard]] qreal progress() const { return progress_; }
    void setProgress(qreal progress);

signals:
    void closed();

public slots:
    /// Reads the controller again and shows it at once, while open.
    void refresh();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    /// A tick of the playback notifier.
    void onPlaybackTick();
    /// Shows what the controller holds now.
    void showCurrent();
    void place();
    /// The column's height at `width`, with the strip it scrolls in.
    [[nodiscard]] int contentHeight(int width) const;
    [[nodiscard]] int maxPanelHeight() const;
    void animateTo(qreal end);
    void finishClose();

    HomeContext &home_;
    QFrame *panel_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    PlayerDetails *details_ = nullptr;
    QPropertyAnimation *animation_ = nullptr;
    RefreshThrottle *ticks_ = nullptr;
    /// What the details show; none while closed.
    std::optional<PlayerViewState> shown_;
    QPointer<QWidget> focusBefore_;
    qreal progress_ = 0;
    bool open_ = false;
    /// The panel is being dragged down from this point; -1 while not.
    int dragFrom_ = -1;
    int dragOffset_ = 0;
};
