#pragma once

#include <QFrame>

class QLabel;
class QToolButton;
class HomeContext;
class StationLogo;
struct PlayerViewState;

/// The bar above the navigation bar for the current station: logo, name, flag and languages,
/// and previous, play/pause and next. A click elsewhere on the bar opens the player sheet. It
/// refreshes on every rebuild of the home screen and every tick of the playback notifier.
class MiniPlayer : public QFrame {
    Q_OBJECT

public:
    explicit MiniPlayer(HomeContext &home, QWidget *parent = nullptr);

    /// The subtitle line: the flag, one space, the languages joined by " / ".
    [[nodiscard]] static QString subtitle(const PlayerViewState &view);

public slots:
    /// Reads the controller again and shows it.
    void refresh();

signals:
    /// A tap on the bar, or Enter or Space on it: the home screen opens the player sheet.
    void playerRequested();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /// A tick of the playback notifier: most of them (the recorder's progress, the sleep
    /// countdown) change nothing that the bar shows.
    void onPlaybackTick();
    QToolButton *addButton(char16_t glyph, const char *objectName);
    void elideTitle();
    void elideSong();

    HomeContext &home_;
    StationLogo *logo_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *song_ = nullptr;
    QLabel *subtitle_ = nullptr;
    QToolButton *previous_ = nullptr;
    QToolButton *playPause_ = nullptr;
    QToolButton *next_ = nullptr;
    QString fullTitle_;
    QString fullSong_;
    /// The station and the playing flag as last shown.
    QString shownStation_;
    bool shownPlaying_ = false;
    bool pressed_ = false;
};
