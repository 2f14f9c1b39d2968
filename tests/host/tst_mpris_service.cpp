// Media keys and now playing over MPRIS, on a private session bus: commands sent with dbus-send
// and QtDBus reach App's end of channel "quil/ios" in order, also those sent before App is
// ready (at most 20 kept), and the player's properties follow what App reports.
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "host/media_controls.h"
#include "host/mpris_service.h"
#include "tests/host/support/private_session_bus.h"
#include "tests/support/coro_test.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Identity, Raise and Quit belong to this interface; playback methods and properties belong to
// MprisService::kPlayerInterface on the same object path.
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");

/// Receives PropertiesChanged of the player.
class ChangeListener : public QObject {
    Q_OBJECT

public:
    // One map per announcement for the player interface, oldest first, holding the properties that
    // were sent with new values.
    QList<QVariantMap> changes;

public slots:
    // The signal names the interface it is about, and other interfaces on the same path share it,
    // hence the filter. The ignored third argument lists properties announced without a value. The
    // parameter types must match the SLOT() texts in the tests, which are resolved at run time.
    void changed(const QString &interface, const QVariantMap &properties, const QStringList &) {
        if (interface == MprisService::kPlayerInterface) {
            changes.append(properties);
        }
    }
};

} // namespace

// Runs the service and its client in one thread, on two connections to a private bus. MprisService
// can answer only while this event loop turns, so the helpers wait with qWaitFor instead of
// blocking. A key goes from the bus through commandRequested to MediaControls::deliver and on to
// App's end; App's reports return through nowPlayingChanged and streamTitleChanged into the
// service's setters.
class TestMprisService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // One bus serves the whole run. A skip here, where the bus cannot be had, skips all the
        // tests of the class.
        bus_ = std::make_unique<PrivateSessionBus>();
        if (!bus_->skipReason().isEmpty()) {
            QSKIP(qPrintable(bus_->skipReason()));
        }
    }

    void init() {
        hostEnd_ = std::make_unique<BinaryMessenger>();
        appEnd_ = std::make_unique<BinaryMessenger>();
        BinaryMessenger::pair(*hostEnd_, *appEnd_);
        controls_ = std::make_unique<MediaControls>(hostEnd_.get());
        received_.clear();
        MethodChannel(appEnd_.get(), QStringLiteral("quil/ios"))
            .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodResult> {
                if (call.method == QLatin1String("commands")) {
                    // A "commands" call carries a list, so its entries are flattened into
                    // received_ in their order.
                    for (const EncodableValue &command : call.arguments) {
                        received_.append(
                            QString::fromStdString(command["type"].get<std::string>()));
                    }
                }
                co_return MethodResult();
            });
        // QtDBus keeps connections by name; cleanup() gives up "host" and "client" so that they
        // can be opened anew for the next test.
        hostBus_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("host")));
        mpris_ = std::make_unique<MprisService>(*hostBus_);
        // A failure here ends init(), and Qt Test then does not run the test function.
        QVERIFY(mpris_->registerOnBus());
        // These three connections close the circle between bus and channel; the objects live in
        // one thread, so the slots run directly when the signals are emitted.
        connect(mpris_.get(), &MprisService::commandRequested, controls_.get(),
                &MediaControls::deliver);
        connect(controls_.get(), &MediaControls::nowPlayingChanged, mpris_.get(),
                &MprisService::setNowPlaying);
        connect(controls_.get(), &MediaControls::streamTitleChanged, mpris_.get(),
                &MprisService::setStreamTitle);
        client_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("client")));
    }

    void cleanup() {
        // The service goes first, while the connection it was built on is still open.
        mpris_.reset();
        controls_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("host"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    void thePlayerIsOnTheBus() {
        // This query blocks, but the bus itself answers it rather than MprisService, so the event
        // loop need not turn.
        QVERIFY(client_->interface()->isServiceRegistered(MprisService::kServiceName).value());
        QCOMPARE(property(kRoot, "Identity").toString(), QStringLiteral("Quillon"));
        QCOMPARE(property(kRoot, "DesktopEntry").toString(), QStringLiteral("quillon"));
        QCOMPARE(property(kRoot, "CanRaise").toBool(), true);
        QCOMPARE(property(kRoot, "CanQuit").toBool(), true);
        QCOMPARE(property(MprisService::kPlayerInterface, "CanControl").toBool(), true);
        QCOMPARE(property(MprisService::kPlayerInterface, "CanSeek").toBool(), false);
        // "Stopped" stands for no report from App yet; a report with playing false gives "Paused",
        // as playbackStatusFollowsApp checks.
        QCOMPARE(property(MprisService::kPlayerInterface, "PlaybackStatus").toString(),
                 QStringLiteral("Stopped"));
    }

    // The desktop's tool sends the keys; App gets them in order once it says it is ready.
    void keysBeforeReadyReachAppInOrder() {
        if (QStandardPaths::findExecutable("dbus-send").isEmpty()) {
            QSKIP("dbus-send is not installed");
        }
        for (const char *method : {"PlayPause", "Next", "Previous", "Play", "Pause", "Stop"}) {
            dbusSend(QString::fromLatin1(method));
        }
        // Six methods are sent but five commands wait: Stop is answered on the bus and queues
        // nothing. PlayPause becomes "toggle", the others keep their names in lower case.
        QTRY_COMPARE(controls_->queuedCommands().size(), 5);
        QCOMPARE(ready(), QStringList({"toggle", "next", "previous", "play", "pause"}));
        dbusSend(QStringLiteral("Next"));
        dbusSend(QStringLiteral("PlayPause"));
        // The whole list is compared, so the five commands already handed over by ready() must not
        // turn up here again.
        QTRY_COMPARE(received_, QStringList({"next", "toggle"}));
    }

    void onlyTheNewestTwentyWaitForApp() {
        QStringList sent;
        for (int i = 0; i < 25; ++i) {
            const QString method = i % 2 ? QStringLiteral("Next") : QStringLiteral("Previous");
            sent << (i % 2 ? QStringLiteral("next") : QStringLiteral("previous"));
            // Waiting for the answer before the next call fixes the order of the commands. Even
            // indexes send Previous, so the expected remainder, indexes 5 to 24, starts with
            // "next".
            QVERIFY(call(MprisService::kPlayerInterface, method));
        }
        // Each command is handed on from the event loop; the queue keeps the last 20.
        QTRY_COMPARE(queuedTypes(), sent.mid(5));
        QCOMPARE(ready(), sent.mid(5));
    }

    void playbackStatusFollowsApp() {
        // Connected before the first report, so that its announcement is not missed.
        ChangeListener listener;
        QVERIFY(client_->connect(MprisService::kServiceName, MprisService::kObjectPath, kProperties,
                                 QStringLiteral("PropertiesChanged"), &listener,
                                 SLOT(changed(QString, QVariantMap, QStringList))));
        sendState(
            R"({"stationId":"s1","name":"Radio Zoor","country":"","language":"German, English","favicon":"","playing":true})");
        // No retry is needed: sendState() returns after the host has answered, and by then the
        // service's setter has run. The announcement below travels over the bus and does need one.
        QCOMPARE(property(MprisService::kPlayerInterface, "PlaybackStatus").toString(),
                 QStringLiteral("Playing"));
        const QVariantMap metadata =
            demarshalled(property(MprisService::kPlayerInterface, "Metadata"));
        QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("Radio Zoor"));
        // The language text becomes a single artist entry; it is not split at the comma.
        QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList({"German, English"}));
        QVERIFY(!metadata.contains("mpris:length"));
        QTRY_VERIFY(!listener.changes.isEmpty());
        QCOMPARE(listener.changes.last().value("PlaybackStatus").toString(),
                 QStringLiteral("Playing"));

        // Name and language stay the same and only playing changes, which sets up the check that
        // Metadata is left out.
        sendState(R"({"name":"Radio Zoor","language":"German, English","playing":false})");
        QCOMPARE(property(MprisService::kPlayerInterface, "PlaybackStatus").toString(),
                 QStringLiteral("Paused"));
        // Until the new signal arrives, the last entry is still the one saying "Playing".
        QTRY_COMPARE(listener.changes.last().value("PlaybackStatus").toString(),
                     QStringLiteral("Paused"));
        // Only what changed is announced.
        QVERIFY(!listener.changes.last().contains("Metadata"));
    }

    // The song the station announces is the track: the song as the title, its artist where
    // the title clearly names one, the station as the album; without a title the station's own
    // metadata comes back.
    void aStreamTitleIsTheTrack_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("song");
        QTest::addColumn<QStringList>("artist");
        // The text before " - " becomes the artist and the text after it the song.
        QTest::newRow("artist and song")
            << QStringLiteral("Mira Solvane - Slow River") << QStringLiteral("Slow River")
            << QStringList{QStringLiteral("Mira Solvane")};
        // Without a separator the whole text is the song and the artist list stays empty.
        QTest::newRow("title only")
            << QStringLiteral("Morning News") << QStringLiteral("Morning News") << QStringList();
        // Two separators leave open which part is the artist, so nothing is split and no artist is
        // given.
        QTest::newRow("not clearly two")
            << QStringLiteral("A - B - C") << QStringLiteral("A - B - C") << QStringList();
    }

    void aStreamTitleIsTheTrack() {
        QFETCH(QString, title);
        QFETCH(QString, song);
        QFETCH(QStringList, artist);
        ChangeListener listener;
        QVERIFY(client_->connect(MprisService::kServiceName, MprisService::kObjectPath, kProperties,
                                 QStringLiteral("PropertiesChanged"), &listener,
                                 SLOT(changed(QString, QVariantMap, QStringList))));
        // The station comes first: its name and language are the metadata that the song replaces
        // and that must return once the title is cleared.
        sendState(R"({"name":"Radio Zoor","language":"German","playing":true})");
        sendTitle(QStringLiteral("Radio Zoor"), title);
        QVariantMap metadata = demarshalled(property(MprisService::kPlayerInterface, "Metadata"));
        QCOMPARE(metadata.value("xesam:title").toString(), song);
        // For titles without an artist this also checks that the language "German" does not linger
        // as the artist.
        QCOMPARE(metadata.value("xesam:artist").toStringList(), artist);
        QCOMPARE(metadata.value("xesam:album").toString(), QStringLiteral("Radio Zoor"));
        // The emptiness test has to come first, because last() must not be called on an empty
        // list.
        QTRY_VERIFY(!listener.changes.isEmpty() && listener.changes.last().contains("Metadata"));

        // An empty title means that no song is known: name and language take their places back and
        // the album entry disappears.
        sendTitle(QStringLiteral("Radio Zoor"), QString());
        metadata = demarshalled(property(MprisService::kPlayerInterface, "Metadata"));
        QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("Radio Zoor"));
        QCOMPARE(metadata.value("xesam:artist").toStringList(), QStringList{"German"});
        QVERIFY(!metadata.contains("xesam:album"));
    }

    void raiseAsksForTheWindow() {
        QSignalSpy raise(mpris_.get(), &MprisService::raiseRequested);
        QVERIFY(call(kRoot, QStringLiteral("Raise")));
        // wait() counts only emissions after it starts; the size check covers a signal that came
        // while call() was still turning the loop.
        QVERIFY(raise.wait(10000) || raise.size() == 1);
    }

    // Quit did nothing and CanQuit said so: a desktop could not end the player.
    void quitAsksForTheEndFromTheEventLoop() {
        QSignalSpy quit(mpris_.get(), &MprisService::quitRequested);
        QVERIFY(call(kRoot, QStringLiteral("Quit")));
        QVERIFY(quit.wait(10000) || quit.size() == 1);
        // A single Quit must ask for the end exactly once.
        QCOMPARE(quit.size(), 1);
        QCOMPARE(received_, QStringList());
    }

    void aTakenNameIsReported() {
        // A bus name is owned by a connection, so the second service needs its own to compete with
        // the one that init() registered.
        MprisService second(bus_->connect(QStringLiteral("second")));
        QVERIFY(!second.registerOnBus());
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

private:
    /// Calls `method` without arguments and waits for its answer, keeping the loop turning.
    bool call(const QString &interface, const QString &method) {
        // A blocking call would stop the event loop that has to produce the answer, hence the
        // asynchronous one.
        QDBusPendingCall pending = client_->asyncCall(QDBusMessage::createMethodCall(
            MprisService::kServiceName, MprisService::kObjectPath, interface, method));
        // False both when 20 seconds pass without an answer and when the answer is a D-Bus error.
        return QTest::qWaitFor([&] { return pending.isFinished(); }, 20000) &&
               pending.reply().type() == QDBusMessage::ReplyMessage;
    }

    // Reads one property with the standard Get call. On a timeout, an error or an empty answer the
    // result is an invalid QVariant, which converts to false or to an empty text.
    QVariant property(const QString &interface, const char *name) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                           kProperties, QStringLiteral("Get"));
        get << interface << QString::fromLatin1(name);
        QDBusPendingCall pending = client_->asyncCall(get);
        // The player answers from this test's own event loop.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 20000)) {
            return {};
        }
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        // Get wraps the value in a D-Bus variant, so it is unwrapped here to give callers the
        // plain value.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // Turns a Metadata value into a plain map. QtDBus hands over such a map as a raw QDBusArgument
    // that has to be streamed out first. Entries that are still raw afterwards are read as string
    // lists, so a nested value of another kind would need a branch of its own.
    static QVariantMap demarshalled(const QVariant &value) {
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it->canConvert<QDBusArgument>()) {
                QStringList list;
                it->value<QDBusArgument>() >> list;
                *it = list;
            }
        }
        return map;
    }

    void dbusSend(const QString &method) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the tool's --session at the private bus instead of the bus of the user's own
        // session.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        tool.setProcessEnvironment(environment);
        // --print-reply makes the tool wait for the method's answer, so exit code 0 also says that
        // the player accepted the call.
        tool.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=") + MprisService::kServiceName,
                    MprisService::kObjectPath, MprisService::kPlayerInterface + '.' + method});
        // The player answers from this event loop, so the wait keeps it turning.
        QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 30000));
        // A failed check returns from this helper only: the test is marked as failed, but its
        // function carries on.
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    }

    // Looks at the waiting commands without taking them, unlike ready().
    QStringList queuedTypes() const {
        QStringList types;
        for (const EncodableValue &command : controls_->queuedCommands()) {
            types.append(QString::fromStdString(command["type"].get<std::string>()));
        }
        return types;
    }

    // Announces App as ready and returns the types of the commands handed over. Later commands
    // skip the queue and arrive in received_.
    QStringList ready() {
        QStringList types;
        runCoroutine([](BinaryMessenger *app, QStringList &out) -> QCoro::Task<> {
            const EncodableValue queued = co_await MethodChannel(app, QStringLiteral("quil/ios"))
                                              .invokeMethod(QStringLiteral("ready"));
            for (const EncodableValue &command : queued) {
                out.append(QString::fromStdString(command["type"].get<std::string>()));
            }
        }(appEnd_.get(), types));
        return types;
    }

    // Reports a song as App would. It returns once the host has answered, so tests can read the
    // player's properties straight away.
    void sendTitle(const QString &station, const QString &title) {
        EncodableValue map = EncodableValue::object();
        map["stationId"] = "s1";
        map["station"] = station.toStdString();
        map["title"] = title.toStdString();
        runCoroutine([](BinaryMessenger *app, EncodableValue arguments) -> QCoro::Task<> {
            co_await MethodChannel(app, QStringLiteral("quil/ios"))
                .invokeMethod(QStringLiteral("title"), std::move(arguments));
        }(appEnd_.get(), std::move(map)));
    }

    void sendState(const char *json) {
        runCoroutine([](BinaryMessenger *app, EncodableValue state) -> QCoro::Task<> {
            co_await MethodChannel(app, QStringLiteral("quil/ios"))
                .invokeMethod(QStringLiteral("state"), std::move(state));
        }(appEnd_.get(), EncodableValue::parse(json)));
    }

    // Declared first and so destroyed last, after the connections that were opened on it.
    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<BinaryMessenger> hostEnd_;
    std::unique_ptr<BinaryMessenger> appEnd_;
    std::unique_ptr<MediaControls> controls_;
    std::unique_ptr<QDBusConnection> hostBus_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<MprisService> mpris_;
    QStringList received_;
};

QTEST_GUILESS_MAIN(TestMprisService)
#include "tst_mpris_service.moc"
