/*
 * Passes the playing station's song title to the host and skips repeats. Each publish is compared
 * with the last one, remembered, and then sent by a detached call whose outcome is ignored.
 */
#include "core/host/host_title_channel.h"

#include "embedding/shared_names.h"
#include "platform/detached_task.h"

HostTitleChannel::HostTitleChannel(BinaryMessenger *messenger, QObject *parent)
    : QObject(parent), channel_(messenger, sharednames::kMediaChannel) {
}

void HostTitleChannel::publish(const QString &stationId, const QString &station,
                               const QString &title) {
    // The null characters keep the fields apart: without them "ab" + "c" and "a" + "bc" would
    // render alike.
    const QString rendering = stationId + QChar(0) + station + QChar(0) + title;
    if (lastSent_ == rendering) {
        return;
    }
    lastSent_ = rendering;
    EncodableValue map = EncodableValue::object();
    map["stationId"] = stationId.toStdString();
    map["station"] = station.toStdString();
    map["title"] = title.toStdString();
    // Channel and map are parameters, not captures, so the coroutine's frame owns them after this
    // function has returned.
    runDetached(this, [](MethodChannel channel, EncodableValue arguments) -> QCoro::Task<> {
        try {
            co_await channel.invokeMethod(sharednames::kTitleMethod, std::move(arguments));
        } catch (...) {
            // An older host, or none: the title only does not reach the desktop.
        }
    }(channel_, std::move(map)));
}
