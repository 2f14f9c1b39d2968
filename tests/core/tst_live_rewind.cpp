#include "base/errors/app_errors.h"
#include "core/rewind/live_rewind.h"
#include "core/settings/preference_keys.h"
#include "platform/clock.h"
#include "platform/mpv_audio_player.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "recording/recording_library.h"
#include "tests/support/coro_test.h"
#include "tests/support/paced_audio_server.h"
#include "tools/standin/server/standin_server.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Tells a fixed time.
class FixedClock : public Clock {
public:
    [[nodiscard]] QDateTime now() const override {
        return QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9));
    }
};

// What a listener may notice against what the station itself sends, the station's own clock
// being the measure: the bar against the distance actually heard, and where "Back to live" and
// "Keep what you just heard" end against what the station sends at that moment.
constexpr double kBarError = 1.0;
constexpr double kLiveLag = 1.5;
// The live station plays this long before it is rewound by kRewindSeconds, then plays on
// rewound for kPlayOnMs before going back to live.
constexpr int kHeardFirst = 65;
constexpr double kRewindSeconds = 60;
constexpr int kPlayOnMs = 20'000;
constexpr int kKeepMinutes = 1;
// Longer than the test plays: no stretch of the station's noise is sent twice.
constexpr int kNoiseSeconds = 150;
// Each figure is the least of a few looks a little apart: a look that the busy machine delayed
// between reading the position and the clock only ever reads more behind.
constexpr int kLooks = 8;
constexpr int kLookApartMs = 250;
// Time for the player to get under way after "Back to live" before it is looked at.
constexpr int kSettleMs = 1000;
// A piece of the kept file's end to find in what the station sent.
constexpr qsizetype kTailBytes = 256;

} // namespace

class TestLiveRewind : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void minutesComeFromTheirOwnPreference_data();
    void minutesComeFromTheirOwnPreference();
    void minutesOutsideTheRangeAreRefused();
    void refusedStoreKeepsTheMinutesForThisRun();
    void rewindAndLiveStayInsideTheBuffer();
    void nothingBufferedIsRefused();
    void keptMinutesAreListedAsARecording();
    void rewoundPlaybackKeepsUpWithTheStation();

private:
    std::unique_ptr<StandinServer> server_;
    QTemporaryDir dir_;
    FixedClock clock_;
};

void TestLiveRewind::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(dir_.isValid());
    server_ = std::make_unique<StandinServer>();
    server_->start();
}

void TestLiveRewind::minutesComeFromTheirOwnPreference_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("minutes");
    QTest::newRow("none") << QString() << 10;
    QTest::newRow("off") << QStringLiteral("0") << 0;
    QTest::newRow("thirty") << QStringLiteral("30") << 30;
    QTest::newRow("too many") << QStringLiteral("31") << 10;
    QTest::newRow("negative") << QStringLiteral("-1") << 10;
    QTest::newRow("not a number") << QStringLiteral("ten") << 10;
}

void TestLiveRewind::minutesComeFromTheirOwnPreference() {
    QFETCH(QString, stored);
    QFETCH(int, minutes);
    MemoryPreferencesStore preferences;
    if (!stored.isNull()) {
        preferences.values.insert(preferencekeys::rewindMinutes(), stored);
    }
    FakeAudioPlayer player;
    LiveRewind rewind(player, preferences, clock_, dir_.filePath(QStringLiteral("recordings")),
                      dir_.filePath(QStringLiteral("cache")));
    rewind.load();
    QCOMPARE(rewind.minutes(), minutes);
    // Nothing else of the device's settings is touched.
    QCOMPARE(preferences.values.size(), stored.isNull() ? 0 : 1);
}

void TestLiveRewind::minutesOutsideTheRangeAreRefused() {
    MemoryPreferencesStore preferences;
    FakeAudioPlayer player;
    LiveRewind rewind(player, preferences, clock_, {}, {});
    rewind.load();
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, rewind.setMinutes(31));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, rewind.setMinutes(-1));
    QCOMPARE(rewind.minutes(), 10);
    rewind.setMinutes(25);
    QCOMPARE(preferences.values.value(preferencekeys::rewindMinutes()), QStringLiteral("25"));
}

void TestLiveRewind::refusedStoreKeepsTheMinutesForThisRun() {
    MemoryPreferencesStore preferences;
    preferences.refuseWrites = true;
    FakeAudioPlayer player;
    LiveRewind rewind(player, preferences, clock_, {}, {});
    QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error, rewind.setMinutes(5));
    QCOMPARE(rewind.minutes(), 5);
}

