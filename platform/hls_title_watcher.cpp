/*
 * Reads song titles from the segments of an HLS stream and announces one when playback gets there.
 * Two activities share the timeline: the coroutine run() loads the playlist, fetches segment heads
 * and adds entries, while a timer calls tick(), which places entries on the player's clock and
 * picks the one playing now. Entries have to be added in playlist order, because a timestamped one
 * is placed relative to the one before it. The loop can outlive the watcher, so after a wait it
 * checks a QPointer before touching members. When the loop ends, the timer goes on working with
 * the titles already read.
 */
#include "platform/hls_title_watcher.h"

#include "platform/detached_task.h"
#include "platform/hls/hls_error.h"
#include "platform/hls/hls_media_parser.h"
#include "platform/hls/hls_playlist.h"
#include "platform/latch.h"
#include "platform/net/http_client.h"
#include "platform/with_time_limit.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// 2^33 ticks at 90 kHz last about 26.5 hours, so a long-running stream does pass the wrap.
constexpr std::int64_t kWrap = std::int64_t{1} << 33;
constexpr double kTicksPerSecond = 90000.0;
// A title is due a little early rather than a frame late.
constexpr double kLeadSeconds = 0.1;
constexpr auto kConnectLimit = 10s;
// Applies to each wait for the response head or a chunk, not to a whole transfer.
constexpr auto kTransferLimit = 15s;
constexpr auto kFirstRetry = 1s;
constexpr auto kLastRetry = 60s;
constexpr auto kShortestReload = 1s;
constexpr auto kLongestReload = 10s;
constexpr std::int64_t kUsualTargetSeconds = 6;
// A master playlist may point at another before the media playlist.
constexpr int kMaxVariantHops = 2;
constexpr int kMaxRedirects = 5;
constexpr double kMaxSegmentSeconds = 3600;
// A timestamp this far before where its segment should start is a reset of the source's clock,
// not a rounded EXTINF.
constexpr double kResetSeconds = 1.0;

// Unlike hlsDurationCeiling(), keeps the fraction and does not throw: an unreadable or negative
// duration counts as 0. An entry of length 0 covers no moment, so tick() does not pick it.
double segmentSeconds(const QString &duration) {
    bool ok = false;
    const double seconds = duration.trimmed().toDouble(&ok);
    return ok && std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMaxSegmentSeconds) : 0.0;
}

// The head of a segment's bytes: the first kHeadBytes of its own range when it has one.
QString headRange(const std::optional<QString> &range) {
    std::int64_t first = 0;
    std::int64_t last = HlsTitleWatcher::kHeadBytes - 1;
    if (range) {
        // At most 18 digits fit 64 bits with room to spare, so neither the conversion nor adding
        // kHeadBytes can overflow.
        static const QRegularExpression pattern(QStringLiteral(R"(^bytes=(\d{1,18})-(\d{1,18})$)"));
        const auto match = pattern.match(*range);
        if (!match.hasMatch()) {
            throw HlsError(HlsError::Kind::Format, QStringLiteral("Invalid HLS byte range"));
        }
        first = match.captured(1).toLongLong();
        // A range shorter than the head keeps its own end. For example, bytes=1000-99999 becomes
        // bytes=1000-9191, and bytes=1000-1499 stays as it is.
        last = std::min(match.captured(2).toLongLong(), first + HlsTitleWatcher::kHeadBytes - 1);
    }
    return QStringLiteral("bytes=%1-%2").arg(first).arg(last);
}

} // namespace

HlsTitleWatcher::HlsTitleWatcher(QUrl playlist, QHash<QString, QString> headers,
                                 PositionSource position, QObject *parent)
    : QObject(parent), playlist_(std::move(playlist)), headers_(std::move(headers)),
      position_(std::move(position)),
      client_(std::make_unique<HttpClient>(HttpClientOptions{kConnectLimit, QString()})) {
    ticker_.setInterval(kTick);
    connect(&ticker_, &QTimer::timeout, this, &HlsTitleWatcher::tick);
    sleeper_.setSingleShot(true);
    connect(&sleeper_, &QTimer::timeout, this, [this] {
        if (awake_) {
            awake_->open();
        }
    });
    // Has to come last: a QCoro task starts running when it is called, so run() uses the client
    // before this constructor returns.
    runDetached(this, run());
}

