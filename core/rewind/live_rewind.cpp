/*
 * Replays and saves recent audio from the player's back buffer. The minutes come from the
 * preferences or a setter and are handed to the player together with the cache folder. Each seek
 * or save takes a fresh snapshot of the buffer and works out its target on the player's own time
 * scale, in seconds; without a buffer it throws.
 */
#include "core/rewind/live_rewind.h"

#include "base/errors/app_errors.h"
#include "core/settings/preference_keys.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "recording/buffer_keeper.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

// Closer to the newest audio than this counts as live: the player holds a few seconds ahead.
constexpr double kLiveSlack = 5.0;

StateError nothingBuffered() {
    return {QStringLiteral("还没有可回放的内容"), QStringLiteral("Nothing has been buffered yet")};
}

} // namespace

LiveRewind::LiveRewind(AudioPlayer &player, PreferencesStore &preferences, Clock &clock,
                       QString recordings, QString cacheFolder, QObject *parent)
    : QObject(parent), player_(player), preferences_(preferences), clock_(clock),
      recordings_(std::move(recordings)), cacheFolder_(std::move(cacheFolder)) {
}

void LiveRewind::load() {
    // The default goes in first and stays when the stored text is missing, not a number or out of
    // range: "45" gives 10 minutes, while "0" is accepted.
    minutes_ = kDefaultMinutes;
    if (const auto stored = preferences_.getString(preferencekeys::rewindMinutes())) {
        bool ok = false;
        const int value = stored->toInt(&ok);
        if (ok && value >= 0 && value <= kMaxMinutes) {
            minutes_ = value;
        }
    }
    apply();
}

void LiveRewind::setMinutes(int minutes) {
    if (minutes < 0 || minutes > kMaxMinutes) {
        throw std::invalid_argument("rewind minutes out of range");
    }
    minutes_ = minutes;
    // Applied and announced before storing: the other way round, a refused store would throw past
    // both steps.
    apply();
    emit changed();
    if (!preferences_.setString(preferencekeys::rewindMinutes(), QString::number(minutes))) {
        throw std::filesystem::filesystem_error("cannot store the rewind minutes",
                                                std::make_error_code(std::errc::io_error));
    }
}

void LiveRewind::apply() {
    player_.setBackBuffer({minutes_, cacheFolder_});
}

std::optional<PlayerBuffer> LiveRewind::buffer() const {
    return player_.buffer();
}

bool LiveRewind::behindLive() const {
    const auto held = buffer();
    // With the newest audio at 120, position 114 is 6 seconds back and counts as behind; 115 is
    // exactly 5 back and still counts as live.
    return held && held->end - held->position > kLiveSlack;
}

QCoro::Task<> LiveRewind::rewind(double secondsBehind) {
    const auto held = buffer();
    if (!held) {
        throw nothingBuffered();
    }
    // For a buffer from 100 to 400, 60 seconds behind seeks to 340. Asking for 600 gives -200,
    // which is raised to 100, and a negative value ends at 400.
    const double target = std::clamp(held->end - secondsBehind, held->start, held->end);
    co_await player_.seekTo(target);
}

QCoro::Task<> LiveRewind::backToLive() {
    const auto held = buffer();
    if (!held) {
        throw nothingBuffered();
    }
    co_await player_.seekTo(held->end);
}

QCoro::Task<RecordingInfo> LiveRewind::keepLast(int minutes, QString stationId,
                                                QString stationName) {
    const auto held = buffer();
    // At least one second must lie between the buffer's start and the playing position, or there
    // is nothing worth saving.
    if (!held || held->position - held->start < 1 || minutes <= 0) {
        throw nothingBuffered();
    }
    BufferedSpan span;
    span.stationId = std::move(stationId);
    span.stationName = std::move(stationName);
    // Ends at the playing position, not at the newest audio, so after a rewind the part not heard
    // yet is left out.
    span.to = held->position;
    // For a buffer starting at 100 with the position at 400, 2 minutes begin at 280; 10 minutes
    // would begin at -200 and so begin at 100.
    span.from = std::max(held->start, held->position - minutes * 60.0);
    // Read before the wait, so the time is that of the request and not of the finished save.
    span.heardAt = clock_.now();
    co_return co_await keepBuffer(player_, std::move(span), recordings_, cacheFolder_);
}
