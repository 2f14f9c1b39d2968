#include "platform/mpv_audio_player.h"

#include "platform/back_buffer_file_trimmer.h"
#include "platform/hls_title_watcher.h"
#include "platform/latch.h"
#include "platform/mpv_library.h"
#include "platform/stream_title.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// FFmpeg's filter graph as one of mpv's audio filters.
QString lavfiFilter(const QString &graph) {
    return graph.isEmpty() ? QString() : QStringLiteral("lavfi=[") + graph + QLatin1Char(']');
}

// Enough for a few minutes of a typical stream; a live source has nothing to seek back to, but
// with no back buffer at all mpv passes on only the first of a stream's title changes.
constexpr std::int64_t kDemuxerMaxBytes = std::int64_t(4) << 20;
constexpr std::int64_t kDemuxerMaxBackBytes = std::int64_t(64) << 10;
constexpr const char *kPulseBufferMs = "500";
// The back buffer is sized again once this much of the stream shows its rate.
constexpr double kMeasureSeconds = 20.0;
// Room on top of the measured rate, and the least worth changing the size for.
constexpr double kRateMargin = 1.05;
constexpr double kResizeShare = 0.1;
// How often the stream's rate is looked at while it does not show yet (afterwards, as the
// options say). Asked to report its cache, mpv would do so four times a second, each time
// waking the app's thread.
constexpr auto kFitPoll = std::chrono::seconds(1);
// Seeking to the very end of what has arrived would ask the source itself for more, which a
// live stream cannot answer: the newest second stays out of reach.
constexpr double kLiveEdgeGap = 1.0;
constexpr std::int64_t kMaxDiskBufferBytes = std::int64_t(1) << 30;
constexpr int kMaxBackBufferMinutes = 30;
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

/// A message the player writes itself, in both languages.
struct Message {
    QString chinese;
    QString english;
};

Message unavailable() {
    return {QStringLiteral("播放器不可用"), QStringLiteral("The player is not available")};
}

std::exception_ptr failure(int code, const Message &message) {
    return std::make_exception_ptr(message.chinese.isEmpty()
                                       ? PlayerFailure(code, message.english.toStdString())
                                       : PlayerFailure(code, message.chinese, message.english));
}

// mpv's own order of outputs, without PipeWire when no PipeWire server listens here: probing it
// then only prints a configuration error to the terminal on every play, and the next output
// plays anyway.
QString systemAudioOutputs() {
    const QString remote = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
    QString runtime = qEnvironmentVariable("PIPEWIRE_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    }
    const bool absolute = remote.startsWith(QLatin1Char('/'));
    const bool pipeWire =
        (absolute || !runtime.isEmpty()) &&
        QFileInfo::exists(absolute ? remote : runtime + QLatin1Char('/') + remote);
    return pipeWire ? QStringLiteral("pipewire,pulse,alsa,jack,sdl")
                    : QStringLiteral("pulse,alsa,jack,sdl");
}

// libmpv parses and prints numbers with the C library, so it refuses to start unless they are
// formatted the C way, and reads them wrongly when the user's locale (a German one writes 0,5)
// comes back later: Qt applies it when an application object is created. Nothing of ours reads
// LC_NUMERIC; Qt's own number formatting goes through QLocale.
void useCNumbers() {
    const char *current = std::setlocale(LC_NUMERIC, nullptr);
    if (current == nullptr || std::strcmp(current, "C") != 0) {
        std::setlocale(LC_NUMERIC, "C");
    }
}

// Our own words for what ends a stream most often; mpv's for the rest.
Message mpvError(const MpvLibrary &lib, int error) {
    switch (error) {
    case MPV_ERROR_LOADING_FAILED:
        return {QStringLiteral("无法打开播放源"), QStringLiteral("The stream could not be opened")};
    case MPV_ERROR_UNKNOWN_FORMAT:
        return {QStringLiteral("不支持该播放源的格式"),
                QStringLiteral("The stream's format is not supported")};
    case MPV_ERROR_AO_INIT_FAILED:
        return {QStringLiteral("无法打开声音输出"),
                QStringLiteral("No sound output could be opened")};
    case MPV_ERROR_NOTHING_TO_PLAY:
        return {QStringLiteral("播放源中没有音频"), QStringLiteral("The stream has no audio")};
    default:
        return {QString(), QString::fromUtf8(lib.error_string(error))};
    }
}

// A metadata value as bytes, read no further than a title can use.
QByteArrayView metadataBytes(const mpv_node &value) {
    if (value.format != MPV_FORMAT_STRING || value.u.string == nullptr) {
        return {};
    }
    return {value.u.string,
            static_cast<qsizetype>(qstrnlen(value.u.string, 4 * StreamTitle::kMaxBytes))};
}

// The song title in mpv's metadata: an ICY stream's StreamTitle, else the ID3 title (with its
// artist) that HLS and some progressive streams carry.
QString titleOf(const mpv_node *metadata) {
    if (metadata == nullptr || metadata->format != MPV_FORMAT_NODE_MAP ||
        metadata->u.list == nullptr) {
        return {};
    }
    QString icy;
    QString title;
    QString artist;
    const mpv_node_list &map = *metadata->u.list;
    for (int i = 0; i < map.num; ++i) {
        const char *key = map.keys[i];
        if (key == nullptr) {
            continue;
        }
        if (qstricmp(key, "icy-title") == 0) {
            icy = StreamTitle::sanitize(metadataBytes(map.values[i]));
        } else if (qstricmp(key, "title") == 0) {
            title = StreamTitle::sanitize(metadataBytes(map.values[i]));
        } else if (qstricmp(key, "artist") == 0) {
            artist = StreamTitle::sanitize(metadataBytes(map.values[i]));
        }
    }
    if (!icy.isEmpty() || title.isEmpty()) {
        return icy;
    }
    return artist.isEmpty() ? title : StreamTitle::sanitize(artist + QStringLiteral(" - ") + title);
}

const mpv_node *member(const mpv_node &map, const char *key) {
    if (map.format != MPV_FORMAT_NODE_MAP) {
        return nullptr;
    }
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0) {
            return &map.u.list->values[i];
        }
    }
    return nullptr;
}

