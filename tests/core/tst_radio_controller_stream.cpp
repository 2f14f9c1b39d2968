/*
 * Plays stations through a RadioController on two players in turn, the one from silentMpvPlayer()
 * and a FakeAudioPlayer, and checks player state, banner text and the error log on disk. One local
 * HTTP server, started before the first test, offers an endless MP3 and a 404. build() makes a new
 * controller for every data row and cleanup() drops it, while the server, messenger, preferences
 * and temporary directory are shared by all rows.
 */
#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/testing/fake_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/controller_test_services.h"
#include "tests/support/coro_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/silent_mpv_player.h"
#include "tests/support/test_audio.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Compares values as JSON text, so a string keeps its quotes: the id gone is matched as six bytes,
// not four.
QByteArray dump(const Json &value) {
    return QByteArray::fromStdString(value.dump());
}

constexpr size_t kChunkBytes = 8192;

} // namespace

// What the controller promises on either player: each test runs on the real player against
// stream origins on 127.0.0.1, and on the fake player driven to the same outcome.
class TestRadioControllerStream : public QObject {
    Q_OBJECT

private:
    // Not owned: the player itself moves into the controller's services. Null on the real-player
    // row, which is what the tests branch on, and usable only until cleanup().
    FakeAudioPlayer *fake_ = nullptr;

    static void players() {
        QTest::addColumn<bool>("fake");
        QTest::newRow("silent mpv") << false;
        QTest::newRow("fake") << true;
    }

    void build(bool fake) {
        std::unique_ptr<AudioPlayer> player;
        fake_ = nullptr;
        if (fake) {
            auto fakePlayer = std::make_unique<FakeAudioPlayer>();
            // Taken before the move, which leaves fakePlayer empty.
            fake_ = fakePlayer.get();
            player = std::move(fakePlayer);
        } else {
            player = silentMpvPlayer();
        }
        // cleanup() has already emptied controller_, so two controllers never share the messenger
        // and preferences.
        controller_ = std::make_unique<RadioController>(
            std::make_unique<RadioApi>(),
            testcontroller::services(std::move(player), preferences_, messenger_,
                                     {dir_.path(), dir_.path()}));
    }

    QTemporaryDir dir_;
    LocalHttpServer server_;
    // Set by the test's thread and read by the server's threads while they stream.
    std::atomic_bool closing_ = false;
    BinaryMessenger messenger_;
    MemoryPreferencesStore preferences_;
    // Declared last and so destroyed first, before the messenger, preferences and directory it
    // works with.
    std::unique_ptr<RadioController> controller_;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
        QVERIFY(dir_.isValid());
        const QByteArray audio = testaudio::makeMp3(dir_.filePath(QStringLiteral("tone.mp3")), 30);
        const std::string bytes(audio.constData(), static_cast<size_t>(audio.size()));

        // A live station: the tone over and over, chunked, until the listener leaves.
        server_.server().Get(
            "/live.mp3", [this, bytes](const httplib::Request &, httplib::Response &response) {
                // The provider runs after this handler has returned, so it holds its own copy of
                // the bytes.
                response.set_chunked_content_provider(
                    "audio/mpeg", [this, bytes](size_t offset, httplib::DataSink &sink) {
                        if (closing_) {
                            return false;
                        }
                        // The offset keeps growing, so the remainder wraps it to the start of the
                        // tone. With 20000 bytes, offset 16384 sends the last 3616, and offset
                        // 20000 starts again at 0.
                        const size_t start = offset % bytes.size();
                        const size_t length = std::min(kChunkBytes, bytes.size() - start);
                        return sink.write(bytes.data() + start, length);
                    });
            });
        server_.server().Get("/gone.mp3",
                             [](const httplib::Request &, httplib::Response &response) {
                                 response.status = 404;
                                 response.set_content("no such station", "text/plain");
                             });
        server_.start();
    }

    void cleanup() {
        // The controller goes first, so that it cannot write to the log after its removal. A
        // record left behind would break the next row, which expects no file or reads the first
        // line.
        controller_.reset();
        QFile::remove(dir_.filePath(QStringLiteral("playback-errors.jsonl")));
    }

    void cleanupTestCase() {
        // Must precede stop(): the live stream has no end of its own, and a listener still
        // connected could hold the server up.
        closing_ = true;
        server_.stop();
    }

    void playsALiveStation_data() { players(); }

    void playsALiveStation() {
        QFETCH(bool, fake);
        build(fake);
        if (fake_) {
            // Otherwise the fake's load stays pending until the test settles it.
            fake_->setLoadsCompleteAtOnce(true);
        }
        const auto live = testcontroller::streamStation(QStringLiteral("live"),
                                                        server_.url(QStringLiteral("/live.mp3")));
        runCoroutine(controller_->play(live, {live}), 30s);
        QVERIFY(controller_->player().playing());
        QCOMPARE(controller_->player().processingState(), ProcessingState::Ready);
        QCOMPARE(controller_->playback().station()->id(), QStringLiteral("live"));
        QVERIFY(!controller_->error());
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("playback-errors.jsonl"))));

        runCoroutine(controller_->togglePlayback(), 10s);
        QVERIFY(!controller_->player().playing());
        QVERIFY(!controller_->playback().playbackWanted());
    }

    void missingStreamIsLoggedAndRetried_data() { players(); }

    void missingStreamIsLoggedAndRetried() {
        QFETCH(bool, fake);
        build(fake);
        const auto gone = testcontroller::streamStation(QStringLiteral("gone"),
                                                        server_.url(QStringLiteral("/gone.mp3")));
        // Started but not yet awaited: the fake has a load to fail only while play() is under way.
        // The real player gets its failure from the server's 404.
        auto play = controller_->play(gone, {gone});
        if (fake_) {
            QTRY_VERIFY_WITH_TIMEOUT(fake_->hasPendingLoad(), 5000);
            fake_->failLoad(-1, QStringLiteral("HTTP 404"));
        }
        runCoroutine(std::move(play), 30s);
        QVERIFY(!controller_->player().playing());
        // Both kinds of failure must end in the same text, the first of three attempts.
        QCOMPARE(controller_->error().value_or(QString()),
                 QStringLiteral("Stream interrupted (load). Reconnecting in 2s (1/3)."));
        QFile log(dir_.filePath(QStringLiteral("playback-errors.jsonl")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const Json record = Json::parse(log.readLine().toStdString());
        QCOMPARE(dump(record["stationId"]), QByteArray(R"("gone")"));
        QCOMPARE(dump(record["code"]), QByteArray(R"("load")"));
    }
};

QTEST_GUILESS_MAIN(TestRadioControllerStream)
#include "tst_radio_controller_stream.moc"
