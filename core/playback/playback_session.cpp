/*
 * Drives one audio player through starting, pausing, skipping, reconnecting after failures and a
 * sleep timer. A new play calls begin() and then start(): begin() marks playback as wanted and
 * clears the retry count, without which a failed start is only logged. Each start() takes a new
 * playbackGeneration_, and coroutines compare their copy after waiting, so results of a replaced
 * play are dropped. Failures of loading, starting and the player's error signal meet in
 * playbackFailure(), which writes a log record and then arms reconnectTimer_ or gives up. QPointer
 * guards cover the destruction of the session while a coroutine waits.
 */
#include "core/playback/playback_session.h"

#include "base/errors/app_errors.h"
#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/detached_task.h"
#include "platform/latch.h"
#include "platform/with_time_limit.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr auto kLoadLimit = 25s;
constexpr auto kStartLimit = 10s;
// Counted from a successful reload. A stream that breaks again sooner goes on using up the same
// three attempts.
constexpr auto kAttemptResetDelay = 60s;
constexpr int kMaxReconnects = 3;
constexpr std::chrono::seconds kFirstReconnectDelay = 2s;
constexpr qint64 kFailureLogLimit = qint64{1024} * 1024;
const QString kFailureLogName = QStringLiteral("/playback-errors.jsonl");
const QString kUnknownSourceError = QStringLiteral("Unknown source error");
// About 24.8 days, the longest interval that fits an int of milliseconds.
constexpr std::chrono::milliseconds kLongestTimerDelay{std::numeric_limits<int>::max()};

// A task's value cannot be an exception_ptr itself: QCoro keeps its own beside the value.
struct PlayOutcome {
    std::exception_ptr failure;
};

// What `player`'s play() failed with; none when it played.
QCoro::Task<PlayOutcome> playOutcome(AudioPlayer &player) {
    // The exception becomes a value, so callers can first check whether the session and its
    // generation still stand before they report it.
    PlayOutcome outcome;
    try {
        co_await player.play();
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// `failure` must not be null, as rethrowing a null exception_ptr is undefined; callers test that
// first.
bool isInterrupted(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlayerInterruptedError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Logs and banners keep only scheme, host and path of a stream URL: ports, credentials and
// query tokens of a station's address are nobody's business.
QString reduceStreamUrls(const QString &message) {
    // A match runs up to the next whitespace, so punctuation directly after a URL is treated as
    // part of it.
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString reduced;
    qsizetype last = 0;
    auto matches = pattern.globalMatch(message);
    while (matches.hasNext()) {
        const auto match = matches.next();
        reduced += message.mid(last, match.capturedStart() - last);
        const QUrl url(match.captured(), QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            reduced +=
                url.scheme() + QStringLiteral("://") + url.host() + url.path(QUrl::FullyEncoded);
        } else {
            // What cannot be parsed strictly is replaced as a whole, since its parts cannot be
            // told apart.
            reduced += QStringLiteral("[stream URL]");
        }
        last = match.capturedEnd();
    }
    reduced += message.mid(last);
    return reduced;
}

// Local time without a zone; microseconds only when there are any.
QString localTimestamp() {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    const auto millis = sinceEpoch / 1000;
    const auto micros = sinceEpoch % 1000;
    QString text = QDateTime::fromMSecsSinceEpoch(millis).toString(
        QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (micros != 0) {
        // The text already ends in milliseconds, so the three further digits extend it: 1234567
        // microseconds end in ".234" and then "567".
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    }
    return text;
}

QCoro::Task<> finished() {
    co_return;
}

} // namespace

PlaybackSession::PlaybackSession(AudioPlayer &player, Clock &clock, QString failureLogFolder,
                                 QObject *parent)
    : QObject(parent), player_(player), clock_(clock),
      failureLogFolder_(std::move(failureLogFolder)) {
    // Errors the player signals during playback take the same path as failed loads, with the
    // player's number as the code.
    errorSubscription_ =
        connect(&player_, &AudioPlayer::errorOccurred, this, [this](const PlayerError &error) {
            // Only a missing message is replaced: an empty one is what the player said.
            const QString message = !error.message ? kUnknownSourceError
                                    : error.chineseMessage
                                        ? l10n::appText(*error.chineseMessage, *error.message)
                                        : *error.message;
            playbackFailure(QString::number(error.code), message);
        });
    reconnectTimer_.setObjectName(QStringLiteral("reconnect"));
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] { detach(reconnect()); });
    attemptResetTimer_.setObjectName(QStringLiteral("attemptReset"));
    attemptResetTimer_.setSingleShot(true);
    connect(&attemptResetTimer_, &QTimer::timeout, this, [this] { reconnectAttempts_ = 0; });
    sleepTimer_.setObjectName(QStringLiteral("sleep"));
    sleepTimer_.setSingleShot(true);
    connect(&sleepTimer_, &QTimer::timeout, this, [this] {
        // Time is left over when the sleep was longer than one timer step; only the last step ends
        // it.
        if (sleepLeft_ > 0ms) {
            armSleepTimer();
        } else {
            expireSleepTimer();
        }
    });
    connect(&sleepTicker_, &QTimer::timeout, this, &PlaybackSession::ticked);
}

PlaybackSession::~PlaybackSession() {
    dispose();
}

// May be called more than once; the destructor calls it too. Clearing playbackWanted_ also stops a
// reconnect that is already waiting for its load from going on to play.
void PlaybackSession::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    playbackWanted_ = false;
    stopReconnecting();
    sleepTimer_.stop();
    sleepTicker_.stop();
    disconnect(errorSubscription_);
}

