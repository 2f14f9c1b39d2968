#include "core/host/host_playback_bridge.h"

#include "base/errors/error_text.h"
#include "base/l10n/l10n.h"
#include "core/host/ios_radio_bridge.h"
#include "platform/detached_task.h"

#include <QPointer>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

// The kind of a command map's field that is neither absent nor a text.
struct CommandFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string text(const EncodableValue &command, const char *key) {
    const auto value = command.find(key);
    return value != command.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// "stationId": a text, or absent (null counts as absent); any other kind fails the command.
std::optional<QString> stationIdOf(const EncodableValue &command) {
    const auto value = command.find("stationId");
    if (value == command.end() || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw CommandFormatError("stationId is not a text");
    }
    return QString::fromStdString(value->get<std::string>());
}

// "at": whole milliseconds since the epoch, or absent (null counts as absent); any other kind
// fails the command.
std::optional<QDateTime> ringTimeOf(const EncodableValue &command) {
    const auto value = command.find("at");
    if (value == command.end() || value->is_null()) {
        return std::nullopt;
    }
    // Positive numbers cross the channel unsigned.
    const bool whole =
        value->is_number_unsigned()
            ? value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
            : value->is_number_integer();
    const QDateTime at =
        whole ? QDateTime::fromMSecsSinceEpoch(value->get<std::int64_t>(), Qt::UTC) : QDateTime();
    if (!at.isValid()) {
        throw CommandFormatError("at is not a time");
    }
    return at;
}

template <typename T> T call(const std::function<T()> &hook) {
    return hook ? hook() : T();
}

QCoro::Task<> nothing() {
    co_return;
}

// Calls taking arguments are made before they are awaited, throughout this file: GCC 12 may
// destroy an argument built inside a co_await expression twice.

} // namespace

HostPlaybackBridge::HostPlaybackBridge(BinaryMessenger *messenger, QObject *parent)
    : HostPlaybackBridge(messenger, HostPlaybackHooks{}, parent) {
}

HostPlaybackBridge::HostPlaybackBridge(BinaryMessenger *messenger, HostPlaybackHooks hooks,
                                       QObject *parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    channel_ = new IosRadioBridge(
        messenger,
        [this](QList<EncodableValue> commands) { return handleCommands(std::move(commands)); },
        this);
}

HostPlaybackBridge::~HostPlaybackBridge() = default;

QCoro::Task<> HostPlaybackBridge::ready() {
    co_await channel_->ready();
}

QCoro::Task<> HostPlaybackBridge::resume() {
    co_await channel_->drain();
}

QCoro::Task<> HostPlaybackBridge::activateAudio() {
    co_await channel_->activateAudio();
}

QCoro::Task<> HostPlaybackBridge::setLanguagePreference() {
    co_await channel_->setLanguagePreference();
}

bool HostPlaybackBridge::disposed() const {
    return call(hooks_.disposed);
}

EncodableValue HostPlaybackBridge::nowPlaying() const {
    const std::optional<Station> station = call(hooks_.station);
    const QString name = station ? station->name()
                                 : l10n::appText(QStringLiteral("澄铃"), QStringLiteral("Quillon"));
    EncodableValue map = EncodableValue::object();
    map["stationId"] = station ? station->id().toStdString() : std::string();
    map["name"] = name.toStdString();
    map["country"] = station ? station->flag().toStdString() : std::string();
    map["language"] =
        station ? station->language().join(QStringLiteral(", ")).toStdString() : std::string();
    map["favicon"] = station ? station->logoUrl().toStdString() : std::string();
    map["playing"] = call(hooks_.playing);
    return map;
}

void HostPlaybackBridge::publishPlayback() {
    if (disposed()) {
        return;
    }
    runDetached(this, channel_->publish(nowPlaying()));
}

void HostPlaybackBridge::dispose() {
    runDetached(this, channel_->stop());
    channel_->dispose();
}

