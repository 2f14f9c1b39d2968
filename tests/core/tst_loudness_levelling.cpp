#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "embedding/binary_messenger.h"
#include "platform/mpv_audio_player.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/controller_test_services.h"
#include "tests/support/coro_test.h"
#include "tools/standin/server/standin_server.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// mpv writes what it would play as 16-bit stereo at 44.1 kHz.
constexpr qint64 kBytesPerSecond = qint64(44100) * 2 * 2;
// Each station plays this long; the loudness is measured over its last kMeasuredSeconds, once
// the leveller has settled on the station.
constexpr int kPlayedSeconds = 10;
// Leaves the first 10 - 4 = 6 seconds for settling. It has to stay below kPlayedSeconds, or the
// measured stretch would reach back into the station before.
constexpr int kMeasuredSeconds = 4;

// The integrated loudness (LUFS) of `seconds` of the raw output from `from` seconds on.
double loudness(const QString &path, double from, double seconds) {
    QProcess ffmpeg;
    // ffmpeg logs the ebur128 figures to standard error, so both channels are read as one.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // Raw PCM has no header, so the sample format, rate and channels must be given before -i and
    // must match the options set on the player. -ss and -t also stand before -i and so select a
    // stretch of the input.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-nostats", "-f", "s16le", "-ar", "44100", "-ac", "2", "-ss",
                  QString::number(from), "-t", QString::number(seconds), "-i", path, "-af",
                  "ebur128", "-f", "null", "-"});
    // Also false when ffmpeg can't be started. The 0 returned here, or below when no figure is
    // found, is louder than the -5 LUFS limit in the levelling test, so a failed measurement fails
    // that test.
    if (!ffmpeg.waitForFinished(60000)) {
        return 0;
    }
    const QString output = QString::fromUtf8(ffmpeg.readAll());
    static const QRegularExpression kIntegrated(QStringLiteral(R"(I:\s+(-?[0-9.]+) LUFS)"));
    QRegularExpressionMatchIterator matches = kIntegrated.globalMatch(output);
    // The filter logs a running value as it goes and the final one in its summary at the end, so
    // the last match is the one that covers the whole stretch.
    double last = 0;
    while (matches.hasNext()) {
        last = matches.next().captured(1).toDouble();
    }
    return last;
}

} // namespace

// Even loudness on the real player: two stand-in stations mastered 12 dB apart are played
// through the app, mpv's output is written to a file, and ffmpeg measures it.
class TestLoudnessLevelling : public QObject {
    Q_OBJECT

private:
    // Shared by all tests of the class, because the stations picked below are reached through its
    // address.
    std::unique_ptr<StandinServer> standin_;
    std::optional<Station> loud_;
    std::optional<Station> quiet_;

private slots:
    void initTestCase() {
        // Sends the standard Qt paths to test locations, away from the settings and data of the
        // user.
        QStandardPaths::setTestModeEnabled(true);
        standin_ = std::make_unique<StandinServer>();
        standin_->start();
        for (const auto &station : standin_->catalogue().stations()) {
            // Both stations are of the same stream kind, so the comparison isn't between two
            // codecs.
            if (station.kind != StreamKind::Mp3) {
                continue;
            }
            const Json json = Catalogue::toJson(station, standin_->origin());
            // Tune 3 is the stand-in's quiet one.
            if (station.tune == 3 && !quiet_) {
                quiet_.emplace(Station::fromJson(json));
            } else if (station.tune == 0 && !loud_) {
                loud_.emplace(Station::fromJson(json));
            }
        }
        // A failure here makes QTest skip the test functions, so they can dereference both
        // stations without checking.
        QVERIFY(loud_ && quiet_);
    }

    void cleanupTestCase() { standin_.reset(); }

    void levellingBringsStationsTogether_data() {
        QTest::addColumn<bool>("levelling");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }

