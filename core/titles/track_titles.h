#pragma once

#include "core/model/station.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class Clock;
class PreferencesStore;

/// One song title heard on this device.
struct TrackHistoryEntry {
    QString stationId;
    QString station;
    QString title;
    QDateTime at;
    friend bool operator==(const TrackHistoryEntry &, const TrackHistoryEntry &) = default;
};

/// The song titles the playing station announces: the title shown now and the history of the
/// last titles heard on this device, kept under its own preference key. A station may change its
/// title as often as it likes: a new title of the same station is taken at most once per
/// kMinInterval (the latest one wins), while a cleared title or another station's title is
/// taken at once. A title is shown at once but enters the history only once it has been heard
/// for kHistoryDelay, so that a station that changes its title every second does not fill it;
/// time paused, buffering or reconnecting does not count.
class TrackTitles : public QObject {
    Q_OBJECT

public:
    static constexpr int kHistoryLimit = 100;
    static constexpr std::chrono::milliseconds kMinInterval{1000};
    /// How long a title must stay before it enters the history.
    static constexpr std::chrono::milliseconds kHistoryDelay{10'000};
    /// The most text a stored history may have; a longer one is dropped.
    static constexpr qsizetype kMaxStoredBytes = qsizetype{512} * 1024;

    TrackTitles(PreferencesStore &preferences, Clock &clock, QObject *parent = nullptr);

    /// Reads the stored history; a broken one reads as empty.
    void load();

    /// The player announced `title` (sanitized; empty for none) while `station` was current.
    void announce(const std::optional<Station> &station, const QString &title);

    /// Whether the listener hears the station now (playing, not waiting for data). Hearing until
    /// told otherwise.
    void setHearing(bool hearing);

    /// The title shown now, empty for none, and the station it belongs to.
    [[nodiscard]] const QString &title() const { return title_; }
    [[nodiscard]] const QString &stationId() const { return stationId_; }
    /// The title `station` announces; empty for none, or when the title is another station's.
    [[nodiscard]] QString streamTitle(const std::optional<Station> &station) const;
    /// Newest first, at most kHistoryLimit.
    [[nodiscard]] const QList<TrackHistoryEntry> &history() const { return history_; }

    /// Empties the history; false when the store refused, the history then stays.
    [[nodiscard]] bool clearHistory();

    /// The stored form of `entries` and back; reading keeps what is well-formed of at most
    /// kHistoryLimit entries and sanitizes every text again.
    [[nodiscard]] static QByteArray writeHistory(const QList<TrackHistoryEntry> &entries);
    [[nodiscard]] static QList<TrackHistoryEntry> readHistory(QByteArrayView stored);

signals:
    void titleChanged();
    void historyChanged();

private:
    struct Announcement {
        QString stationId;
        QString station;
        QString title;
    };

    void apply(const Announcement &announcement);
    void onThrottleEnded();
    /// The title shown has stayed long enough: it enters the history.
    void onHistoryDelayEnded();
    void save();

    PreferencesStore &preferences_;
    Clock &clock_;
    QTimer throttle_;
    std::optional<Announcement> pending_;
    QTimer historyDelay_;
    /// The title shown now while it has not been heard long enough for the history.
    std::optional<TrackHistoryEntry> unheard_;
    /// How much longer it must be heard, counted from heardSince_ while hearing.
    std::chrono::milliseconds unheardLeft_{0};
    QDateTime heardSince_;
    bool hearing_ = true;
    QString title_;
    QString stationId_;
    QList<TrackHistoryEntry> history_;
};