std::optional<double> number(const mpv_node *node) {
    if (node && node->format == MPV_FORMAT_DOUBLE) {
        return node->u.double_;
    }
    if (node && node->format == MPV_FORMAT_INT64) {
        return static_cast<double>(node->u.int64);
    }
    return std::nullopt;
}

/// The cached stretches, oldest first, from mpv's "demuxer-cache-state".
std::vector<std::pair<double, double>> cachedRanges(const mpv_node &state) {
    std::vector<std::pair<double, double>> found;
    const mpv_node *ranges = member(state, "seekable-ranges");
    if (!ranges || ranges->format != MPV_FORMAT_NODE_ARRAY) {
        return found;
    }
    for (int i = 0; i < ranges->u.list->num; ++i) {
        const auto start = number(member(ranges->u.list->values[i], "start"));
        const auto end = number(member(ranges->u.list->values[i], "end"));
        if (start && end && *end >= *start) {
            found.emplace_back(*start, *end);
        }
    }
    return found;
}

/// The cached stretch around `position` (the last one when none holds it).
std::optional<std::pair<double, double>> cachedRange(const mpv_node &state, double position) {
    const auto ranges = cachedRanges(state);
    const auto holding = std::find_if(ranges.begin(), ranges.end(), [position](const auto &range) {
        return position >= range.first && position <= range.second;
    });
    if (holding != ranges.end()) {
        return *holding;
    }
    return ranges.empty() ? std::nullopt : std::optional(ranges.back());
}

/// The oldest and the newest audio in any of the cached stretches.
std::optional<std::pair<double, double>> cachedSpan(const mpv_node &state) {
    const auto ranges = cachedRanges(state);
    if (ranges.empty()) {
        return std::nullopt;
    }
    std::pair<double, double> span = ranges.front();
    for (const auto &[start, end] : ranges) {
        span = {std::min(span.first, start), std::max(span.second, end)};
    }
    return span;
}

} // namespace

struct MpvAudioPlayer::Private {
    enum class Phase { NoSource, Loading, Loaded, Completed };

    Options options;
    const MpvLibrary *lib = nullptr;
    mpv_handle *mpv = nullptr;
    bool disposed = false;
    std::atomic_bool drainQueued = false;

