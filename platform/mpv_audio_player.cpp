#include "platform/mpv_audio_player.h"

#include "platform/latch.h"

#include <QCoreApplication>
#include <QPointer>

#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// Enough for a few minutes of a typical stream; a live source has nothing to seek back to.
constexpr const char *kDemuxerMaxBytes = "4MiB";
constexpr const char *kDemuxerMaxBackBytes = "0";
// After an underrun, resume once this much is buffered again rather than stuttering on.
constexpr const char *kCachePauseWait = "2";

/// One caller waiting for an outcome. Its latch resumes the caller on the event loop, never
/// inside the call that settles it.
struct Waiter {
    Latch settled;
    std::exception_ptr error;

    void settle(std::exception_ptr failure) {
        if (settled.isOpen()) {
            return;
        }
        error = std::move(failure);
        settled.open();
    }
};

QCoro::Task<> waitFor(std::shared_ptr<Waiter> waiter) {
    co_await waiter->settled.wait();
    if (waiter->error) {
        std::rethrow_exception(waiter->error);
    }
}

std::exception_ptr interrupted() {
    return std::make_exception_ptr(PlayerInterruptedError());
}

std::exception_ptr failure(int code, const std::string &message) {
    return std::make_exception_ptr(PlayerFailure(code, message));
}

QString mpvErrorText(int error) {
    return QString::fromUtf8(mpv_error_string(error));
}

} // namespace

struct MpvAudioPlayer::Private {
    enum class Phase { NoSource, Loading, Loaded, Completed };

    mpv_handle *mpv = nullptr;
    std::atomic_bool drainQueued = false;

    Phase phase = Phase::NoSource;
    int64_t entry = -1;   // mpv's playlist entry of the current source
    int64_t started = -1; // the entry mpv is opening or playing
    bool live = false;
    double volume = 1.0;

    // Mirrors of mpv's properties.
    bool pause = true;
    bool coreIdle = true;
    bool pausedForCache = false;

    PlayerState reported;
    std::shared_ptr<Waiter> load;
    std::vector<std::shared_ptr<Waiter>> plays;

    [[nodiscard]] PlayerState state() const {
        switch (phase) {
        case Phase::NoSource:
            return {false, ProcessingState::Idle};
        case Phase::Loading:
            return {!pause, ProcessingState::Loading};
        case Phase::Loaded:
            return {!pause, pausedForCache || (!pause && coreIdle) ? ProcessingState::Buffering
                                                                   : ProcessingState::Ready};
        case Phase::Completed:
            return {!pause, ProcessingState::Completed};
        }
        return {};
    }

    [[nodiscard]] bool underWay() const {
        return phase == Phase::Loaded && !pause && !coreIdle && !pausedForCache;
    }

    void settleLoad(std::exception_ptr error) {
        if (load) {
            load->settle(std::move(error));
            load.reset();
        }
    }

    void settlePlays(const std::exception_ptr &error) {
        for (const auto &waiter : plays) {
            waiter->settle(error);
        }
        plays.clear();
    }

    // Whoever still waits on the dropped source's load or playback is told it was interrupted.
    void dropSource() {
        pause = true;
        entry = -1;
        phase = Phase::NoSource;
        settleLoad(interrupted());
        settlePlays(interrupted());
    }

    bool setFlag(const char *name, bool value) {
        int flag = value ? 1 : 0;
        return mpv && mpv_set_property(mpv, name, MPV_FORMAT_FLAG, &flag) >= 0;
    }

    void setOption(const char *name, const QString &value) {
        mpv_set_option_string(mpv, name, value.toUtf8().constData());
    }
};

MpvAudioPlayer::MpvAudioPlayer(QObject *parent) : MpvAudioPlayer(Options{}, parent) {
}