void PlaybackSession::detach(QCoro::Task<> task) {
    runDetached(this, std::move(task));
}

void PlaybackSession::stopReconnecting() {
    reconnectTimer_.stop();
    attemptResetTimer_.stop();
}

// Cancels a pending reconnect, so the retry of the previous station cannot fire into the new play.
// The time taken here is the base of elapsedSeconds in the failure log.
void PlaybackSession::begin() {
    playbackWanted_ = true;
    reconnectAttempts_ = 0;
    stopReconnecting();
    playStartedAt_ = clock_.now();
}

// Loads the station, asks the player to play and waits until it is heard. Overtaken means that a
// newer start, a dropped station, an interruption or the end of the session made this result
// irrelevant, and nothing is reported then. Failed means that the failure has already gone through
// playbackFailure().
QCoro::Task<PlaybackSession::Start> PlaybackSession::start(Station station, QList<Station> queue) {
    const QPointer guard(this);
    const auto generation = ++playbackGeneration_;
    station_ = station;
    queue_ = std::move(queue);
    emit bannerChanged(std::nullopt);
    emit ticked();

    std::exception_ptr failure;
    try {
        co_await withTimeLimit(player_.load(QUrl(station.streamUrl())),
                               std::chrono::milliseconds(kLoadLimit));
    } catch (...) {
        failure = std::current_exception();
    }
    // The guard is tested first: after the wait the session may be gone, and reading its
    // generation would touch freed memory.
    if (!guard || playbackGeneration_ != generation) {
        co_return Start::Overtaken;
    }
    if (!failure) {
        // Runs beside the wait below, which watches the player's state instead of play()'s own
        // result. A play() that fails reports itself under its own code.
        detach(startPlayer(generation, QStringLiteral("play_future")));
        try {
            co_await awaitPlaying();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard || playbackGeneration_ != generation) {
            co_return Start::Overtaken;
        }
    }
    if (!failure) {
        co_return Start::Playing;
    }
    if (isInterrupted(failure)) {
        co_return Start::Overtaken;
    }
    // Before the player is stopped, this may already arm the reconnect timer, so Failed does not
    // rule out a later retry.
    playbackFailure(QStringLiteral("load"), errorText(failure));
    try {
        co_await player_.stop();
    } catch (...) {
        // The failure is reported already; a player that will not stop adds nothing.
    }
    co_return guard ? Start::Failed : Start::Overtaken;
}

