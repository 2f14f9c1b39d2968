#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

/// The desktop's media keys and now-playing display: an MPRIS media player on the session bus
/// (name "org.mpris.MediaPlayer2.quillon", object "/org/mpris/MediaPlayer2"). Play, Pause,
/// PlayPause, Previous and Next become the playback commands "play", "pause", "toggle",
/// "previous" and "next"; Raise and Quit ask for the window and for the program's end. The
/// title, artist and playback status follow what App reports. Each request is handed on later
/// from the event loop, never inside the bus call.
class MprisService : public QObject {
    Q_OBJECT

public:
    static inline const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.quillon");
    static inline const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

    explicit MprisService(QDBusConnection bus, QObject *parent = nullptr);
    /// Leaves the bus.
    ~MprisService() override;

    /// Puts the player on the bus; false when there is no bus or the name is taken, and the
    /// media keys then do not reach the program.
    bool registerOnBus();

    /// What plays now: the title, the artist line and whether it plays. Tells the bus what
    /// changed.
    void setNowPlaying(bool playing, const QString &title, const QString &artist);
    /// The song title the station announces, and the station's name. While there is one, the
    /// metadata name the song as the title, its artist where the title clearly gives one, and
    /// the station as the album; an empty title restores the metadata of setNowPlaying().
    void setStreamTitle(const QString &station, const QString &title);

    /// "Playing" or "Paused" after App's first report, "Stopped" before.
    [[nodiscard]] QString playbackStatus() const;
    [[nodiscard]] QVariantMap metadata() const;

    /// Called by the bus adaptors: hands `type` on from the event loop.
    void requestCommand(const QString &type);
    void requestRaise();
    void requestQuit();

signals:
    /// One of "play", "pause", "toggle", "previous", "next".
    void commandRequested(const QString &type);
    void raiseRequested();
    void quitRequested();

private:
    void notifyPlayerChanged(const QVariantMap &changed);
    /// Tells the bus what changed since `oldStatus` and `oldMetadata`.
    void announceChanges(const QString &oldStatus, const QVariantMap &oldMetadata);

    QDBusConnection bus_;
    bool registered_ = false;
    bool reported_ = false;
    bool playing_ = false;
    QString title_;
    QString artist_;
    QString streamStation_;
    QString streamTitle_;
};
