#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

/// The playback strip in the desktop's tray: the app's icon, whose menu holds previous
/// station, play/pause (showing what App last reported), next station and the window. A click
/// on the icon shows the window. The three playback items send the same commands as the media
/// keys. Where the desktop has no tray there is no icon, and the program works without it; a
/// tray that comes later gets the icon, with the state reported so far, and a tray that goes
/// takes it along until it comes back.
class StatusControls : public QObject {
    Q_OBJECT

public:
    /// `trayAvailable`: whether the desktop shows tray icons now.
    StatusControls(const QIcon &appIcon, bool trayAvailable, QObject *parent = nullptr);
    ~StatusControls() override;

    /// The tray icon; nullptr until the desktop first had a tray.
    [[nodiscard]] QSystemTrayIcon *trayIcon() const { return tray_; }
    /// The icon's menu; nullptr until the desktop first had a tray.
    [[nodiscard]] QMenu *menu() const { return menu_; }
    /// Whether the icon is in the tray.
    [[nodiscard]] bool isShown() const;

    /// Shows the icon when the desktop has a tray, making it the first time; hides it when not.
    void setTrayAvailable(bool available);

    /// Switches the play/pause item to pause while playing, else to play.
    void updateStatusPlayback(bool playing);

    /// The song title the station announces under the app's name in the icon's tooltip, with the
    /// station; an empty title leaves the app's name alone.
    void setStreamTitle(const QString &station, const QString &title);
    /// The tooltip for `title` on `station`; long texts are cut with an ellipsis.
    [[nodiscard]] static QString tooltip(const QString &station, const QString &title);

    /// The text that stands for a symbol where the desktop's icon theme has no image for it.
    [[nodiscard]] static QString fallbackTitle(const QString &symbol);

signals:
    /// "previous", "toggle" or "next".
    void commandRequested(const QString &type);
    void showWindowRequested();

private:
    void build();
    QAction *statusControl(const QString &symbol, const QString &command, const QString &label);
    void setSymbol(QAction *action, const QString &symbol, const QString &label);

    QIcon appIcon_;
    bool playing_ = false;
    QString tooltip_;
    QMenu *menu_ = nullptr;
    QSystemTrayIcon *tray_ = nullptr;
    QPointer<QAction> statusPlayButton_;
};
