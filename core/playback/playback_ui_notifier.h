#pragma once

#include <QObject>

/// The light change notifier of the player views: player, recorder and sleep-timer ticks reach
/// the mini player and the player sheet without rebuilding the whole app.
class PlaybackUiNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Emits changed() unless disposed.
    void notifyListeners();
    /// Drops every listener; later notifications reach nobody.
    void dispose();
    [[nodiscard]] bool disposed() const { return disposed_; }

signals:
    void changed();

private:
    bool disposed_ = false;
};