    Phase phase = Phase::NoSource;
    int64_t entry = -1;   // mpv's playlist entry of the current source
    int64_t started = -1; // the entry mpv is opening or playing
    double volume = 1.0;
    QString audioFilter;

    // Mirrors of mpv's properties.
    bool pause = true;
    bool coreIdle = true;
    bool pausedForCache = false;
    bool warnedSilent = false;

    BackBufferLimits backBuffer;
    std::int64_t backBytes = 0;
    bool backOnDisk = false;
    bool backFitted = false;
    QTimer fitter;
    BackBufferFileTrimmer trimmer{QString()};
    // How far the newest audio received runs ahead of the playing moment while the listener
    // is live: a server's first burst and mpv's read-ahead, not time the listener went back.
    mutable double liveLead = 0;
    // How far short of the live moment the last return to live landed, the newest second being
    // out of reach: time the listener is behind, not part of the lead.
    double liveShortfall = 0;
    bool rewound = false;
    // How far the last seek went back from the live moment, in the stream's seconds; 0 at live.
    double behind = 0;
    // The stream's rate by mpv's count, as assumed until measured.
    double bytesPerSecond = kAssumedBytesPerSecond;
    // Until mpv reports the position a return to live asked for, the lead stays as set.
    double liveFrom = 0;
    std::map<std::uint64_t, std::shared_ptr<Waiter>> commands;
    std::uint64_t nextCommand = 1;

    // The title watcher of an HLS source; once it has spoken, mpv's own title (which stays at
    // the first tag of such a stream) no longer counts.
    QHash<QString, QString> headers;
    HlsTitleWatcher *titles = nullptr;
    bool titlesSpoke = false;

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
        fitter.stop();
        pause = true;
        entry = -1;
        phase = Phase::NoSource;
        settleLoad(interrupted());
        settlePlays(interrupted());
    }

    bool setFlag(const char *name, bool value) {
        int flag = value ? 1 : 0;
        return mpv && lib->set_property(mpv, name, MPV_FORMAT_FLAG, &flag) >= 0;
    }

    void setOption(const char *name, const QString &value) {
        lib->set_option_string(mpv, name, value.toUtf8().constData());
    }

    void setOptions();
    void applyBackBuffer();
    /// Bounds mpv's read-ahead and back buffer for a listener `behind` the live moment.
    void applyReadAhead();
    void fitBackBuffer(const mpv_node &cacheState);
    void trimBackBufferFile(const mpv_node &cacheState);
    void fitBackBuffer();

    void settleCommands(const std::exception_ptr &error) {
        auto pending = std::move(commands);
        commands.clear();
        for (auto &[id, waiter] : pending) {
            waiter->settle(error);
        }
    }

    /// A node property, read now; none when mpv has no value.
    std::optional<double> real(const char *name) const {
        double value = 0;
        if (!mpv || lib->get_property(mpv, name, MPV_FORMAT_DOUBLE, &value) < 0) {
            return std::nullopt;
        }
        return value;
    }

    void dropTitles() {
        if (titles) {
            // Later: this may run inside the watcher's own announcement.
            QObject::disconnect(titles, nullptr, nullptr, nullptr);
            titles->deleteLater();
            titles = nullptr;
        }
        titlesSpoke = false;
    }

    std::optional<mpv_node> node(const char *name) const {
        mpv_node value{};
        if (!mpv || lib->get_property(mpv, name, MPV_FORMAT_NODE, &value) < 0) {
            return std::nullopt;
        }
        return value;
    }
};

MpvAudioPlayer::MpvAudioPlayer(QObject *parent) : MpvAudioPlayer(Options{}, parent) {
}

MpvAudioPlayer::MpvAudioPlayer(Options options, QObject *parent)
    : AudioPlayer(parent), d_(std::make_unique<Private>()) {
    d_->options = std::move(options);
    connect(&d_->fitter, &QTimer::timeout, this, [this] { d_->fitBackBuffer(); });
}

