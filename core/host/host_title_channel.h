#pragma once

#include "embedding/method_channel.h"

#include <QObject>
#include <QString>

#include <optional>

class BinaryMessenger;

/// Tells the host the song title the playing station announces, for the now-playing display
/// and the tray, on the host's playback channel beside the now-playing state. A host that does
/// not know the call loses nothing but the title.
class HostTitleChannel : public QObject {
    Q_OBJECT

public:
    HostTitleChannel(BinaryMessenger *messenger, QObject *parent = nullptr);

    /// Sends the title unless it is the one sent last; an empty title clears it.
    void publish(const QString &stationId, const QString &station, const QString &title);

private:
    MethodChannel channel_;
    std::optional<QString> lastSent_;
};