// The loop may be waiting for the network or in pause(); closing the client addresses the first
// and opening the latch the second.
HlsTitleWatcher::~HlsTitleWatcher() {
    // The loop resumes later, finds the watcher gone and ends.
    client_->close();
    if (awake_) {
        awake_->open();
    }
}

std::chrono::milliseconds HlsTitleWatcher::backOff(int failures) {
    std::chrono::milliseconds delay = kFirstRetry;
    // Stops doubling once the cap is reached, so a large count cannot overflow the delay. Six
    // failures give 32 s; seven give 64 s, cut to 60 s.
    for (int i = 1; i < failures && delay < kLastRetry; ++i) {
        delay *= 2;
    }
    return std::min<std::chrono::milliseconds>(delay, kLastRetry);
}

double HlsTitleWatcher::positionOf(std::int64_t timestamp, double startTime) {
    const auto start = static_cast<std::int64_t>(std::llround(startTime * kTicksPerSecond));
    // C++ keeps the sign of the dividend in %, so kWrap is added and the remainder taken again to
    // get a value from 0 up to kWrap.
    std::int64_t ticks = ((timestamp - start) % kWrap + kWrap) % kWrap;
    // The upper half of the circle means "before the start". With a start time of 95443 s and a
    // timestamp of 25408, just past the wrap, the difference comes to 90000 ticks, which is 1 s
    // after the start and not 26 hours before it.
    if (ticks >= kWrap / 2) {
        ticks -= kWrap;
    }
    return static_cast<double>(ticks) / kTicksPerSecond;
}

QCoro::Task<> HlsTitleWatcher::pause(std::chrono::milliseconds delay) {
    const QPointer<HlsTitleWatcher> self(this);
    // The latch is a child of the watcher and goes with it, so it may be touched after the wait
    // only while self is set. Either sleeper_ or the destructor opens it through awake_.
    auto *latch = new Latch(this);
    awake_ = latch;
    sleeper_.start(delay);
    co_await latch->wait();
    if (self) {
        latch->deleteLater();
    }
}

// Members are used only before the first co_await; after that the watcher may be gone, and only
// locals and parameters are touched.
QCoro::Task<QByteArray> HlsTitleWatcher::fetch(QUrl url, qsizetype maxBytes,
                                               std::optional<QString> range) {
    HttpRequest request;
    request.url = std::move(url);
    request.followRedirects = true;
    request.maxRedirects = kMaxRedirects;
    request.bufferLimit = maxBytes;
    for (auto it = headers_.constBegin(); it != headers_.constEnd(); ++it) {
        request.headers.set(it.key().toUtf8(), it.value().toUtf8());
    }
    if (range) {
        request.headers.set("range", range->toUtf8());
    }
    const std::unique_ptr<HttpResponse> response = client_->send(request);
    co_await withTimeLimit(response->connected(), kConnectLimit);
    const HttpResponseHead head = co_await withTimeLimit(response->head(), kTransferLimit);
    // 200 is accepted beside 206 because a server may ignore the Range header. Any other status
    // throws, and run() retries it like a network failure.
    if (head.status != 200 && head.status != 206) {
        throw HlsError(HlsError::Kind::Http, QStringLiteral("HLS HTTP %1").arg(head.status));
    }
    QByteArray body;
    // A server that ignores the range sends the whole segment: only its head is kept.
    while (body.size() < maxBytes) {
        const auto chunk = co_await withTimeLimit(response->readChunk(), kTransferLimit);
        if (!chunk) {
            break;
        }
        // Cuts the last chunk, so the body never exceeds maxBytes; it is shorter when the response
        // ends first.
        body.append(chunk->first(std::min(chunk->size(), maxBytes - body.size())));
    }
    co_return body;
}