void MpvAudioPlayer::Private::setOptions() {
    // Nothing of the user's own mpv set-up applies: no config files, scripts or URL hooks, and
    // none of mpv's built-in scripts, each of which would run a thread of its own.
    setOption("config", QStringLiteral("no"));
    setOption("load-scripts", QStringLiteral("no"));
    setOption("ytdl", QStringLiteral("no"));
    setOption("osc", QStringLiteral("no"));
    setOption("load-stats-overlay", QStringLiteral("no"));
    setOption("load-osd-console", QStringLiteral("no"));
    setOption("load-auto-profiles", QStringLiteral("no"));
    setOption("input-default-bindings", QStringLiteral("no"));
    setOption("input-vo-keyboard", QStringLiteral("no"));
    setOption("terminal", QStringLiteral("no"));
    // The app chooses every proxy itself: none from the environment, and never one for the relay.
    // FFmpeg's own reconnects are off: a stream cut short would otherwise be fetched again four
    // times over some 11 silent seconds before the app hears of it and reconnects on its own
    // schedule, which the banner shows.
    setOption("stream-lavf-o", QStringLiteral("http_proxy=,reconnect=0,reconnect_streamed=0,"
                                              "reconnect_on_network_error=0,reconnect_at_eof=0"));
    setOption("idle", QStringLiteral("yes"));
    // Audio only: no video track, cover art or subtitles are ever decoded.
    setOption("vid", QStringLiteral("no"));
    setOption("sid", QStringLiteral("no"));
    setOption("audio-display", QStringLiteral("no"));
    setOption("ao", options.audioOutput.isEmpty() ? systemAudioOutputs() : options.audioOutput);
    // Half a second in the sound server instead of a tenth: its threads and mpv's output thread
    // then wake some 30 times a second instead of 200, and only the alarm's gradual volume
    // steps come later by as much. Pause, stop and a station change still act at once.
    setOption("pulse-buffer", QString::fromLatin1(kPulseBufferMs));
    // A machine without a sound device (a server, a CI runner) still plays the stream, silently,
    // rather than failing every load.
    setOption("audio-fallback-to-null", QStringLiteral("yes"));
    setOption("network-timeout", QString::number(options.networkTimeout.count()));
    setOption("cache", QStringLiteral("yes"));
    // A source whose timestamps start over (an HLS discontinuity, a clip played in a loop) would
    // otherwise restart the playing position at each reset, and mpv's cache, which cannot hold
    // two stretches with the same times, would drop everything behind it: nothing to rewind to.
    // Linearized, the new stretch follows on from the last.
    setOption("demuxer-lavf-linearize-timestamps", QStringLiteral("yes"));
    applyReadAhead();
    // mpv would lend the back buffer whatever of the read-ahead a live stream leaves unused,
    // several minutes more than the listener chose to keep, in memory or on disk.
    setOption("demuxer-donate-buffer", QStringLiteral("no"));
    setOption("cache-pause", QStringLiteral("yes"));
    setOption("cache-pause-wait", QString::fromLatin1(kCachePauseWait));
    setOption("pause", QStringLiteral("yes"));
    setOption("volume-max", QStringLiteral("100"));
    setOption("volume", QString::number(volume * 100.0));
    if (!audioFilter.isEmpty()) {
        setOption("af", lavfiFilter(audioFilter));
    }
    for (const auto &[name, value] : options.extraOptions) {
        setOption(name.toUtf8().constData(), value);
    }
}

void MpvAudioPlayer::Private::applyBackBuffer() {
    const int minutes = std::clamp(backBuffer.minutes, 0, kMaxBackBufferMinutes);
    backFitted = false;
    bytesPerSecond = kAssumedBytesPerSecond;
    behind = 0;
    if (minutes == 0) {
        backBytes = 0;
        backOnDisk = false;
        applyReadAhead();
        setOption("force-seekable", QStringLiteral("no"));
        setOption("cache-on-disk", QStringLiteral("no"));
        return;
    }
    const std::int64_t wanted = std::int64_t(minutes) * 60 * kAssumedBytesPerSecond;
    backOnDisk = wanted > kMemoryBufferLimit && !backBuffer.diskFolder.isEmpty() &&
                 QDir().mkpath(backBuffer.diskFolder);
    backBytes = backOnDisk ? wanted : std::min(wanted, kMemoryBufferLimit);
    if (backOnDisk) {
        setOption("cache-dir", backBuffer.diskFolder);
    }
    trimmer = BackBufferFileTrimmer(backOnDisk ? backBuffer.diskFolder : QString());
    setOption("cache-on-disk", backOnDisk ? QStringLiteral("yes") : QStringLiteral("no"));
    applyReadAhead();
    // A live stream cannot seek; inside what the buffer holds, mpv can.
    setOption("force-seekable", QStringLiteral("yes"));
}