MpvAudioPlayer::MpvAudioPlayer(Options options, QObject *parent)
    : AudioPlayer(parent), d_(std::make_unique<Private>()) {
    d_->mpv = mpv_create();
    if (!d_->mpv) {
        qWarning("mpv: cannot create a player");
        return;
    }
    auto &d = *d_;
    // Nothing of the user's own mpv set-up applies: no config files, scripts or URL hooks.
    d.setOption("config", QStringLiteral("no"));
    d.setOption("load-scripts", QStringLiteral("no"));
    d.setOption("ytdl", QStringLiteral("no"));
    d.setOption("terminal", QStringLiteral("no"));
    // The app chooses every proxy itself: none from the environment, and never one for the relay.
    d.setOption("stream-lavf-o", QStringLiteral("http_proxy="));
    d.setOption("idle", QStringLiteral("yes"));
    d.setOption("vid", QStringLiteral("no"));
    d.setOption("audio-display", QStringLiteral("no"));
    if (!options.audioOutput.isEmpty()) {
        d.setOption("ao", options.audioOutput);
    }
    // A machine without a sound device (a server, a CI runner) still plays the stream, silently,
    // rather than failing every load.
    d.setOption("audio-fallback-to-null", QStringLiteral("yes"));
    d.setOption("network-timeout", QString::number(options.networkTimeout.count()));
    d.setOption("cache", QStringLiteral("yes"));
    d.setOption("demuxer-max-bytes", QString::fromLatin1(kDemuxerMaxBytes));
    d.setOption("demuxer-max-back-bytes", QString::fromLatin1(kDemuxerMaxBackBytes));
    d.setOption("cache-pause", QStringLiteral("yes"));
    d.setOption("cache-pause-wait", QString::fromLatin1(kCachePauseWait));
    d.setOption("pause", QStringLiteral("yes"));
    d.setOption("volume-max", QStringLiteral("100"));
    d.setOption("volume", QStringLiteral("100"));

    if (mpv_initialize(d.mpv) < 0) {
        qWarning("mpv: cannot initialise the player");
        mpv_terminate_destroy(d.mpv);
        d.mpv = nullptr;
        return;
    }
    mpv_observe_property(d.mpv, 0, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(d.mpv, 0, "core-idle", MPV_FORMAT_FLAG);
    mpv_observe_property(d.mpv, 0, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(d.mpv, &MpvAudioPlayer::wakeUp, this);
}

MpvAudioPlayer::~MpvAudioPlayer() {
    // Waiters resume later on the event loop, when this object is gone.
    dispose();
}

void MpvAudioPlayer::wakeUp(void *player) {
    // mpv's thread: only queue the work for ours, once per batch of events.
    auto *self = static_cast<MpvAudioPlayer *>(player);
    if (!self->d_->drainQueued.exchange(true)) {
        QMetaObject::invokeMethod(self, &MpvAudioPlayer::drainEvents, Qt::QueuedConnection);
    }
}

QCoro::Task<> MpvAudioPlayer::load(const QUrl &url, const Headers &headers) {
    auto &d = *d_;
    // A line break in a field would smuggle extra header lines into the request.
    QStringList fields;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        const QString field = it.key() + QStringLiteral(": ") + it.value();
        if (field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'))) {
            throw PlayerFailure(MPV_ERROR_INVALID_PARAMETER, "Invalid request header");
        }
        fields.append(field);
    }

    d.settleLoad(interrupted());
    d.settlePlays(interrupted());
    if (!d.mpv) {
        throw PlayerFailure(kNoSourceCode, "The player is not available");
    }
    d.setFlag("pause", true);
    d.pause = true;
    std::vector<QByteArray> fieldBytes;
    std::vector<mpv_node> fieldNodes;
    for (const auto &field : fields) {
        fieldBytes.push_back(field.toUtf8());
    }
    for (auto &bytes : fieldBytes) {
        mpv_node node{};
        node.format = MPV_FORMAT_STRING;
        node.u.string = bytes.data();
        fieldNodes.push_back(node);
    }
    mpv_node_list list{};
    list.num = static_cast<int>(fieldNodes.size());
    list.values = fieldNodes.data();
    mpv_node fieldList{};
    fieldList.format = MPV_FORMAT_NODE_ARRAY;
    fieldList.u.list = &list;
    mpv_set_property(d.mpv, "http-header-fields", MPV_FORMAT_NODE, &fieldList);

    const QByteArray target =
        url.isLocalFile() ? url.toLocalFile().toUtf8() : url.toString(QUrl::FullyEncoded).toUtf8();
    const char *args[] = {"loadfile", target.constData(), "replace", nullptr};
    mpv_node result{};
    const int status = mpv_command_ret(d.mpv, args, &result);
    int64_t entry = -1;
    if (status >= 0 && result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64) {
                entry = result.u.list->values[i].u.int64;
            }
        }
    }
    mpv_free_node_contents(&result);
    if (status < 0 || entry < 0) {
        d.phase = Private::Phase::NoSource;
        d.entry = -1;
        updateState();
        throw PlayerFailure(status < 0 ? status : MPV_ERROR_GENERIC,
                            mpvErrorText(status < 0 ? status : MPV_ERROR_GENERIC).toStdString());
    }

    d.entry = entry;
    d.phase = Private::Phase::Loading;
    d.live = false;
    auto waiter = std::make_shared<Waiter>();
    d.load = waiter;
    updateState();
    co_await waitFor(std::move(waiter));
}

QCoro::Task<> MpvAudioPlayer::play() {
    auto &d = *d_;
    if (!d.mpv || d.phase == Private::Phase::NoSource || d.phase == Private::Phase::Completed) {
        throw PlayerFailure(kNoSourceCode, "Nothing to play");
    }
    if (!d.setFlag("pause", false)) {
        throw PlayerFailure(MPV_ERROR_PROPERTY_ERROR, "Cannot start playback");
    }
    d.pause = false;
    updateState();
    if (d.underWay()) {
        co_return;
    }
    auto waiter = std::make_shared<Waiter>();
    d.plays.push_back(waiter);
    co_await waitFor(std::move(waiter));
}

