#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

/// Whether the desktop shows tray icons, followed while the program runs: a panel that starts
/// after the program (login autostart order, a panel restart) is seen when it comes, and one
/// that quits when it goes. A tray is a StatusNotifierWatcher with a host registered on the
/// session bus (KDE, XFCE, GNOME's AppIndicator extension, most Wayland panels), or on X11 an
/// XEmbed tray that is there at start. Qt decides once, at its first tray icon, whether its
/// icons go over D-Bus; so the watcher is asked here over D-Bus, never through Qt's tray icon,
/// and the icon is made only once there is a tray.
class TrayWatch : public QObject {
    Q_OBJECT

public:
    /// Watches for the StatusNotifierWatcher on `bus`; the first answer comes from the event loop.
    explicit TrayWatch(QDBusConnection bus, QObject *parent = nullptr);

    [[nodiscard]] bool isAvailable() const { return xembed_ || statusNotifier_; }

signals:
    void availableChanged(bool available);

private slots:
    /// Asks the watcher whether a host shows its items; a late answer to an earlier ask is dropped.
    void askWatcher();

private:
    void setStatusNotifier(bool present);

    QDBusConnection bus_;
    QDBusServiceWatcher *watcher_;
    bool xembed_ = false;
    bool statusNotifier_ = false;
    quint64 asked_ = 0;
};