// Waits until the player reports a heard state and throws when that takes longer than kStartLimit.
// The latch is shared between this frame and the inner wait, because either may end first.
QCoro::Task<> PlaybackSession::awaitPlaying() {
    auto reached = std::make_shared<Latch>();
    const auto watch = player_.subscribeState(reached.get(), [latch = reached.get()](auto state) {
        if (state.heard()) {
            latch->open();
        }
    });
    // The wait holds the latch, so a wait that lost the race can still resume and end once the
    // latch opens below, instead of waiting for good on a latch that is gone.
    auto waitFor = [](std::shared_ptr<Latch> latch) -> QCoro::Task<> { co_await latch->wait(); };
    std::exception_ptr failure;
    try {
        co_await withTimeLimit(waitFor(reached), std::chrono::milliseconds(kStartLimit));
    } catch (...) {
        failure = std::current_exception();
    }
    // The watcher holds a bare pointer to the latch, so it is disconnected while `reached` still
    // keeps the latch alive.
    QObject::disconnect(watch);
    reached->open();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> PlaybackSession::startPlayer(std::int64_t generation, QString failureCode) {
    const QPointer guard(this);
    const std::exception_ptr failure = (co_await playOutcome(player_)).failure;
    // The order matters: isInterrupted() needs a non-null failure, and the generation may be read
    // only while the session exists.
    if (!failure || !guard || playbackGeneration_ != generation || isInterrupted(failure)) {
        co_return;
    }
    playbackFailure(failureCode, errorText(failure));
}

QCoro::Task<> PlaybackSession::resumePlayer() {
    const QPointer guard(this);
    const std::exception_ptr failure = (co_await playOutcome(player_)).failure;
    if (!failure || !guard) {
        co_return;
    }
    emit bannerChanged(errorText(failure));
    emit changed();
}

// Steps through the queue by station id and wraps at both ends; empty when there is no queue or no
// current station.
std::optional<Station> PlaybackSession::skipTarget(int delta) const {
    if (queue_.isEmpty() || !station_) {
        return std::nullopt;
    }
    // Stays -1 when the current station is not in the queue, so a step of +1 lands on the first
    // entry.
    qsizetype index = -1;
    for (qsizetype i = 0; i < queue_.size(); ++i) {
        if (queue_[i].id() == station_->id()) {
            index = i;
            break;
        }
    }
    const qsizetype size = queue_.size();
    // In C++ the remainder of a negative number is negative, hence the second addition. With 5
    // entries, index 0 and delta -1: -1 % 5 = -1, -1 + 5 = 4, the last entry.
    return queue_[((index + delta) % size + size) % size];
}

QCoro::Task<> PlaybackSession::pause() {
    // Cleared before the wait, so a failure that arrives while the player is pausing is logged but
    // starts no reconnect.
    playbackWanted_ = false;
    stopReconnecting();
    co_await player_.pause();
}

// Returns false, with nothing started, when the player is idle. Playback is marked as wanted in
// either case.
bool PlaybackSession::resume() {
    playbackWanted_ = true;
    if (player_.processingState() == ProcessingState::Idle) {
        return false;
    }
    detach(resumePlayer());
    return true;
}

// The queue is filtered in any case; true means that the current station is among the hidden ones.
// station_ itself stays set until clearStation().
bool PlaybackSession::dropStations(const QSet<QString> &hidden) {
    const auto isHidden = [&hidden](const Station &station) {
        return hidden.contains(station.id());
    };
    queue_.removeIf(isHidden);
    if (!station_ || !isHidden(*station_)) {
        return false;
    }
    // Drops pending play results and keeps a reconnect from bringing the station back.
    ++playbackGeneration_;
    playbackWanted_ = false;
    stopReconnecting();
    return true;
}

QCoro::Task<> PlaybackSession::clearStation() {
    const QPointer guard(this);
    // The station is dropped only after the stop, so a failure during it is still logged under its
    // name. If stop() throws, station_ stays.
    co_await player_.stop();
    if (!guard) {
        co_return;
    }
    station_.reset();
    emit ticked();
}

// Each failure is logged, even when playback is no longer wanted; the checks below only decide
// about the banner and a retry.
void PlaybackSession::playbackFailure(const QString &code, const QString &message) {
    const QString reduced = reduceStreamUrls(message);
    appendFailureRecord(code, reduced);
    if (disposed_ || !playbackWanted_ || !station_) {
        return;
    }
    // One break can be reported several times, for example by the signal and by play(). While a
    // retry is pending, further reports do not use up attempts.
    if (reconnectTimer_.isActive()) {
        return;
    }
    if (reconnectAttempts_ < kMaxReconnects) {
        const int attempt = reconnectAttempts_;
        reconnectAttempts_ = attempt + 1;
        // The delay doubles with each attempt: 2 s, 4 s and 8 s. The next failure finds
        // reconnectAttempts_ at 3 and gives up.
        const auto delay = kFirstReconnectDelay * (1 << attempt);
        const QString seconds = QString::number(delay.count());
        const QString number = QString::number(attempt + 1);
        emit bannerChanged(l10n::appText(
            QStringLiteral("播放源中断（%1），%2秒后重新连接（%3/3）").arg(code, seconds, number),
            QStringLiteral("Stream interrupted (%1). Reconnecting in %2s (%3/3).")
                .arg(code, seconds, number)));
        // Remembers which play the retry belongs to; reconnect() does nothing if a newer one has
        // begun by the time the timer fires.
        reconnectGeneration_ = playbackGeneration_;
        reconnectStation_ = station_;
        // Otherwise it could fire during the wait and set the count back to 0, and a dead stream
        // would be retried without end.
        attemptResetTimer_.stop();
        clock_.start(reconnectTimer_, delay);
    } else {
        // Cleared before stopping, so errors raised by the stop itself cannot set off another
        // round.
        playbackWanted_ = false;
        detach(player_.stop());
        emit bannerChanged(l10n::appText(
            QStringLiteral("播放源中断（%1）：%2；重连失败，请重试或切换电台").arg(code, reduced),
            QStringLiteral("Stream interrupted (%1): %2. Reconnection failed; retry or switch "
                           "stations.")
                .arg(code, reduced)));
    }
    emit changed();
}

// Reloads the remembered station when the timer fires. The conditions are checked again after the
// load, since the user may have paused or switched stations during up to 25 seconds of waiting.
QCoro::Task<> PlaybackSession::reconnect() {
    if (disposed_ || !playbackWanted_ || playbackGeneration_ != reconnectGeneration_ ||
        !reconnectStation_) {
        co_return;
    }
    const auto generation = reconnectGeneration_;
    const QUrl url(reconnectStation_->streamUrl());
    const QPointer guard(this);
    std::exception_ptr failure;
    try {
        co_await withTimeLimit(player_.load(url), std::chrono::milliseconds(kLoadLimit));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || disposed_ || !playbackWanted_ || playbackGeneration_ != generation) {
        co_return;
    }
    if (failure) {
        if (!isInterrupted(failure)) {
            // The single-shot timer is no longer active at this point, so this can arm the next
            // attempt or give up after the third.
            playbackFailure(QStringLiteral("retry_load"), errorText(failure));
        }
        co_return;
    }
    emit bannerChanged(std::nullopt);
    clock_.start(attemptResetTimer_, kAttemptResetDelay);
    emit changed();
    // Started last: a start that fails at once must not have its banner cleared.
    if (guard && !disposed_ && playbackGeneration_ == generation) {
        // The checks are repeated because slots run by the two signals above may have disposed of
        // the session or started another station.
        detach(startPlayer(generation, QStringLiteral("retry_play")));
    }
}

// The station is copied now, because it may have changed by the time the chain reaches this
// record. Without a station, both fields are written as null.
void PlaybackSession::appendFailureRecord(const QString &code, const QString &message) {
    nlohmann::ordered_json stationId = nullptr;
    nlohmann::ordered_json stationName = nullptr;
    if (station_) {
        stationId = station_->id().toStdString();
        stationName = station_->name().toStdString();
    }
    // Time, elapsed seconds and player state belong to the moment the record is written.
    failureLogChain_.append([guard = QPointer(this), stationId, stationName,
                             code = code.toStdString(), message = message.toStdString()]() {
        if (guard) {
            nlohmann::ordered_json record;
            record["time"] = localTimestamp().toStdString();
            record["platform"] = "macos";
            record["stationId"] = stationId;
            record["stationName"] = stationName;
            record["code"] = code;
            record["message"] = message;
            if (guard->playStartedAt_) {
                // Whole seconds since begin(), rounded down: 2900 ms gives 2.
                record["elapsedSeconds"] =
                    guard->playStartedAt_->msecsTo(guard->clock_.now()) / 1000;
            } else {
                record["elapsedSeconds"] = nullptr;
            }
            record["processingState"] =
                processingStateName(guard->player_.processingState()).toStdString();
            guard->writeFailureRecord(record);
        }
        return finished();
    });
}

// Appends one JSON object per line.
void PlaybackSession::writeFailureRecord(const nlohmann::ordered_json &record) {
    try {
        QFile file(failureLogFolder_ + kFailureLogName);
        auto mode = QIODevice::WriteOnly | QIODevice::Append;
        // The size is checked before writing, so the file may pass 1 MiB by one record. The next
        // write then empties it and starts over, dropping the older records.
        if (file.exists() && file.size() > kFailureLogLimit) {
            mode = QIODevice::WriteOnly | QIODevice::Truncate;
        }
        if (!file.open(mode)) {
            return;
        }
        file.write(QByteArray::fromStdString(record.dump() + "\n"));
        file.flush();
    } catch (...) {
        // The log must never get in the way of playback.
    }
}

// Each call replaces the running sleep; zero or fewer minutes just cancels it. sleepUntil_ serves
// the countdown shown, while sleepLeft_ and the timer decide when the sleep ends.
void PlaybackSession::sleep(int minutes) {
    sleepTimer_.stop();
    sleepTicker_.stop();
    sleepUntil_.reset();
    sleepLeft_ = 0ms;
    if (minutes > 0) {
        sleepUntil_ = clock_.now().addSecs(qint64(minutes) * 60);
        sleepLeft_ = std::chrono::minutes(minutes);
        armSleepTimer();
        // Only refreshes the countdown through ticked().
        sleepTicker_.start(1s);
    }
    emit ticked();
}

void PlaybackSession::armSleepTimer() {
    // A timer takes at most an int of milliseconds; a longer sleep runs in several steps.
    const auto step = std::min(sleepLeft_, kLongestTimerDelay);
    // The rest is kept for the next timeout. 40000 minutes are 2400000000 ms: the first step takes
    // 2147483647 and leaves 252516353.
    sleepLeft_ -= step;
    clock_.start(sleepTimer_, step);
}

void PlaybackSession::expireSleepTimer() {
    // Playback is unwanted before the player is stopped, so neither a pending retry nor an error
    // from the stop can bring the sound back.
    playbackWanted_ = false;
    stopReconnecting();
    emit sleepExpired();
    detach(player_.stop());
    sleepUntil_.reset();
    sleepTicker_.stop();
    emit ticked();
}

QString PlaybackSession::sleepCountdown() const {
    if (!sleepUntil_) {
        return sleepCountdownText(0ms);
    }
    return sleepCountdownText(std::chrono::milliseconds(clock_.now().msecsTo(*sleepUntil_)));
}

// Rounds up to whole seconds, so the text reaches 00:00 only when no time is left: 1 ms shows
// 00:01 and 1500 ms shows 00:02. Negative time counts as zero.
QString PlaybackSession::sleepCountdownText(std::chrono::milliseconds remaining) {
    const qint64 ms = remaining.count();
    const qint64 seconds = ms < 1 ? 0 : (ms + 999) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds % 3600 / 60;
    const qint64 s = seconds % 60;
    const auto twoDigits = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    // Hours appear only when needed: 90 s gives 01:30, 3661 s gives 01:01:01.
    if (h == 0) {
        return twoDigits(m) + u':' + twoDigits(s);
    }
    return twoDigits(h) + u':' + twoDigits(m) + u':' + twoDigits(s);
}