    void levellingBringsStationsTogether() {
        QFETCH(bool, levelling);
        QTemporaryDir folder;
        // Declared before the controller, the folder is destroyed after it, so the directory
        // outlives the player that writes into it.
        const QString output = folder.filePath("output.raw");
        MpvAudioPlayer::Options options;
        options.audioOutput = QStringLiteral("pcm");
        // Without a WAV header, byte 0 is the first sample and size / kBytesPerSecond is the time
        // in seconds. The format, rate and channels here are the ones that kBytesPerSecond and the
        // ffmpeg arguments assume; change them together.
        options.extraOptions = {{QStringLiteral("ao-pcm-file"), output},
                                {QStringLiteral("ao-pcm-waveheader"), QStringLiteral("no")},
                                {QStringLiteral("audio-format"), QStringLiteral("s16")},
                                {QStringLiteral("audio-samplerate"), QStringLiteral("44100")},
                                {QStringLiteral("audio-channels"), QStringLiteral("stereo")}};
        BinaryMessenger messenger;
        MemoryPreferencesStore preferences;
        RadioController controller(
            std::make_unique<RadioApi>(standin_->url(QStringLiteral("/"))),
            testcontroller::services(std::make_unique<MpvAudioPlayer>(options), preferences,
                                     messenger, testcontroller::foldersIn(folder.path())));
        controller.setLoudnessLevelling(levelling);
        QCOMPARE(controller.loudness().levelling(), levelling);

        // Plays `station` for kPlayedSeconds of output; the output's end, or 0 when it stalls.
        const auto playFor = [&](const Station &station) -> qint64 {
            // Taken before play(), so output still arriving from the station before counts towards
            // the ten seconds. That does no harm, as only the last four are measured.
            const qint64 from = QFileInfo(output).size();
            runCoroutine(controller.play(station, {station}), 30s);
            const qint64 until = from + kPlayedSeconds * kBytesPerSecond;
            // qWaitFor keeps the event loop running, so the controller goes on working while the
            // file grows.
            const bool written =
                QTest::qWaitFor([&] { return QFileInfo(output).size() >= until; }, 60000);
            return written ? until : 0;
        };
        const qint64 loudEnd = playFor(*loud_);
        QVERIFY(loudEnd > 0);
        const qint64 quietEnd = playFor(*quiet_);
        QVERIFY(quietEnd > 0);
        controller.dispose();

        // If the first station starts at byte 0, loudEnd is 1,764,000, which is 10 s, and the
        // stretch from 6 s to 10 s is measured. Output written after that mark has no influence.
        const double loudLufs = loudness(
            output, double(loudEnd) / kBytesPerSecond - kMeasuredSeconds, kMeasuredSeconds);
        const double quietLufs = loudness(
            output, double(quietEnd) / kBytesPerSecond - kMeasuredSeconds, kMeasuredSeconds);
        const QByteArray figures =
            QStringLiteral("loud %1 LUFS, quiet %2 LUFS").arg(loudLufs).arg(quietLufs).toUtf8();
        qInfo("%s", figures.constData());
        // Rules out failed measurements first: two zeros would otherwise count as equally loud and
        // pass the row with levelling on.
        QVERIFY2(loudLufs < -5 && quietLufs < -5, figures.constData());
        if (levelling) {
            QVERIFY2(std::abs(loudLufs - quietLufs) <= 2.0, figures.constData());
        } else {
            // The row without levelling shows that the stations really differ, without which the
            // other row would prove nothing. It asks for 10 of the 12 dB, leaving room for
            // measuring error.
            QVERIFY2(loudLufs - quietLufs >= 10.0, figures.constData());
        }
    }

    // The offset of the station applies on top of whatever else plays: 6 dB down measures
    // 6 dB down.
    void stationOffsetShiftsTheLevel() {
        QTemporaryDir folder;
        const QString output = folder.filePath("output.raw");
        MpvAudioPlayer::Options options;
        options.audioOutput = QStringLiteral("pcm");
        options.extraOptions = {{QStringLiteral("ao-pcm-file"), output},
                                {QStringLiteral("ao-pcm-waveheader"), QStringLiteral("no")},
                                {QStringLiteral("audio-format"), QStringLiteral("s16")},
                                {QStringLiteral("audio-samplerate"), QStringLiteral("44100")},
                                {QStringLiteral("audio-channels"), QStringLiteral("stereo")}};
        BinaryMessenger messenger;
        MemoryPreferencesStore preferences;
        RadioController controller(
            std::make_unique<RadioApi>(standin_->url(QStringLiteral("/"))),
            testcontroller::services(std::make_unique<MpvAudioPlayer>(options), preferences,
                                     messenger, testcontroller::foldersIn(folder.path())));
        runCoroutine(controller.play(*loud_, {*loud_}), 30s);
        // Six seconds cover the stretch from 2 s to 5 s that is measured as the level before the
        // change.
        const qint64 plain = 6 * kBytesPerSecond;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() >= plain, 60000);
        controller.setStationVolumeOffset(loud_->id(), -6);
        QCOMPARE(controller.loudness().offsetDb(loud_->id()), -6);
        // Counted from the size at the moment of the change. Only the last three of these six
        // seconds are measured, so audio already buffered at the old level has three seconds to
        // pass.
        const qint64 lowered = QFileInfo(output).size() + 6 * kBytesPerSecond;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() >= lowered, 60000);
        controller.dispose();
        const double before = loudness(output, 2, 3);
        const double after = loudness(output, double(lowered) / kBytesPerSecond - 3, 3);
        const QByteArray figures =
            QStringLiteral("before %1 LUFS, after %2 LUFS").arg(before).arg(after).toUtf8();
        // Loudness in LUFS moves one for one with gain in dB, so a drop between 5 and 7 is
        // accepted for the offset of -6.
        QVERIFY2(std::abs((before - after) - 6.0) <= 1.0, figures.constData());
    }
};

QTEST_GUILESS_MAIN(TestLoudnessLevelling)
#include "tst_loudness_levelling.moc"
