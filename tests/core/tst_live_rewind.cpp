#include "base/errors/app_errors.h"
#include "core/rewind/live_rewind.h"
#include "core/settings/preference_keys.h"
#include "platform/clock.h"
#include "platform/mpv_audio_player.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "recording/recording_library.h"
#include "tests/support/coro_test.h"
#include "tools/standin/server/standin_server.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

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

QTEST_GUILESS_MAIN(TestLiveRewind)
#include "tst_live_rewind.moc"
