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

// The command as the controller takes it: a pause names no station, only an alarm has a ring
// time.
HostCommand decode(const EncodableValue &command) {
    HostCommand decoded{.type = QString::fromStdString(text(command, "type"))};
    if (decoded.type == QLatin1String("pause")) {
        return decoded;
    }
    decoded.stationId = stationIdOf(command);
    if (decoded.type == QLatin1String("alarm")) {
        decoded.ringTime = ringTimeOf(command);
    }
    return decoded;
}

QCoro::Task<> nothing() {
    co_return;
}

// Calls taking arguments are made before they are awaited, throughout this file: GCC 12 may
// destroy an argument built inside a co_await expression twice.

} // namespace

HostPlaybackBridge::HostPlaybackBridge(BinaryMessenger *messenger, QObject *parent)
    : HostPlaybackBridge(messenger, CommandRunner(), parent) {
}

HostPlaybackBridge::HostPlaybackBridge(BinaryMessenger *messenger, CommandRunner run,
                                       QObject *parent)
    : QObject(parent), run_(std::move(run)) {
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

EncodableValue HostPlaybackBridge::nowPlaying(const std::optional<Station> &station, bool playing) {
    const QString name = station ? station->name()
                                 : l10n::appText(QStringLiteral("澄铃"), QStringLiteral("Quillon"));
    EncodableValue map = EncodableValue::object();
    map["stationId"] = station ? station->id().toStdString() : std::string();
    map["name"] = name.toStdString();
    map["country"] = station ? station->flag().toStdString() : std::string();
    map["language"] =
        station ? station->language().join(QStringLiteral(", ")).toStdString() : std::string();
    map["favicon"] = station ? station->logoUrl().toStdString() : std::string();
    map["playing"] = playing;
    return map;
}

void HostPlaybackBridge::publishPlayback(const std::optional<Station> &station, bool playing) {
    if (disposed_) {
        return;
    }
    runDetached(this, channel_->publish(nowPlaying(station, playing)));
}

void HostPlaybackBridge::dispose() {
    disposed_ = true;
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
        if (!guard || disposed_) {
            co_return;
        }
        QString failure;
        try {
            const HostCommand decoded = decode(command);
            if (run_) {
                QCoro::Task<> running = run_(decoded);
                co_await std::move(running);
            }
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
