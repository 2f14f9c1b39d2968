#include "base/l10n/l10n.h"
#include "core/api/radio_api.h"
#include "core/radio_controller.h"
#include "core/settings/preference_keys.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "platform/testing/memory_preferences_store.h"
#include "tests/core/support/controller_test_services.h"
#include "tests/core/support/steered_clock.h"
#include "tests/support/coro_test.h"
#include "tests/support/silent_mpv_player.h"
#include "tools/standin/server/standin_server.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// A Monday, half a minute before the alarm.
const QDateTime kStart(QDate(2026, 3, 2), QTime(6, 59, 30), Qt::LocalTime);
// Thirty seconds after kStart. In milliseconds since the epoch it is also the first occurrence
// that the schedule sent to the host must contain.
const QDateTime kDue(QDate(2026, 3, 2), QTime(7, 0), Qt::LocalTime);

// What the host does with a schedule: return true, report the method as not implemented, or have
// no handler on the channel at all. The alarm has to ring inside the app in all three cases.
enum class AlarmHost { Answers, NotImplemented, Absent };

} // namespace

// Lets QFETCH and addColumn carry the enum in a QVariant. The macro specialises a Qt template, so
// it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(AlarmHost)

// The whole app on the real player against the stand-in: an alarm of the synced account
// document rings while the app runs, ramps the volume, and the next manual play restores it.
class TestRadioControllerAlarms : public QObject {
    Q_OBJECT

private:
    // Shared by all data rows, which is why the accounts on it must differ.
    std::unique_ptr<StandinServer> standin_;
    // Index 0 is the station of the alarm, index 1 the one played by hand.
    QList<Station> stations_;
    // The same stations in the same order as JSON, ready to go into the cached account.
    Json stationJson_ = Json::array();
    // Goes up with each account, so that no two rows register the same address on the shared
    // server.
    int accounts_ = 0;

    /// A fresh account on the stand-in whose document holds `document`, also cached on this
    /// device as an earlier run left it; returns its token.
    QString accountWith(const Json &document, PreferencesStore &preferences) {
        RadioApi api(standin_->url(QStringLiteral("/")));
        const Json client = loginClientMetadata();
        const Json registration{{"account", "alarm" + std::to_string(++accounts_) + "@b.test"},
                                {"password", "alarm password"},
                                {"clientOs", client["clientOs"]},
                                {"clientVersion", client["clientVersion"]},
                                {"nickname", "Early riser"}};
        // The write names revision 0 and the cache below names revision 1, so the cached copy
        // passes for the document as it stands after this one write.
        const Json put{{"revision", 0}, {"state", document}};
        QString token;
        QString id;
        // The coroutine writes to the locals above by reference. That works because runCoroutine
        // returns only after it has finished, and the lambda itself lives until the end of that
        // statement.
        runCoroutine([&]() -> QCoro::Task<> {
            const Json answer = co_await api.call(QStringLiteral("POST"),
                                                  QStringLiteral("auth/register"), registration);
            token = QString::fromStdString(answer["token"].get<std::string>());
            api.setToken(token);
            co_await api.call(QStringLiteral("PUT"), QStringLiteral("me/state"), put);
            const Json profile = co_await api.call(QStringLiteral("GET"), QStringLiteral("me"));
            // The cache key spells the id as the profile writes it.
            id = QString::fromStdString(profile["id"].is_string() ? profile["id"].get<std::string>()
                                                                  : profile["id"].dump());
        }());
        const Json cache{{"state", document}, {"revision", 1}, {"stations", stationJson_}};
        (void)preferences.setString(preferencekeys::accountCache(api.origin(), id),
                                    QString::fromStdString(cache.dump()));
        return token;
    }

private slots:
    void initTestCase() {
        // Moves the standard paths to test locations, so a run leaves the user's own files alone.
        QStandardPaths::setTestModeEnabled(true);
        l10n::setLanguageOverride(QStringLiteral("en"));
        standin_ = std::make_unique<StandinServer>();
        standin_->start();
        for (const auto &station : standin_->catalogue().stations()) {
            if (station.kind == StreamKind::Mp3 && stations_.size() < 2) {
                stationJson_.push_back(Catalogue::toJson(station, standin_->origin()));
                // Reads back the object just appended, which keeps both lists in step.
                stations_.append(Station::fromJson(stationJson_.back()));
            }
        }
        QCOMPARE(stations_.size(), 2);
    }

    void cleanupTestCase() { standin_.reset(); }

    void alarmRingsAndTheNextPlayRestoresTheVolume_data() {
        QTest::addColumn<AlarmHost>("host");

        QTest::newRow("host answers") << AlarmHost::Answers;
        QTest::newRow("host does not implement it") << AlarmHost::NotImplemented;
        QTest::newRow("no host handler") << AlarmHost::Absent;
    }

