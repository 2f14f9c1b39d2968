/*
 * Follows whether a tray is there from two sources: an XEmbed check made once in the constructor,
 * and a D-Bus property that is asked for again as the watcher or its hosts change. Those changes
 * lead to askWatcher(), whose reply goes to setStatusNotifier(); the watcher leaving the bus sets
 * the value to false at once. The number asked_ ties each reply to its question, so only the
 * latest one counts.
 */
#include "host/tray_watch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The screen number of $DISPLAY (":0.1" is screen 1), whose tray selection counts.
int screenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    // A dot before the colon belongs to the host name: a.b:0 gives screen 0.
    if (dot < 0 || dot < display.lastIndexOf(':')) {
        return 0;
    }
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok ? screen : 0;
}

// An XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen>. Asked through xcb, because
// Qt's own tray check would settle its D-Bus decision before any watcher exists.
bool xembedTrayPresent() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    // No X11 connection, as under Wayland, means no XEmbed tray.
    if (!connection) {
        return false;
    }
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber());
    // The 1 asks only for an atom that exists already; if no program has made the name, the reply
    // holds XCB_ATOM_NONE and there is no tray.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr);
    if (!atom) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

} // namespace

TrayWatch::TrayWatch(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)),
      watcher_(new QDBusServiceWatcher(kWatcherService, bus_,
                                       QDBusServiceWatcher::WatchForRegistration |
                                           QDBusServiceWatcher::WatchForUnregistration,
                                       this)),
      xembed_(xembedTrayPresent()) {
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &TrayWatch::askWatcher);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Makes a reply still on its way out of date, so it cannot set the value back to true.
        ++asked_;
        setStatusNotifier(false);
    });
    // A watcher may come up before the panel that shows its items.
    for (const char *change : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        // The signals are only a reason to ask again; their names are not taken as the answer,
        // since another host may remain.
        bus_.connect(kWatcherService, kWatcherPath, kWatcherService, QString::fromLatin1(change),
                     this, SLOT(askWatcher()));
    }
    askWatcher();
}

void TrayWatch::askWatcher() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({kWatcherService, QStringLiteral("IsStatusNotifierHostRegistered")});
    // A tray is never started for us: it comes with the panel.
    get.setAutoStartService(false);
    // If question 2 goes out before the answer to 1 is in, that answer finds asked_ at 2 and is
    // dropped.
    const quint64 ask = ++asked_;
    auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, ask](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                if (ask != asked_) {
                    return;
                }
                const QDBusMessage reply = call->reply();
                // An error lands here too, such as the one for a watcher that is not running; it
                // counts as no host.
                if (reply.type() != QDBusMessage::ReplyMessage ||
                    reply.signature() != QLatin1String("v")) {
                    setStatusNotifier(false);
                    return;
                }
                const QVariant hosted = reply.arguments().at(0).value<QDBusVariant>().variant();
                setStatusNotifier(hosted.typeId() == QMetaType::Bool && hosted.toBool());
            });
}

void TrayWatch::setStatusNotifier(bool present) {
    const bool before = isAvailable();
    statusNotifier_ = present;
    // Compares the combined answer, so with xembed_ true no change of the watcher is announced.
    if (isAvailable() != before) {
        emit availableChanged(isAvailable());
    }
}