QCoro::Task<> HlsTitleWatcher::run() {
    const QPointer<HlsTitleWatcher> self(this);
    QUrl media = playlist_;
    bool isMedia = false;
    int hops = 0;
    // Sequence number of the last segment dealt with. It outlives each load, because successive
    // loads of a live playlist list many of the same segments again.
    std::optional<std::int64_t> lastRead;
    std::optional<std::int64_t> failedHead;
    int failures = 0;
    int untagged = 0;
    bool tagged = false;
    while (self) {
        std::chrono::milliseconds wait = kFirstRetry;
        try {
            const QByteArray body = co_await fetch(media, kHlsMaxPlaylistBytes, std::nullopt);
            if (!self) {
                co_return;
            }
            const QStringList lines = hlsPlaylistLines(body);
            if (!isMedia) {
                if (const auto choice = hlsVariantChoice(lines)) {
                    // Two hops are followed, so a master may lead to a master and then to the
                    // media playlist; a third choice ends the loop.
                    if (++hops > kMaxVariantHops) {
                        co_return;
                    }
                    media = hlsResolve(media, *choice);
                    // Loads the chosen playlist at once, without the pause. The address stays in
                    // media, so later reloads go straight there.
                    continue;
                }
                isMedia = true;
            }
            HlsMediaParser parser(media);
            std::vector<HlsSegmentLine> segments;
            for (const QString &line : lines) {
                if (auto segment = parser.feed(line)) {
                    segments.push_back(std::move(*segment));
                }
            }
            // Entry i is the time from the start of segment i to the end of the playlist.
            // Durations 6, 6 and 4 give 16, 10, 4 and 0.
            std::vector<double> fromEnd(segments.size() + 1, 0.0);
            for (std::size_t i = segments.size(); i-- > 0;) {
                fromEnd[i] = fromEnd[i + 1] + segmentSeconds(segments[i].duration);
            }
            std::size_t next = 0;
            if (lastRead) {
                while (next < segments.size() && segments[next].sequence <= *lastRead) {
                    ++next;
                }
            } else if (!parser.hasEndList() && segments.size() > kFirstSegments) {
                // In a live playlist of 10 segments reading starts at index 6. One with an end
                // list is read from its first segment, since playback may start there.
                next = segments.size() - kFirstSegments;
            }
            const std::size_t end = std::min(segments.size(), next + kHeadsPerLoad);
            for (; next < end; ++next) {
                const HlsSegmentLine &segment = segments[next];
                // The tag of an encrypted segment cannot be read, and fragmented MP4 carries
                // none.
                if (segment.key || segment.map) {
                    co_return;
                }
                QByteArray head;
                // The first failure is passed to the outer handler, which backs off. lastRead has
                // not moved by then, so the next load comes back to this segment. The watcher may
                // already be gone in this handler, so it touches only locals.
                try {
                    head = co_await fetch(segment.uri, kHeadBytes, headRange(segment.range));
                } catch (...) {
                    // Tried again with the next load; a second failure leaves the segment's
                    // title unknown rather than holding up every segment after it.
                    if (failedHead != segment.sequence) {
                        failedHead = segment.sequence;
                        throw;
                    }
                }
                if (!self) {
                    co_return;
                }
                // Set before the tag is looked at, so that a segment without a tag or title is not
                // fetched again.
                lastRead = segment.sequence;
                if (failedHead == segment.sequence) {
                    // No line rather than the title of the song before.
                    add(Entry{QString(), segment.sequence, std::nullopt, fromEnd[next],
                              segmentSeconds(segment.duration), std::nullopt, 0});
                    continue;
                }
                const auto tag = Id3Tag::parse(head);
                const auto title = tag ? tag->streamTitle() : std::nullopt;
                if (!tag) {
                    // Once one tag has been found, segments without a tag are merely skipped,
                    // however many follow. Until then the count runs on across loads.
                    if (!tagged && ++untagged >= kUntaggedSegments) {
                        co_return;
                    }
                    continue;
                }
                tagged = true;
                // A tag that names no title adds no entry, so the title before it stays. A tag
                // with an empty title does add one, which clears the title.
                if (title) {
                    add(Entry{*title, segment.sequence, tag->timestamp, fromEnd[next],
                              segmentSeconds(segment.duration), std::nullopt, 0});
                }
            }
            // Nothing more will be listed and every head was read. With more than kHeadsPerLoad
            // left, the loop goes on to another load instead.
            if (parser.hasEndList() && next == segments.size()) {
                co_return;
            }
            failures = 0;
            const std::int64_t target = parser.targetDuration().value_or(kUsualTargetSeconds);
            // Waits half the target duration: 6 s gives 3 s, 0 gives the shortest reload and 60 s
            // is cut to 10 s. The inner clamp comes before the multiplication, so a huge target
            // from the playlist cannot overflow.
            wait = std::clamp<std::chrono::milliseconds>(
                std::chrono::milliseconds(std::clamp<std::int64_t>(target, 0, 60) * 500),
                kShortestReload, kLongestReload);
        } catch (const HlsError &error) {
            // Kept apart from the other kinds because it ends the loop for good, while a malformed
            // playlist or an HTTP error is tried again later.
            if (error.kind() == HlsError::Kind::Unsupported) {
                co_return;
            }
            wait = backOff(++failures);
        } catch (...) {
            wait = backOff(++failures);
        }
        if (!self) {
            co_return;
        }
        co_await pause(wait);
    }
}