void MpvAudioPlayer::Private::applyReadAhead() {
    // With the cache on disk mpv counts only its bookkeeping against the byte bound (some 250
    // bytes a packet), so a server that sends faster than real time had minutes of audio written
    // ahead of the playing moment, 18 MB of it at 320 kbit/s. A bound in time holds for any
    // server. mpv counts both bounds from the playing moment, though: with the listener gone
    // back, it would stop reading the station, whose connection then stalls while the station
    // moves on. So both reach as far past the live moment as they do while the listener is live,
    // and the back buffer gives up what the audio ahead of the playing moment takes: it still
    // holds the chosen minutes up to the live moment, and takes no more memory or disk.
    const auto ahead =
        static_cast<std::int64_t>(std::llround(behind * bytesPerSecond * kRateMargin));
    setOption("cache-secs", QString::number(kReadAheadSeconds + behind, 'f', 3));
    setOption("demuxer-max-bytes", QString::number(kDemuxerMaxBytes + ahead));
    setOption("demuxer-max-back-bytes",
              QString::number(backBytes > 0 ? std::max(kDemuxerMaxBackBytes, backBytes - ahead)
                                            : kDemuxerMaxBackBytes));
}

void MpvAudioPlayer::Private::fitBackBuffer(const mpv_node &cacheState) {
    const int minutes = std::clamp(backBuffer.minutes, 0, kMaxBackBufferMinutes);
    const auto total = number(member(cacheState, "total-bytes"));
    const auto range = cachedRange(cacheState, 0);
    if (minutes == 0 || !total || !range || range->second - range->first < kMeasureSeconds) {
        return;
    }
    const double rate = *total / (range->second - range->first);
    bytesPerSecond = rate;
    const auto fitted =
        std::clamp(static_cast<std::int64_t>(std::llround(rate * minutes * 60 * kRateMargin)),
                   std::int64_t(1) << 20, backOnDisk ? kMaxDiskBufferBytes : kMemoryBufferLimit);
    if (backFitted &&
        std::abs(double(fitted - backBytes)) < kResizeShare * static_cast<double>(backBytes)) {
        return;
    }
    backFitted = true;
    backBytes = fitted;
    applyReadAhead();
}

void MpvAudioPlayer::Private::trimBackBufferFile(const mpv_node &cacheState) {
    const auto span = cachedSpan(cacheState);
    const auto fileBytes = number(member(cacheState, "file-cache-bytes"));
    if (!span || !fileBytes) {
        return;
    }
    // The newest audio received, wherever the listener is.
    const double newest =
        std::max(span->second, number(member(cacheState, "cache-end")).value_or(span->second));
    trimmer.observe(newest, span->first, static_cast<std::int64_t>(*fileBytes));
}

void MpvAudioPlayer::Private::fitBackBuffer() {
    auto cacheState = node("demuxer-cache-state");
    if (cacheState) {
        fitBackBuffer(*cacheState);
        if (backOnDisk) {
            trimBackBufferFile(*cacheState);
        }
        lib->free_node_contents(&*cacheState);
    }
    if (backFitted) {
        fitter.setInterval(options.bufferCheckInterval);
    }
}