QCoro::Task<> HostPlaybackBridge::handleCommands(QList<EncodableValue> commands) {
    // Batches never overlap; the caller waits for its own batch only.
    CompletionChain::Work batch = [guard = QPointer(this),
                                   commands = std::move(commands)]() -> QCoro::Task<> {
        if (!guard) {
            return nothing();
        }
        return guard->runBatch(commands);
    };
    QCoro::Task<> queued = commandChain_.append(std::move(batch));
    co_await std::move(queued);
}

QCoro::Task<> HostPlaybackBridge::runBatch(QList<EncodableValue> commands) {
    const QPointer guard(this);
    for (EncodableValue &command : commands) {
        if (!guard || disposed()) {
            co_return;
        }
        QString failure;
        try {
            QCoro::Task<> running = runCommand(std::move(command));
            co_await std::move(running);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!guard) {
            co_return;
        }
        if (!failure.isNull()) {
            emit failed(
                l10n::appText(QStringLiteral("系统播放控制失败：") + failure,
                              QStringLiteral("System playback control failed: ") + failure));
        }
    }
}

QCoro::Task<> HostPlaybackBridge::runCommand(EncodableValue command) {
    const std::string type = text(command, "type");
    if (type == "pause") {
        if (call(hooks_.playing) && hooks_.togglePlayback) {
            co_await hooks_.togglePlayback();
        }
        co_return;
    }
    const std::optional<QString> stationId = stationIdOf(command);
    if (type == "alarm") {
        // The app's own tick may have rung this ring time before the launch that brought the
        // alarm here.
        const std::optional<QDateTime> ringTime = ringTimeOf(command);
        if (ringTime && hooks_.claimAlarmRing &&
            !hooks_.claimAlarmRing(stationId.value_or(QString()), *ringTime)) {
            co_return;
        }
    }
    const QPointer guard(this);
    if (type == "alarm" || !call(hooks_.station)) {
        QCoro::Task<std::optional<Station>> choosing = chooseStation(stationId);
        const std::optional<Station> chosen = co_await std::move(choosing);
        if (!guard) {
            co_return;
        }
        if (chosen) {
            if (type == "alarm") {
                if (hooks_.playAlarm) {
                    QCoro::Task<> alarm = hooks_.playAlarm(*chosen);
                    co_await std::move(alarm);
                }
            } else if (hooks_.play) {
                // The station first, then every favorite but itself, so next and previous walk
                // through the favorites.
                QList<Station> queue{*chosen};
                for (const Station &favorite : call(hooks_.favorites)) {
                    if (favorite.id() != chosen->id()) {
                        queue.append(favorite);
                    }
                }
                QCoro::Task<> playing = hooks_.play(*chosen, std::move(queue));
                co_await std::move(playing);
            }
            if (!guard || type == "alarm" || type == "toggle" || type == "play") {
                co_return;
            }
        }
    }
    if (type == "toggle") {
        if (hooks_.togglePlayback) {
            co_await hooks_.togglePlayback();
        }
    } else if (type == "play") {
        if (!call(hooks_.playing) && hooks_.togglePlayback) {
            co_await hooks_.togglePlayback();
        }
    } else if (type == "previous" || type == "next") {
        if (hooks_.skip) {
            co_await hooks_.skip(type == "next" ? 1 : -1);
        }
    }
}

QCoro::Task<std::optional<Station>> HostPlaybackBridge::chooseStation(std::optional<QString> id) {
    if (id && hooks_.knownStation) {
        if (std::optional<Station> known = hooks_.knownStation(*id)) {
            co_return known;
        }
    }
    if (id && !id->isEmpty()) {
        if (!hooks_.fetchStation) {
            co_return std::nullopt;
        }
        QCoro::Task<Station> fetched = hooks_.fetchStation(*id);
        co_return co_await std::move(fetched);
    }
    for (const auto *list : {&hooks_.recent, &hooks_.favorites, &hooks_.stations}) {
        const QList<Station> stations = call(*list);
        if (!stations.isEmpty()) {
            co_return stations.first();
        }
    }
    co_return std::nullopt;
}
