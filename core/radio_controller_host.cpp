// The host's playback commands: the station a command starts, then the play, pause, skip or
// alarm it asks for.
#include "core/radio_controller.h"

#include "core/alarms/alarm_scheduler.h"
#include "core/catalogue/station_catalogue.h"
#include "core/host/host_playback_bridge.h"
#include "core/playback/playback_session.h"

#include <QPointer>

QCoro::Task<> RadioController::runHostCommand(HostCommand command) {
    const QString &type = command.type;
    const bool alarm = type == QLatin1String("alarm");
    if (type == QLatin1String("pause")) {
        if (player_->playing()) {
            co_await togglePlayback();
        }
        co_return;
    }
    // The app's own tick may have rung this ring time before the launch that brought the alarm
    // here.
    if (alarm && command.ringTime &&
        !alarms_->claimRing(command.stationId.value_or(QString()), *command.ringTime)) {
        co_return;
    }
    const QPointer guard(this);
    if (alarm || !playback_->station()) {
        QCoro::Task<std::optional<Station>> choosing = chooseHostStation(command.stationId);
        std::optional<Station> chosen = co_await std::move(choosing);
        if (!guard) {
            co_return;
        }
        // An alarm rings from what this device holds; a key pressed during a first start
        // plays what the service lists once it has answered.
        if (!chosen && !alarm && activity_->starting()) {
            co_await waitForStations();
            if (!guard || disposed_) {
                co_return;
            }
            QCoro::Task<std::optional<Station>> choosingAgain =
                chooseHostStation(command.stationId);
            chosen = co_await std::move(choosingAgain);
            if (!guard) {
                co_return;
            }
        }
        if (chosen) {
            if (alarm) {
                co_await playAlarm(*chosen);
            } else {
                // The station first, then every favorite but itself, so next and previous walk
                // through the favorites.
                QList<Station> queue{*chosen};
                for (const Station &favorite : favorites()) {
                    if (favorite.id() != chosen->id()) {
                        queue.append(favorite);
                    }
                }
                co_await play(*chosen, std::move(queue));
            }
            if (!guard || alarm || type == QLatin1String("toggle") ||
                type == QLatin1String("play")) {
                co_return;
            }
        }
    }
    if (type == QLatin1String("toggle")) {
        co_await togglePlayback();
    } else if (type == QLatin1String("play")) {
        if (!player_->playing()) {
            co_await togglePlayback();
        }
    } else if (type == QLatin1String("previous") || type == QLatin1String("next")) {
        co_await skip(type == QLatin1String("next") ? 1 : -1);
    }
}

QCoro::Task<std::optional<Station>> RadioController::chooseHostStation(std::optional<QString> id) {
    if (id) {
        const auto &known = catalogue_->stationsById();
        if (const auto it = known.find(*id); it != known.end()) {
            co_return std::optional<Station>(it->second);
        }
    }
    if (id && !id->isEmpty()) {
        QCoro::Task<Station> fetching = catalogue_->fetchStation(*id);
        co_return co_await std::move(fetching);
    }
    for (const QList<Station> &stations : {recent(), favorites(), catalogue_->stations()}) {
        if (!stations.isEmpty()) {
            co_return stations.first();
        }
    }
    co_return std::nullopt;
}

QCoro::Task<> RadioController::waitForStations() {
    if (hostCommandsTaken_) {
        hostCommandsTaken_->open();
    }
    co_await readyLatch_->wait();
}