void MpvAudioPlayer::ensurePlayer() {
    auto &d = *d_;
    if (d.mpv) {
        return;
    }
    if (d.disposed) {
        throw PlayerFailure(kNoSourceCode, unavailable().chinese, unavailable().english);
    }
    try {
        d.lib = &MpvLibrary::load(d.options.library);
    } catch (const BilingualFailure &error) {
        throw PlayerFailure(kNoLibraryCode, error.chinese(), error.english());
    } catch (const std::runtime_error &error) {
        throw PlayerFailure(kNoLibraryCode, error.what());
    }
    d.mpv = d.lib->create();
    if (!d.mpv) {
        throw PlayerFailure(kNoSourceCode, unavailable().chinese, unavailable().english);
    }
    d.setOptions();
    if (d.lib->initialize(d.mpv) < 0) {
        d.lib->terminate_destroy(d.mpv);
        d.mpv = nullptr;
        throw PlayerFailure(kNoSourceCode, QStringLiteral("播放器无法启动"),
                            QStringLiteral("The player cannot start"));
    }
    d.lib->observe_property(d.mpv, 0, "pause", MPV_FORMAT_FLAG);
    d.lib->observe_property(d.mpv, 0, "core-idle", MPV_FORMAT_FLAG);
    d.lib->observe_property(d.mpv, 0, "paused-for-cache", MPV_FORMAT_FLAG);
    d.lib->observe_property(d.mpv, 0, "metadata", MPV_FORMAT_NODE);
    if (d.options.audioOutput.isEmpty()) {
        d.lib->observe_property(d.mpv, 0, "current-ao", MPV_FORMAT_STRING);
    }
    d.lib->set_wakeup_callback(d.mpv, &MpvAudioPlayer::wakeUp, this);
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
            throw PlayerFailure(MPV_ERROR_INVALID_PARAMETER, QStringLiteral("请求头无效"),
                                QStringLiteral("Invalid request header"));
        }
        fields.append(field);
    }

    d.settleLoad(interrupted());
    d.settlePlays(interrupted());
    d.dropTitles();
    d.headers = headers;
    reportStreamTitle(QString());
    useCNumbers();
    ensurePlayer();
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
    d.lib->set_property(d.mpv, "http-header-fields", MPV_FORMAT_NODE, &fieldList);
    d.applyBackBuffer();
    d.liveLead = 0;
    d.liveShortfall = 0;
    d.rewound = false;
    d.liveFrom = 0;

    const QByteArray target =
        url.isLocalFile() ? url.toLocalFile().toUtf8() : url.toString(QUrl::FullyEncoded).toUtf8();
    const char *args[] = {"loadfile", target.constData(), "replace", nullptr};
    mpv_node result{};
    const int status = d.lib->command_ret(d.mpv, args, &result);
    int64_t entry = -1;
    if (status >= 0 && result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64) {
                entry = result.u.list->values[i].u.int64;
            }
        }
    }
    d.lib->free_node_contents(&result);
    if (status < 0 || entry < 0) {
        d.phase = Private::Phase::NoSource;
        d.entry = -1;
        updateState();
        const int code = status < 0 ? status : MPV_ERROR_GENERIC;
        std::rethrow_exception(failure(code, mpvError(*d.lib, code)));
    }

    d.entry = entry;
    d.phase = Private::Phase::Loading;
    auto waiter = std::make_shared<Waiter>();
    d.load = waiter;
    updateState();
    co_await waitFor(std::move(waiter));
}

QCoro::Task<> MpvAudioPlayer::play() {
    auto &d = *d_;
    if (!d.mpv || d.phase == Private::Phase::NoSource || d.phase == Private::Phase::Completed) {
        throw PlayerFailure(kNoSourceCode, QStringLiteral("没有可播放的内容"),
                            QStringLiteral("Nothing to play"));
    }
    if (!d.setFlag("pause", false)) {
        throw PlayerFailure(MPV_ERROR_PROPERTY_ERROR, QStringLiteral("无法开始播放"),
                            QStringLiteral("Cannot start playback"));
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
        d.lib->command(d.mpv, args);
    }
    d.dropSource();
    d.dropTitles();
    reportStreamTitle(QString());
    d.settleCommands(interrupted());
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
        d.lib->set_property(d.mpv, "volume", MPV_FORMAT_DOUBLE, &percent);
    }
    co_return;
}

QCoro::Task<> MpvAudioPlayer::setAudioFilter(QString graph) {
    auto &d = *d_;
    if (d.mpv) {
        const QByteArray value = lavfiFilter(graph).toUtf8();
        const char *text = value.constData();
        const int status =
            d.lib->set_property(d.mpv, "af", MPV_FORMAT_STRING, const_cast<char **>(&text));
        if (status < 0) {
            throw PlayerFailure(status, std::string("Audio filter refused: ") +
                                            d.lib->error_string(status));
        }
    }
    d.audioFilter = std::move(graph);
    co_return;
}

