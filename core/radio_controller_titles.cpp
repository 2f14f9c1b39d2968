/*
 * Carries stream titles from the player to the listeners. A title from the player is announced to
 * the title store together with the playing station; when the store signals a change, it goes to
 * the host's title channel and the playback listeners are notified.
 */
#include "core/radio_controller.h"

#include "base/l10n/l10n.h"
#include "core/host/host_title_channel.h"
#include "core/playback/playback_session.h"

#include <filesystem>
#include <system_error>

void RadioController::connectTitles() {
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
        // The stored title can belong to a station that no longer plays; its id and title are
        // still published, but with an empty name.
        const bool current = station && station->id() == titles_->stationId();
        titleChannel_->publish(titles_->stationId(), current ? station->name() : QString(),
                               titles_->title());
        notifyPlayback();
    });
    connect(titles_, &TrackTitles::historyChanged, this, &RadioController::trackHistoryChanged);
}

void RadioController::clearTrackHistory() {
    // Turns the store's false result into an exception, so that a caller cannot miss that clearing
    // failed.
    if (!titles_->clearHistory()) {
        throw std::filesystem::filesystem_error(
            l10n::appText(QStringLiteral("歌曲记录清除失败"),
                          QStringLiteral("Failed to clear the track history"))
                .toStdString(),
            std::make_error_code(std::errc::io_error));
    }
}