void TestLiveRewind::rewindAndLiveStayInsideTheBuffer() {
    MemoryPreferencesStore preferences;
    FakeAudioPlayer player;
    player.setBuffer(PlayerBuffer{100, 400, 398, QStringLiteral("mp3")});
    LiveRewind rewind(player, preferences, clock_, {}, {});
    QVERIFY(!rewind.behindLive());
    runCoroutine(rewind.rewind(60));
    QCOMPARE(player.buffer()->position, 340.0);
    QVERIFY(rewind.behindLive());
    // Further back than the buffer reaches: its oldest moment.
    runCoroutine(rewind.rewind(3600));
    QCOMPARE(player.buffer()->position, 100.0);
    runCoroutine(rewind.backToLive());
    QCOMPARE(player.buffer()->position, 400.0);
    QVERIFY(!rewind.behindLive());
}

void TestLiveRewind::nothingBufferedIsRefused() {
    MemoryPreferencesStore preferences;
    FakeAudioPlayer player;
    LiveRewind rewind(player, preferences, clock_, dir_.filePath(QStringLiteral("none")), {});
    runCoroutine([&]() -> QCoro::Task<> {
        CO_VERIFY_THROWS(rewind.rewind(10), StateError);
        CO_VERIFY_THROWS(rewind.backToLive(), StateError);
        CO_VERIFY_THROWS(rewind.keepLast(2, QStringLiteral("id"), QStringLiteral("Name")),
                         StateError);
        // A codec no recording holds.
        player.setBuffer(PlayerBuffer{0, 300, 299, QStringLiteral("opus")});
        CO_VERIFY_THROWS(rewind.keepLast(2, QStringLiteral("id"), QStringLiteral("Name")),
                         StateError);
    }());
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("none"))));
}

void TestLiveRewind::keptMinutesAreListedAsARecording() {
    MemoryPreferencesStore preferences;
    MpvAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.extraOptions = {{QStringLiteral("ao-null-untimed"), QStringLiteral("yes")}};
    MpvAudioPlayer player(options);
    const QString recordings = dir_.filePath(QStringLiteral("recordings"));
    const QString cache = dir_.filePath(QStringLiteral("cache"));
    LiveRewind rewind(player, preferences, clock_, recordings, cache);
    rewind.load();

    const CatalogueStation *station = nullptr;
    for (const auto &candidate : server_->catalogue().stations()) {
        if (candidate.kind == StreamKind::Mp3) {
            station = &candidate;
            break;
        }
    }
    QVERIFY(station);
    QUrl url =
        server_->url(QStringLiteral("/streams/%1.mp3").arg(QString::fromStdString(station->id)));
    url.setQuery(QStringLiteral("burst=150"));
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player.load(url);
        co_await player.play();
    }());
    QTRY_VERIFY_WITH_TIMEOUT(player.buffer() && player.buffer()->position > 130, 60'000);

    RecordingInfo info;
    runCoroutine(
        [&]() -> QCoro::Task<> {
            info = co_await rewind.keepLast(2, QString::fromStdString(station->id),
                                            QStringLiteral("Night / Owl"));
        }(),
        60s);
    QCOMPARE(info.seconds, std::int64_t(120));
    QCOMPARE(info.format, QStringLiteral("mp3"));
    QCOMPARE(info.reason, QStringLiteral("completed"));
    // Heard from two minutes before now.
    QCOMPARE(info.startedAt, clock_.now().addSecs(-120));
    QVERIFY(info.path.startsWith(recordings + QStringLiteral("/2026-03-01/")));
    QVERIFY(info.path.endsWith(QStringLiteral("_14-03-09.mp3")));
    QVERIFY(QFile::exists(info.path + QStringLiteral(".json")));
    // The work file is gone from the cache folder.
    QCOMPARE(QDir(cache).entryList(QDir::Files), QStringList());

    QList<SavedRecording> listed;
    runCoroutine([&]() -> QCoro::Task<> {
        listed = co_await RecordingLibrary(recordings, nullptr).list();
    }());
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().file, info.path);
    QCOMPARE(listed.first().stationName, QStringLiteral("Night / Owl"));
    QCOMPARE(listed.first().seconds, std::int64_t(120));
    QCOMPARE(listed.first().bytes, info.bytes);
    QCOMPARE(listed.first().startedAt, info.startedAt);
}