QCoro::Task<> MpvAudioPlayer::pause() {
    auto &d = *d_;
    d.setFlag("pause", true);
    d.pause = true;
    d.settlePlays(nullptr);
    updateState();
    co_return;
}

QCoro::Task<> MpvAudioPlayer::stop() {
    auto &d = *d_;
    if (d.mpv) {
        d.setFlag("pause", true);
        const char *args[] = {"stop", nullptr};
        mpv_command(d.mpv, args);
    }
    d.dropSource();
    updateState();
    co_return;
}

PlayerState MpvAudioPlayer::state() const {
    return d_->state();
}

double MpvAudioPlayer::volume() const {
    return d_->volume;
}

QCoro::Task<> MpvAudioPlayer::setVolume(double volume) {
    auto &d = *d_;
    d.volume = std::clamp(volume, 0.0, 1.0);
    if (d.mpv) {
        double percent = d.volume * 100.0;
        mpv_set_property(d.mpv, "volume", MPV_FORMAT_DOUBLE, &percent);
    }
    co_return;
}

void MpvAudioPlayer::dispose() {
    auto &d = *d_;
    if (d.mpv) {
        mpv_set_wakeup_callback(d.mpv, nullptr, nullptr);
        mpv_terminate_destroy(d.mpv);
        d.mpv = nullptr;
    }
    d.dropSource();
    updateState();
}

void MpvAudioPlayer::updateState() {
    auto &d = *d_;
    if (d.underWay()) {
        d.settlePlays(nullptr);
    }
    const PlayerState now = d.state();
    if (now == d.reported) {
        return;
    }
    d.reported = now;
    emit stateChanged(now);
}

void MpvAudioPlayer::drainEvents() {
    d_->drainQueued = false;
    const QPointer<MpvAudioPlayer> self(this);
    while (self && d_->mpv) {
        auto &d = *d_;
        const mpv_event *event = mpv_wait_event(d.mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        switch (event->event_id) {
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            // An unavailable property reads as its resting value.
            const bool on = property->format == MPV_FORMAT_FLAG &&
                            *static_cast<const int *>(property->data) != 0;
            const QByteArray name(property->name);
            if (name == "pause") {
                d.pause = on;
                if (on) {
                    d.settlePlays(nullptr);
                }
            } else if (name == "core-idle") {
                d.coreIdle = property->format != MPV_FORMAT_FLAG || on;
            } else if (name == "paused-for-cache") {
                d.pausedForCache = on;
            }
            updateState();
            break;
        }
        case MPV_EVENT_START_FILE:
            d.started = static_cast<const mpv_event_start_file *>(event->data)->playlist_entry_id;
            break;
        case MPV_EVENT_FILE_LOADED: {
            if (d.phase != Private::Phase::Loading || d.started != d.entry) {
                break;
            }
            // A live stream has no size (chunked, no length) or no duration (HLS without an end);
            // reaching its end is a failure. mpv may guess a duration from the first bytes, so
            // the size is the firmer sign for a progressive stream.
            int64_t size = 0;
            double duration = 0;
            d.live = mpv_get_property(d.mpv, "file-size", MPV_FORMAT_INT64, &size) < 0 ||
                     mpv_get_property(d.mpv, "duration", MPV_FORMAT_DOUBLE, &duration) < 0;
            d.phase = Private::Phase::Loaded;
            updateState();
            d.settleLoad(nullptr);
            break;
        }
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<const mpv_event_end_file *>(event->data);
            if (end->playlist_entry_id != d.entry) {
                break;
            }
            if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
                // A playlist file: its first entry plays in its place.
                if (end->playlist_insert_num_entries > 0) {
                    d.entry = end->playlist_insert_id;
                }
                break;
            }
            if (end->reason != MPV_END_FILE_REASON_EOF &&
                end->reason != MPV_END_FILE_REASON_ERROR) {
                break;
            }
            const bool wasLoading = d.phase == Private::Phase::Loading;
            const bool isError = end->reason == MPV_END_FILE_REASON_ERROR;
            const int code = isError ? end->error : kStreamEndedCode;
            const QString message =
                isError ? mpvErrorText(end->error) : QStringLiteral("The stream ended");
            if (wasLoading) {
                d.phase = Private::Phase::NoSource;
                d.entry = -1;
                d.settleLoad(failure(code, message.toStdString()));
            } else {
                d.phase = isError ? Private::Phase::NoSource : Private::Phase::Completed;
                if (isError) {
                    d.entry = -1;
                }
            }
            d.settlePlays(failure(code, message.toStdString()));
            updateState();
            if (self && !wasLoading && (isError || d.live)) {
                emit errorOccurred(PlayerError{code, message});
            }
            break;
        }
        default:
            break;
        }
    }
}