    // The order matters: the volume is set before the alarm is due, the ramp is stepped while the
    // alarm station plays, and the manual play comes last because it ends the ramp.
    void alarmRingsAndTheNextPlayRestoresTheVolume() {
        QFETCH(AlarmHost, host);

        const Station &alarmStation = stations_[0];
        const Station &manualStation = stations_[1];
        // kStart falls on a Monday, so an alarm for weekdays 1 to 5 at 07:00 rings next at kDue on
        // the same day.
        const Json document{
            {"favorites", Json::array()},
            {"recent", Json::array()},
            {"alarms", Json::array({{{"id", "wake"},
                                     {"stationId", alarmStation.id().toStdString()},
                                     {"type", "weekly"},
                                     {"enabled", true},
                                     {"time", "07:00"},
                                     {"weekdays", Json::array({1, 2, 3, 4, 5})}}})},
            {"settings", Json{{"alarmFadeEnabled", true}, {"alarmFadeSeconds", 30}}}};
        // The folder, messenger, preferences and sync list are declared before the controller.
        // Locals are destroyed in reverse order, so they outlive it.
        QTemporaryDir folder;
        BinaryMessenger messenger;
        MemoryPreferencesStore preferences;
        const QString token = accountWith(document, preferences);
        MethodChannel(&messenger, QStringLiteral("quil/credentials"))
            .setMethodCallHandler([token](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue(token.toStdString()));
            });
        MethodChannel(&messenger, QStringLiteral("quil/ios"))
            .setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodResult> {
                co_return MethodResult::success(EncodableValue::array());
            });
        QStringList syncs;
        if (host != AlarmHost::Absent) {
            MethodChannel(&messenger, QStringLiteral("lumetide/alarms"))
                .setMethodCallHandler([&syncs, host](MethodCall call) -> QCoro::Task<MethodResult> {
                    // Recorded before the answer is chosen, so a host that does not implement the
                    // call still shows what it was sent.
                    syncs.append(QString::fromStdString(call.arguments.get<std::string>()));
                    co_return host == AlarmHost::Answers
                        ? MethodResult::success(EncodableValue(true))
                        : MethodResult::notImplemented();
                });
        }
        auto steered = std::make_unique<SteeredClock>(kStart);
        // Taken before the pointer is moved away. Moving a unique_ptr does not move the clock, so
        // the reference stays good while its new owner lives.
        SteeredClock &clock = *steered;
        // Timers wait for the test; the alarm tick itself runs every second.
        clock.setHurried(false);
        RadioController controller(
            std::make_unique<RadioApi>(standin_->url(QStringLiteral("/"))),
            testcontroller::services(silentMpvPlayer(), preferences, messenger,
                                     testcontroller::foldersIn(folder.path()), std::move(steered)));

        runCoroutine(controller.initialize(), 30s);
        QVERIFY(controller.session().account());
        const Json alarms = controller.documents().state().value("alarms", Json::array());
        QVERIFY2(alarms.size() == 1 && alarms[0].value("id", "") == "wake",
                 controller.documents().state().dump().c_str());
        QVERIFY(controller.catalogue().stationsById().contains(alarmStation.id()));
        // The level the manual play must bring back. It differs from each ramp level checked
        // below.
        runCoroutine(controller.player().setVolume(0.8));

        if (host != AlarmHost::Absent) {
            QTRY_VERIFY2(!syncs.isEmpty() && syncs.last().contains(QStringLiteral("\"wake\"")),
                         qPrintable(syncs.join(QLatin1Char('|'))));
            const Json payload = Json::parse(syncs.last().toStdString());
            QVERIFY(payload[0]["occurrences"][0] == kDue.toMSecsSinceEpoch());
            QVERIFY(payload[0]["url"] == alarmStation.streamUrl().toStdString());
        }

        // The tick finds the alarm due and starts its station at the ramp's first level.
        clock.setNow(kDue.addMSecs(400));
        // The armed fade timer is part of the condition because playback alone does not show that
        // the ramp has begun. The long limit leaves time for the player to open the stream.
        QTRY_VERIFY_WITH_TIMEOUT(controller.playback().station() &&
                                     controller.playback().station()->id() == alarmStation.id() &&
                                     controller.player().playing() &&
                                     !clock.delaysOf(QStringLiteral("alarmFadeTimer")).isEmpty(),
                                 20000);
        QCOMPARE(controller.playback().queue().size(), 1);
        QCOMPARE(controller.player().volume(), 0.1);
        QVERIFY(clock.fire(QStringLiteral("alarmFadeTimer")));
        QTRY_COMPARE(controller.player().volume(), 0.2);
        QVERIFY(clock.fire(QStringLiteral("alarmFadeTimer")));
        QTRY_COMPARE(controller.player().volume(), 0.3);
        // The 30 seconds of the document are the wait before one step, not the length of the whole
        // ramp: each firing above raised the level by 0.1.
        QCOMPARE(clock.delaysOf(QStringLiteral("alarmFadeTimer")).first(),
                 std::chrono::milliseconds(30s));
        if (host == AlarmHost::Answers) {
            // The next notification sends the schedule without the ring time that passed.
            controller.notifyListeners();
            // Until the new schedule arrives, the last one still begins with kDue, so the strict
            // comparison keeps waiting.
            QTRY_VERIFY2(Json::parse(syncs.last().toStdString())[0]["occurrences"][0] >
                             kDue.toMSecsSinceEpoch(),
                         qPrintable(syncs.join(QLatin1Char('|')).left(300)));
        }

        // A manual play ends the ramp and brings the volume back.
        runCoroutine(controller.play(manualStation, {manualStation}), 20s);
        QCOMPARE(controller.playback().station()->id(), manualStation.id());
        QCOMPARE(controller.player().volume(), 0.8);
        // The result is ignored because the timer may be gone by now. If a step were still
        // pending, it would change the volume here and the next check would fail.
        clock.fire(QStringLiteral("alarmFadeTimer"));
        QCoreApplication::processEvents();
        QCOMPARE(controller.player().volume(), 0.8);
        QVERIFY2(!controller.error(), qPrintable(controller.error().value_or(QString())));
        controller.dispose();
    }
};

QTEST_GUILESS_MAIN(TestRadioControllerAlarms)
#include "tst_radio_controller_alarms.moc"
