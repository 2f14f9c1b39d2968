/*
 * Carries playback commands to App over a method channel, and App's playing state and stream
 * titles back out as signals. Commands wait in queued_ until App's first ready or drain call,
 * whose reply hands them over in order and sets mediaReady_; later ones are sent at once. Commands
 * can be queued before open(), but App can only fetch them after it.
 */
#include "host/media_controls.h"

#include "embedding/shared_names.h"
#include "platform/detached_task.h"
#include "platform/json/json_text.h"
#include "platform/stream_title.h"

#include <QPointer>

MediaControls::MediaControls(QObject *parent) : QObject(parent) {
}

MediaControls::MediaControls(BinaryMessenger *messenger, QObject *parent) : QObject(parent) {
    open(messenger);
}

// The channel's handler stays: once the controls are gone it answers every call with no value.
MediaControls::~MediaControls() = default;

// A second call keeps the existing channel and ignores its messenger.
void MediaControls::open(BinaryMessenger *messenger) {
    if (channel_) {
        return;
    }
    channel_ = std::make_unique<MethodChannel>(messenger, sharednames::kMediaChannel);
    // The QPointer turns null when the controls are destroyed, so a late call never reaches a dead
    // object.
    channel_->setMethodCallHandler([guard = QPointer(this)](MethodCall call) {
        if (!guard) {
            return []() -> QCoro::Task<MethodResult> { co_return MethodResult(); }();
        }
        return guard->handleCall(std::move(call));
    });
}

void MediaControls::deliver(const QString &type) {
    EncodableValue command = EncodableValue::object();
    command["type"] = type.toStdString();
    if (mediaReady_) {
        send(std::move(command));
        return;
    }
    queued_.append(std::move(command));
    // Drops the oldest first, so the latest kQueueLimit commands remain.
    while (queued_.size() > kQueueLimit) {
        queued_.removeFirst();
    }
}

void MediaControls::queueAlarm(const QString &stationId, std::int64_t atMs) {
    EncodableValue command = EncodableValue::object();
    command["type"] = "alarm";
    command["stationId"] = stationId.toStdString();
    command["at"] = atMs;
    if (mediaReady_) {
        send(std::move(command));
        return;
    }
    // Nothing is trimmed here: a new alarm pushes out no earlier command.
    queued_.append(std::move(command));
}

void MediaControls::send(EncodableValue command) {
    if (!channel_) {
        return;
    }
    // An array of one, the same shape that takeQueue() returns.
    EncodableValue batch = EncodableValue::array();
    batch.push_back(std::move(command));
    // App answers nothing worth waiting for; a failed delivery only loses this command, and
    // the debug log says so.
    runDetached(this, [](MethodChannel *channel, EncodableValue commands) -> QCoro::Task<> {
        // The channel and commands are parameters, which the coroutine keeps; captures would
        // vanish with the temporary lambda while the call is pending.
        co_await channel->invokeMethod(sharednames::kCommandsMethod, std::move(commands));
    }(channel_.get(), std::move(batch)));
}

QCoro::Task<MethodResult> MediaControls::handleCall(MethodCall call) {
    if (call.method == sharednames::kReadyMethod || call.method == sharednames::kDrainMethod) {
        // Set together with emptying the queue, with no suspension between, so no command stays
        // behind in it.
        mediaReady_ = true;
        co_return MethodResult::success(takeQueue());
    }
    if (call.method == sharednames::kActivateAudioMethod) {
        co_return MethodResult::success();
    }
    if (call.method == sharednames::kStateMethod) {
        const EncodableValue &state = call.arguments;
        if (state.is_object()) {
            const auto playing = state.find("playing");
            // A missing or non-boolean "playing" counts as not playing.
            emit nowPlayingChanged(playing != state.end() && playing->is_boolean() &&
                                       playing->get<bool>(),
                                   jsonText(state, "name", QStringLiteral("Quillon")),
                                   jsonText(state, "language", QString()));
        }
        co_return MethodResult::success();
    }
    if (call.method == sharednames::kTitleMethod) {
        // App sanitized it already; the host reads it as outside input all the same.
        if (call.arguments.is_object()) {
            emit streamTitleChanged(StreamTitle::sanitize(jsonText(call.arguments, "station", {})),
                                    StreamTitle::sanitize(jsonText(call.arguments, "title", {})));
        }
        co_return MethodResult::success();
    }
    co_return MethodResult::notImplemented();
}

EncodableValue MediaControls::takeQueue() {
    EncodableValue list = EncodableValue::array();
    for (auto &command : queued_) {
        list.push_back(std::move(command));
    }
    // The loop left moved-from values behind; clearing them makes a repeated drain return an empty
    // array.
    queued_.clear();
    return list;
}