// Rewound more than ten seconds, the player stopped reading the station: the bar shrank, and
// "Back to live" and the minutes kept ended far behind what the station sends. The station here
// sends at exactly its own pace from the moment it is asked (no first burst), so what it sends
// "now" is its audio of (now - its start) seconds.
void TestLiveRewind::rewoundPlaybackKeepsUpWithTheStation() {
    const QString media = dir_.filePath(QStringLiteral("paced"));
    QVERIFY(QDir().mkpath(media));
    PacedAudioServer station(media, kNoiseSeconds);
    MemoryPreferencesStore preferences;
    MpvAudioPlayer::Options options;
    options.audioOutput = QStringLiteral("null");
    options.networkTimeout = 10s;
    MpvAudioPlayer player(options);
    const QString recordings = dir_.filePath(QStringLiteral("live-recordings"));
    LiveRewind rewind(player, preferences, clock_, recordings,
                      dir_.filePath(QStringLiteral("live-cache")));
    rewind.load();
    runCoroutine([&]() -> QCoro::Task<> {
        co_await player.load(station.url(QStringLiteral("/noise.mp3")));
        co_await player.play();
    }());

    // The station's stream time now, by its own clock.
    const auto sending = [&station] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - station.startedAt())
            .count();
    };
    const auto heardBehind = [&] { return sending() - rewind.buffer()->position; };
    // The least over a few looks of how far the player is behind the station, and of how far
    // the bar's distance is off from that.
    struct Figures {
        double behind = 1e9;
        double barError = 1e9;
    };
    const auto look = [&] {
        Figures least;
        for (int i = 0; i < kLooks; ++i) {
            const auto held = rewind.buffer();
            const double behind = sending() - held->position;
            least.behind = std::min(least.behind, behind);
            least.barError =
                std::min(least.barError, std::abs((held->end - held->position) - behind));
            QTest::qWait(kLookApartMs);
        }
        return least;
    };

    QTRY_VERIFY_WITH_TIMEOUT(rewind.buffer() && rewind.buffer()->position > kHeardFirst,
                             (kHeardFirst + 60) * 1000);
    const Figures live = look();
    qInfo("live: %.2f s behind the station, the bar off by %.2f s", live.behind, live.barError);

    runCoroutine(rewind.rewind(kRewindSeconds));
    QTRY_VERIFY_WITH_TIMEOUT(heardBehind() > kRewindSeconds / 2, 20'000);
    const Figures rewound = look();
    qInfo("rewound %.0f s: %.2f s behind, the bar off by %.2f s", kRewindSeconds, rewound.behind,
          rewound.barError);
    QVERIFY2(rewound.barError <= kBarError, qPrintable(QString::number(rewound.barError)));

    // Played on rewound: the station's stream is still read at its own pace.
    QTest::qWait(kPlayOnMs);
    const Figures later = look();
    qInfo("played on %d s: %.2f s behind, the bar off by %.2f s", kPlayOnMs / 1000, later.behind,
          later.barError);
    QVERIFY2(later.barError <= kBarError, qPrintable(QString::number(later.barError)));

    runCoroutine(rewind.backToLive());
    QTRY_VERIFY_WITH_TIMEOUT(heardBehind() < kRewindSeconds / 2, 20'000);
    QTest::qWait(kSettleMs);
    const Figures back = look();
    qInfo("back to live: %.2f s behind the station, the bar off by %.2f s", back.behind,
          back.barError);
    QVERIFY(!rewind.behindLive());
    QVERIFY2(back.behind <= kLiveLag, qPrintable(QString::number(back.behind)));

    // What was just heard ends where the listener is: at the live edge.
    const double sentAtClick = sending();
    RecordingInfo info;
    runCoroutine(
        [&]() -> QCoro::Task<> {
            info = co_await rewind.keepLast(kKeepMinutes, QStringLiteral("paced"),
                                            QStringLiteral("Paced"));
        }(),
        60s);
    QCOMPARE(info.seconds, std::int64_t(kKeepMinutes * 60));
    QFile kept(info.path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray tail = kept.readAll().right(kTailBytes);
    const QByteArray sent = station.sentAudio();
    const qsizetype at = sent.indexOf(tail);
    QVERIFY2(at >= 0 && sent.lastIndexOf(tail) == at, "the kept end is not in what was sent");
    const double keptEnd = double(at + kTailBytes) / PacedAudioServer::kBytesPerSecond;
    qInfo("kept %lld s ending %.2f s before what the station sent at the click",
          static_cast<long long>(info.seconds), sentAtClick - keptEnd);
    QVERIFY2(sentAtClick - keptEnd <= kLiveLag && keptEnd <= sentAtClick,
             qPrintable(QString::number(sentAtClick - keptEnd)));

    // Gone back again from where "Back to live" landed: the bar still counts from the station.
    runCoroutine(rewind.rewind(kRewindSeconds));
    QTRY_VERIFY_WITH_TIMEOUT(heardBehind() > kRewindSeconds / 2, 20'000);
    const Figures again = look();
    qInfo("rewound again: %.2f s behind, the bar off by %.2f s", again.behind, again.barError);
    QVERIFY2(again.barError <= kBarError, qPrintable(QString::number(again.barError)));
    player.dispose();
}

QTEST_GUILESS_MAIN(TestLiveRewind)
#include "tst_live_rewind.moc"