void MpvAudioPlayer::dispose() {
    auto &d = *d_;
    d.disposed = true;
    if (d.mpv) {
        d.lib->set_wakeup_callback(d.mpv, nullptr, nullptr);
        d.lib->terminate_destroy(d.mpv);
        d.mpv = nullptr;
    }
    d.dropSource();
    d.dropTitles();
    reportStreamTitle(QString());
    d.settleCommands(interrupted());
    updateState();
}

void MpvAudioPlayer::setBackBuffer(const BackBufferLimits &limits) {
    d_->backBuffer = limits;
}

std::int64_t MpvAudioPlayer::backBufferBytes() const {
    return d_->backBytes;
}

bool MpvAudioPlayer::backBufferOnDisk() const {
    return d_->backOnDisk;
}

std::optional<PlayerBuffer> MpvAudioPlayer::buffer() const {
    const auto received = receivedBuffer();
    return received ? std::optional(liveBuffer(*received)) : std::nullopt;
}

PlayerBuffer MpvAudioPlayer::liveBuffer(PlayerBuffer received) const {
    if (!d_->rewound && received.position >= d_->liveFrom - kLiveEdgeGap) {
        d_->liveLead = std::max(0.0, received.end - received.position - d_->liveShortfall);
    }
    received.end = std::max(received.start, received.end - d_->liveLead);
    received.position = std::min(received.position, received.end);
    return received;
}

std::optional<PlayerBuffer> MpvAudioPlayer::receivedBuffer() const {
    const auto &d = *d_;
    if (d.backBuffer.minutes <= 0 || d.phase != Private::Phase::Loaded) {
        return std::nullopt;
    }
    auto state = d.node("demuxer-cache-state");
    auto position = d.node("time-pos");
    auto codec = d.node("audio-codec-name");
    std::optional<PlayerBuffer> buffer;
    const auto at = position ? number(&*position) : std::nullopt;
    if (state && at) {
        if (const auto range = cachedRange(*state, *at)) {
            buffer = PlayerBuffer{
                range->first, range->second, std::clamp(*at, range->first, range->second), {}};
            if (codec && codec->format == MPV_FORMAT_STRING) {
                buffer->codec = QString::fromUtf8(codec->u.string);
            }
        }
    }
    for (auto *value : {&state, &position, &codec}) {
        if (*value) {
            d.lib->free_node_contents(&**value);
        }
    }
    return buffer;
}

QCoro::Task<> MpvAudioPlayer::seekTo(double position) {
    const auto received = receivedBuffer();
    const auto held = received ? std::optional(liveBuffer(*received)) : std::nullopt;
    if (!held || !std::isfinite(position) || position < held->start || position > held->end) {
        co_await AudioPlayer::seekTo(position);
        co_return;
    }
    const double newest = received->end;
    const double target = std::max(held->start, std::min(position, newest - kLiveEdgeGap));
    const QByteArray text = QByteArray::number(target, 'f', 3);
    const char *args[] = {"seek", text.constData(), "absolute", nullptr};
    const int status = d_->lib->command(d_->mpv, args);
    if (status < 0) {
        std::rethrow_exception(failure(status, mpvError(*d_->lib, status)));
    }
    d_->rewound = target < held->end - kLiveEdgeGap;
    d_->behind = d_->rewound ? held->end - target : 0;
    d_->applyReadAhead();
    if (!d_->rewound) {
        d_->liveShortfall = std::max(0.0, held->end - target);
        d_->liveLead = newest - target - d_->liveShortfall;
        d_->liveFrom = target;
    }
}

