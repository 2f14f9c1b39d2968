#pragma once

#include "platform/id3_tag.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class Latch;

/// Where the player is on the source's time line, in the player's seconds.
struct HlsPlaybackPosition {
    /// The moment playing now.
    double position = 0;
    /// The source's own timestamp of position 0, in seconds, when the player knows it.
    std::optional<double> startTime;
    /// The newest moment received.
    double liveEdge = 0;
};

/// Follows the song titles of a live HLS stream of packed audio, whose segments each start with
/// an ID3 tag: reloads the media playlist (a master playlist's chosen rendition), reads only the
/// head of each new segment, and announces a segment's title when playback reaches the
/// segment. A segment is placed by its tag's transport-stream timestamp once the player knows
/// the stream's start time; one whose tag has no timestamp, by its distance from the live edge.
///
/// Everything it reads is bounded, and a failure never reaches the caller: the watcher retries
/// later, waiting longer each time, and gives up quietly on a stream whose segments carry no
/// tag or are encrypted. Destroying it ends its requests.
class HlsTitleWatcher : public QObject {
    Q_OBJECT

public:
    using PositionSource = std::function<std::optional<HlsPlaybackPosition>()>;

    /// The most bytes read of a segment.
    static constexpr qsizetype kHeadBytes = qsizetype{8} * 1024;
    /// The segments of the first load whose titles are read: the player starts that close to
    /// the live edge.
    static constexpr int kFirstSegments = 4;
    /// The most segment heads read per playlist load; the rest wait for the next load.
    static constexpr int kHeadsPerLoad = 8;
    /// How many segments in a row may come without a tag before the watcher gives up, while it
    /// has found none yet.
    static constexpr int kUntaggedSegments = 3;
    /// Segments kept for a position the player returns to: half an hour of short segments.
    static constexpr qsizetype kMaxTimeline = 1024;
    /// How often the position is compared with the titles' moments.
    static constexpr std::chrono::milliseconds kTick{250};

    /// Starts at once. `playlist` is the URL the player loaded, with the request header fields
    /// it sends; `position` reads the player's position, none while it has none.
    HlsTitleWatcher(QUrl playlist, QHash<QString, QString> headers, PositionSource position,
                    QObject *parent = nullptr);
    ~HlsTitleWatcher() override;

    /// The retry delay after `failures` failures in a row: doubling from 1 s, at most 60 s.
    [[nodiscard]] static std::chrono::milliseconds backOff(int failures);
    /// The player's position of a segment's first audio, from its 90 kHz timestamp and the
    /// source's start time in seconds; both wrap at 2^33 ticks.
    [[nodiscard]] static double positionOf(std::int64_t timestamp, double startTime);

signals:
    /// The title of the segment playing now; empty when that segment names an empty title or
    /// its title could not be read.
    void titleChanged(const QString &title);

private:
    struct Entry {
        QString title;
        std::int64_t sequence = 0;
        std::optional<std::int64_t> timestamp;
        /// Seconds from the segment's start to the live edge, when it was read.
        double fromLiveEdge = 0;
        /// The segment's length.
        double seconds = 0;
        /// The player's position of the segment, once known.
        std::optional<double> due;
        /// What the player added to the timestamp: the sum of the resets before the segment.
        double offset = 0;
    };

    QCoro::Task<> run();
    /// Up to `maxBytes` of the body; throws on a failure, a status other than 200/206 or a
    /// stop.
    QCoro::Task<QByteArray> fetch(QUrl url, qsizetype maxBytes, std::optional<QString> range);
    QCoro::Task<> pause(std::chrono::milliseconds delay);
    void add(Entry entry);
    void tick();
    /// Places a timestamped entry after `previous`, the last one placed by its timestamp.
    static void placeAfter(Entry &entry, const Entry *previous, double startTime);

    QUrl playlist_;
    QHash<QString, QString> headers_;
    PositionSource position_;
    std::unique_ptr<HttpClient> client_;
    QTimer ticker_;
    QTimer sleeper_;
    QPointer<Latch> awake_;
    std::deque<Entry> timeline_;
    std::optional<QString> announced_;
};