// Drops the oldest entries beyond the limit. The ticker first starts here, so nothing is polled
// before there is an entry. The immediate tick() matters for entries without a timestamp, whose
// distance from the live edge was measured in the load just made.
void HlsTitleWatcher::add(Entry entry) {
    timeline_.push_back(std::move(entry));
    while (timeline_.size() > static_cast<std::size_t>(kMaxTimeline)) {
        timeline_.pop_front();
    }
    if (!ticker_.isActive()) {
        ticker_.start();
    }
    tick();
}

// Requires a timestamp on the entry and, when there is a previous one, its due time. Say the
// previous segment is due at 100 s, lasts 6 s, and the clock reset puts this one at 20 s: it moves
// to 106 s with an offset of 86 s. The next, at 26 s by its timestamp, inherits that offset and
// lands at 112 s.
void HlsTitleWatcher::placeAfter(Entry &entry, const Entry *previous, double startTime) {
    double due = positionOf(*entry.timestamp, startTime);
    if (previous) {
        // The player lays audio whose timestamps went back (a discontinuity) right after what
        // it had, and keeps that shift for what follows.
        entry.offset = previous->offset;
        due += entry.offset;
        // Multiplying by the sequence gap allows for segments between the two that have no entry.
        // At least one length is counted, even when the numbers do not rise.
        const double follows =
            *previous->due + previous->seconds * static_cast<double>(std::max<std::int64_t>(
                                                     entry.sequence - previous->sequence, 1));
        if (due < follows - kResetSeconds) {
            entry.offset += follows - due;
            due = follows;
        }
    }
    entry.due = due;
}

// Runs in two passes: first it places entries that have no due time yet, then it looks for the one
// playing. Without a position neither happens and the entries wait. A due time, once set, is not
// computed again.
void HlsTitleWatcher::tick() {
    const auto now = position_ ? position_() : std::nullopt;
    if (!now) {
        return;
    }
    // A timestamp waits for the player's start time however long that takes: the newest audio
    // received lags the playlist while the player still fetches its first segments, so placed
    // against it their titles would show early.
    const Entry *previous = nullptr;
    for (Entry &entry : timeline_) {
        if (entry.timestamp) {
            if (!now->startTime) {
                continue;
            }
            if (!entry.due) {
                placeAfter(entry, previous, *now->startTime);
            }
            previous = &entry;
        } else if (!entry.due) {
            // With a live edge of 120 s, an entry 18 s before it is due at 102 s.
            entry.due = now->liveEdge - entry.fromLiveEdge;
        }
    }
    // Between segments not read (yet), the title stays as it is.
    const double at = now->position + kLeadSeconds;
    const Entry *playing = nullptr;
    // Where entries overlap, the one with the latest due time wins, and on a tie the one added
    // later. All are searched, so the title also follows a player that seeks back.
    for (const Entry &entry : timeline_) {
        if (entry.due && *entry.due <= at && at < *entry.due + entry.seconds &&
            (!playing || *entry.due >= *playing->due)) {
            playing = &entry;
        }
    }
    // announced_ holds no value at first, so even an empty title is announced when it is the
    // first.
    if (playing && playing->title != announced_) {
        // Recorded before the signal, so a handler that leads back into tick() does not get the
        // same title twice.
        announced_ = playing->title;
        emit titleChanged(playing->title);
    }
}
