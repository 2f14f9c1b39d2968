/*
 * Takes stream titles as they are announced, limits how often the shown title changes, and records
 * in the history those that were heard long enough. announce() applies a title at once or parks it
 * until the throttle timer ends; apply() then makes it current and starts a fresh count of
 * listening time. setHearing() pauses and resumes that count, and when it runs out the title moves
 * to the front of the history and is saved. Both timers are single-shot and started through the
 * clock.
 */
#include "core/titles/track_titles.h"

#include "core/settings/preference_keys.h"
#include "platform/clock.h"
#include "platform/json/bounded_json.h"
#include "platform/preferences_store.h"
#include "platform/stream_title.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Stored text is sanitized again on reading; a missing or non-string field gives an empty text.
QString textField(const nlohmann::ordered_json &entry, const char *key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) {
        return {};
    }
    const auto &text = it->get_ref<const std::string &>();
    return StreamTitle::sanitize(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace

TrackTitles::TrackTitles(PreferencesStore &preferences, Clock &clock, QObject *parent)
    : QObject(parent), preferences_(preferences), clock_(clock) {
    throttle_.setObjectName(QStringLiteral("trackTitleThrottle"));
    throttle_.setSingleShot(true);
    connect(&throttle_, &QTimer::timeout, this, &TrackTitles::onThrottleEnded);
    historyDelay_.setObjectName(QStringLiteral("trackHistoryDelay"));
    historyDelay_.setSingleShot(true);
    connect(&historyDelay_, &QTimer::timeout, this, &TrackTitles::onHistoryDelayEnded);
}

void TrackTitles::load() {
    const auto stored = preferences_.getString(preferencekeys::trackHistory());
    history_ = stored ? readHistory(stored->toUtf8()) : QList<TrackHistoryEntry>();
    emit historyChanged();
}

QString TrackTitles::streamTitle(const std::optional<Station> &station) const {
    // The title is given only for the station it was announced with, so another station never
    // shows it.
    return station && station->id() == stationId_ ? title_ : QString();
}

void TrackTitles::announce(const std::optional<Station> &station, const QString &title) {
    Announcement announcement{station ? station->id() : QString(),
                              station ? station->name() : QString(), station ? title : QString()};
    const bool sameStation = announcement.stationId == stationId_;
    // A cleared title, another station or an idle throttle applies at once. Otherwise the newest
    // title replaces the parked one: if B and then C arrive while A holds the throttle, only C is
    // applied when it ends.
    if (announcement.title.isEmpty() || !sameStation || !throttle_.isActive()) {
        // A parked title is older than this one and must not be applied over it later.
        pending_.reset();
        apply(announcement);
        if (!announcement.title.isEmpty()) {
            clock_.start(throttle_, kMinInterval);
        } else {
            // After a cleared title the next one need not wait.
            throttle_.stop();
        }
        return;
    }
    pending_ = std::move(announcement);
}

void TrackTitles::onThrottleEnded() {
    // With nothing parked the throttle stays idle, so the next title applies at once.
    if (!pending_) {
        return;
    }
    const Announcement next = std::move(*pending_);
    pending_.reset();
    apply(next);
    clock_.start(throttle_, kMinInterval);
}

void TrackTitles::apply(const Announcement &announcement) {
    // A repeat of the current title leaves its listening count running.
    if (announcement.title == title_ && announcement.stationId == stationId_) {
        return;
    }
    title_ = announcement.title;
    stationId_ = announcement.stationId;
    // The title replaced leaves unheard unless it stayed long enough.
    historyDelay_.stop();
    unheard_.reset();
    if (!title_.isEmpty()) {
        // The entry carries the time the title appeared, not the later time it enters the history.
        unheard_ = TrackHistoryEntry{stationId_, announcement.station, title_, clock_.now()};
        unheardLeft_ = kHistoryDelay;
        heardSince_ = unheard_->at;
        // While nothing is heard the count waits; setHearing() starts the timer later with the
        // full delay.
        if (hearing_) {
            clock_.start(historyDelay_, unheardLeft_);
        }
    }
    emit titleChanged();
}

void TrackTitles::setHearing(bool hearing) {
    if (hearing == hearing_) {
        return;
    }
    hearing_ = hearing;
    if (!unheard_) {
        return;
    }
    const QDateTime now = clock_.now();
    if (hearing) {
        heardSince_ = now;
        clock_.start(historyDelay_, unheardLeft_);
        return;
    }
    historyDelay_.stop();
    // A clock set back would give a negative time and lengthen the wait, so it counts as 0.
    const std::chrono::milliseconds heard{std::max<qint64>(0, heardSince_.msecsTo(now))};
    if (heard >= unheardLeft_) {
        // Heard in full; only the timer was late.
        onHistoryDelayEnded();
        return;
    }
    // Listening adds up across pauses: with 20 s left, 12 s heard before a pause leave 8 s for the
    // next stretch.
    unheardLeft_ -= heard;
}

void TrackTitles::onHistoryDelayEnded() {
    // Reached from the timer and from setHearing(); the entry is taken out once, so a second call
    // does nothing.
    if (!unheard_) {
        return;
    }
    TrackHistoryEntry entry = std::move(*unheard_);
    unheard_.reset();
    // A title heard again after a reconnect is the same song.
    if (!history_.isEmpty() && history_.first().stationId == entry.stationId &&
        history_.first().title == entry.title) {
        return;
    }
    history_.prepend(std::move(entry));
    // The newest entry is first, so the oldest are the ones trimmed.
    while (history_.size() > kHistoryLimit) {
        history_.removeLast();
    }
    save();
    emit historyChanged();
}

bool TrackTitles::clearHistory() {
    // The stored copy goes first; if that is refused, the history in memory stays as it was. A
    // title still being counted isn't touched and may enter the emptied list.
    if (!preferences_.remove(preferencekeys::trackHistory())) {
        return false;
    }
    history_.clear();
    emit historyChanged();
    return true;
}

void TrackTitles::save() {
    // The history is a convenience: a refused write loses nothing the listener relies on.
    if (!preferences_.setString(preferencekeys::trackHistory(),
                                QString::fromUtf8(writeHistory(history_)))) {
        qDebug("Could not store the track history");
    }
}

QByteArray TrackTitles::writeHistory(const QList<TrackHistoryEntry> &entries) {
    auto list = nlohmann::ordered_json::array();
    for (const auto &entry : entries) {
        list.push_back({
            {"stationId", entry.stationId.toStdString()},
            {"station", entry.station.toStdString()},
            {"title", entry.title.toStdString()},
            {"at", entry.at.toMSecsSinceEpoch()},
        });
    }
    return QByteArray::fromStdString(list.dump());
}

QList<TrackHistoryEntry> TrackTitles::readHistory(QByteArrayView stored) {
    const auto list = parseJsonOrNull(stored, kMaxStoredBytes);
    QList<TrackHistoryEntry> entries;
    if (!list.is_array()) {
        return entries;
    }
    for (const auto &item : list) {
        // Counts the entries kept, so malformed ones that are skipped don't use up the limit. The
        // stored order, newest first, is preserved.
        if (entries.size() == kHistoryLimit) {
            break;
        }
        if (!item.is_object()) {
            continue;
        }
        const auto at = item.find("at");
        TrackHistoryEntry entry{
            textField(item, "stationId"), textField(item, "station"), textField(item, "title"), {}};
        // A title and a whole-number time are required; the station's id and name may be empty.
        if (entry.title.isEmpty() || at == item.end() || !at->is_number_integer()) {
            continue;
        }
        entry.at = QDateTime::fromMSecsSinceEpoch(at->get<qint64>());
        if (!entry.at.isValid()) {
            continue;
        }
        entries.append(std::move(entry));
    }
    return entries;
}
