#include "core/radio_controller.h"

#include "base/l10n/l10n.h"
#include "core/host/host_title_channel.h"
#include "core/playback/playback_session.h"

#include <filesystem>
#include <system_error>

void RadioController::connectTitles() {
    titles_ = new TrackTitles(*preferences_, *clock_, this);
    titleChannel_ = new HostTitleChannel(messenger_, this);
    titles_->load();
    connect(player_, &AudioPlayer::streamTitleChanged, this, [this](const QString &title) {
        if (!disposed_) {
            titles_->announce(playback_->station(), title);
        }
    });
    connect(titles_, &TrackTitles::titleChanged, this, [this] {
        if (disposed_) {
            return;
        }
        const auto &station = playback_->station();
        titleChannel_->publish(titles_->stationId(),
                               station && station->id() == titles_->stationId() ? station->name()
                                                                                : QString(),
                               titles_->title());
        notifyPlayback();
    });
    connect(titles_, &TrackTitles::historyChanged, this, &RadioController::trackHistoryChanged);
}

QString RadioController::streamTitle() const {
    const auto &station = playback_->station();
    return station && station->id() == titles_->stationId() ? titles_->title() : QString();
}

const QList<TrackHistoryEntry> &RadioController::trackHistory() const {
    return titles_->history();
}

void RadioController::clearTrackHistory() {
    if (!titles_->clearHistory()) {
        throw std::filesystem::filesystem_error(
            l10n::appText(QStringLiteral("歌曲记录清除失败"),
                          QStringLiteral("Failed to clear the track history"))
                .toStdString(),
            std::make_error_code(std::errc::io_error));
    }
}
