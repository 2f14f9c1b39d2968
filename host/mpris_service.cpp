/*
 * Holds what is playing and presents it on the session bus through two adaptors. Both setters take
 * a snapshot of status and metadata, store the new values and let announceChanges() send only the
 * differences. Requests travel the other way: an adaptor calls a request method, which queues a
 * signal on the event loop. Change notices go out only after a successful registerOnBus(); state
 * set earlier is kept and can be read from then on.
 */
#include "host/mpris_service.h"

#include "host/mpris_player_adaptor.h"
#include "host/mpris_root_adaptor.h"
#include "platform/stream_title.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaObject>

namespace {

// A live stream is one endless track.
const QString kTrackId = QStringLiteral("/app/quillon/NowPlaying");

} // namespace

MprisService::MprisService(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)), title_(QStringLiteral("Quillon")) {
    // As children of this object the adaptors are deleted with it, and registerObject() exports
    // them along with it, so no pointer is kept.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService() {
    if (registered_) {
        // Name first, the reverse of registering, so that no client finds the name with no player
        // behind it.
        bus_.unregisterService(kServiceName);
        bus_.unregisterObject(kObjectPath);
    }
}

bool MprisService::registerOnBus() {
    if (registered_) {
        return true;
    }
    if (!bus_.isConnected() || !bus_.registerObject(kObjectPath, this)) {
        return false;
    }
    // The object first, so that a client that sees the name finds the player behind it.
    if (!bus_.registerService(kServiceName)) {
        // Takes the object back, so that a failed attempt leaves nothing behind and a later call
        // can start afresh.
        bus_.unregisterObject(kObjectPath);
        return false;
    }
    registered_ = true;
    return true;
}

void MprisService::setNowPlaying(bool playing, const QString &title, const QString &artist) {
    // Taken before the fields change, since both values are computed from them. While a stream
    // title and station are set, a new `title` leaves the metadata equal and goes unannounced.
    const QString oldStatus = playbackStatus();
    const QVariantMap oldMetadata = metadata();
    reported_ = true;
    playing_ = playing;
    title_ = title;
    artist_ = artist;
    announceChanges(oldStatus, oldMetadata);
}

void MprisService::setStreamTitle(const QString &station, const QString &title) {
    const QString oldStatus = playbackStatus();
    const QVariantMap oldMetadata = metadata();
    streamStation_ = station;
    streamTitle_ = title;
    announceChanges(oldStatus, oldMetadata);
}

void MprisService::announceChanges(const QString &oldStatus, const QVariantMap &oldMetadata) {
    QVariantMap changed;
    if (playbackStatus() != oldStatus) {
        changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    }
    if (metadata() != oldMetadata) {
        changed.insert(QStringLiteral("Metadata"), metadata());
    }
    if (!changed.isEmpty()) {
        notifyPlayerChanged(changed);
    }
}

QString MprisService::playbackStatus() const {
    if (!reported_) {
        return QStringLiteral("Stopped");
    }
    return playing_ ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap MprisService::metadata() const {
    if (!streamTitle_.isEmpty()) {
        const auto parts = StreamTitle::split(streamTitle_);
        // Without a split the whole text is the title and the artist list stays empty.
        return {
            {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kTrackId))},
            {QStringLiteral("xesam:title"), parts ? parts->song : streamTitle_},
            {QStringLiteral("xesam:artist"), parts ? QStringList{parts->artist} : QStringList{}},
            {QStringLiteral("xesam:album"), streamStation_.isEmpty() ? title_ : streamStation_},
        };
    }
    return {
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kTrackId))},
        {QStringLiteral("xesam:title"), title_},
        {QStringLiteral("xesam:artist"), QStringList{artist_}},
    };
}

void MprisService::requestCommand(const QString &type) {
    // The call holds its own copy of `type` and is dropped if this object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, type] { emit commandRequested(type); }, Qt::QueuedConnection);
}

void MprisService::requestRaise() {
    QMetaObject::invokeMethod(this, &MprisService::raiseRequested, Qt::QueuedConnection);
}

void MprisService::requestQuit() {
    QMetaObject::invokeMethod(this, &MprisService::quitRequested, Qt::QueuedConnection);
}

void MprisService::notifyPlayerChanged(const QVariantMap &changed) {
    if (!registered_) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument would list properties that changed without their values; it is empty
    // because `changed` carries the new values.
    signal << kPlayerInterface << changed << QStringList();
    bus_.send(signal);
}