QCoro::Task<> MpvAudioPlayer::saveBuffer(double from, double to, QString file) {
    auto &d = *d_;
    const auto held = buffer();
    if (!held || !(from < to) || from < held->start - kLiveEdgeGap ||
        to > held->end + kLiveEdgeGap) {
        co_await AudioPlayer::saveBuffer(from, to, file);
        co_return;
    }
    const QByteArray start = QByteArray::number(from, 'f', 3);
    const QByteArray end = QByteArray::number(to, 'f', 3);
    const QByteArray target = QFile::encodeName(file);
    const char *args[] = {"dump-cache", start.constData(), end.constData(), target.constData(),
                          nullptr};
    const std::uint64_t id = d.nextCommand++;
    const int status = d.lib->command_async(d.mpv, id, args);
    if (status < 0) {
        std::rethrow_exception(failure(status, mpvError(*d.lib, status)));
    }
    auto waiter = std::make_shared<Waiter>();
    d.commands.emplace(id, waiter);
    co_await waitFor(std::move(waiter));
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
        const mpv_event *event = d.lib->wait_event(d.mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        switch (event->event_id) {
        case MPV_EVENT_COMMAND_REPLY: {
            const auto found = d.commands.find(event->reply_userdata);
            if (found != d.commands.end()) {
                auto waiter = found->second;
                d.commands.erase(found);
                waiter->settle(event->error < 0
                                   ? failure(event->error, mpvError(*d.lib, event->error))
                                   : nullptr);
            }
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            if (qstrcmp(property->name, "metadata") == 0) {
                // Only the current source's own: a title of the stream just replaced is
                // stale.
                if (d.phase != Private::Phase::NoSource && d.started == d.entry && !d.titlesSpoke) {
                    reportStreamTitle(property->format == MPV_FORMAT_NODE
                                          ? titleOf(static_cast<const mpv_node *>(property->data))
                                          : QString());
                }
                break;
            }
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
            } else if (name == "current-ao" && property->format == MPV_FORMAT_STRING &&
                       qstrcmp(*static_cast<const char *const *>(property->data), "null") == 0 &&
                       !d.warnedSilent) {
                // The outputs probe quietly; say it once when none of them could play.
                d.warnedSilent = true;
                qWarning("mpv: no sound output could be opened; playing silently");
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
            d.phase = Private::Phase::Loaded;
            if (d.backBytes > 0) {
                d.trimmer.restart();
                d.fitter.start(kFitPoll);
            }
            watchHlsTitles();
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
            d.fitter.stop();
            const bool isError = end->reason == MPV_END_FILE_REASON_ERROR;
            const int code = isError ? end->error : kStreamEndedCode;
            const Message message = isError ? mpvError(*d.lib, end->error)
                                            : Message{QStringLiteral("播放源已结束"),
                                                      QStringLiteral("The stream ended")};
            if (wasLoading) {
                d.phase = Private::Phase::NoSource;
                d.entry = -1;
                d.settleLoad(failure(code, message));
            } else {
                d.phase = isError ? Private::Phase::NoSource : Private::Phase::Completed;
                if (isError) {
                    d.entry = -1;
                }
            }
            d.settlePlays(failure(code, message));
            d.dropTitles();
            if (isError || wasLoading) {
                reportStreamTitle(QString());
                if (!self) {
                    break;
                }
            }
            updateState();
            // A station never ends on its own: an end the listener did not ask for, whether the
            // origin closed a chunked stream or sent less than the length it declared (mpv
            // reads both as an end of file), is an interruption to reconnect from.
            if (self && !wasLoading) {
                emit errorOccurred(PlayerError{code, message.english,
                                               message.chinese.isEmpty()
                                                   ? std::nullopt
                                                   : std::optional<QString>(message.chinese)});
            }
            break;
        }
        default:
            break;
        }
    }
}

void MpvAudioPlayer::watchHlsTitles() {
    auto &d = *d_;
    auto format = d.node("file-format");
    auto path = d.node("path");
    const bool hls =
        format && format->format == MPV_FORMAT_STRING && qstrcmp(format->u.string, "hls") == 0;
    const QUrl url = path && path->format == MPV_FORMAT_STRING
                         ? QUrl(QString::fromUtf8(path->u.string), QUrl::StrictMode)
                         : QUrl();
    for (auto *value : {&format, &path}) {
        if (*value) {
            d.lib->free_node_contents(&**value);
        }
    }
    if (!hls || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        return;
    }
    // On the source's time line: position 0 plays the timestamp "demuxer-start-time".
    d.titles = new HlsTitleWatcher(
        url, d.headers,
        [this]() -> std::optional<HlsPlaybackPosition> {
            const auto &p = *d_;
            const auto position = p.real("time-pos");
            if (!position) {
                return std::nullopt;
            }
            return HlsPlaybackPosition{*position, p.real("demuxer-start-time"),
                                       p.real("demuxer-cache-time").value_or(*position)};
        },
        this);
    connect(d.titles, &HlsTitleWatcher::titleChanged, this, [this](const QString &title) {
        d_->titlesSpoke = true;
        reportStreamTitle(title);
    });
}
