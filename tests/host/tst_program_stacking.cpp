// The Quillon program with the stand-in App (probe_app) on an X server of the test's own (Xvfb,
// without a window manager, so that only the program itself restacks its window), with a tray,
// and another client's window over it. A start by the timer of an alarm or of a scheduled
// recording leaves the window covered, also after App rang the alarm from its own tick; a start
// by the user brings it above. The order is read from the server: the root's children, bottom
// to top.
#include "tests/host/support/private_session_bus.h"
#include "tests/host/support/program_run.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kWaitMs = 60000;
const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.quillon");
const QByteArray kWindowTitle = "Quillon Probe";

enum class Tray { StatusNotifier, XEmbed };
enum class Start { TickRangAlarm, LateAlarm, ScheduledRecording, User };

qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

QStringList argumentsOf(Start start) {
    switch (start) {
    case Start::TickRangAlarm:
        // The timer's start for the ring App's tick rang a few seconds ago.
        return programrun::alarmArguments(QStringLiteral("st-ring"), now() - 3000);
    case Start::LateAlarm:
        return programrun::alarmArguments(QStringLiteral("st-late"), now() - 150000);
    case Start::ScheduledRecording:
        return {QStringLiteral("--quil-record-schedule"), QStringLiteral("s-1"),
                QStringLiteral("--quil-record-at"), QString::number(now())};
    case Start::User:
        break;
    }
    return {};
}

/// An X server of the test's own, and the test's connection to it.
class XServer {
public:
    XServer() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) {
            skipReason_ = QStringLiteral("Xvfb is not installed (scripts/install-deps does)");
            return;
        }
        // The server picks a free display and writes its number once it takes connections.
        server_.start(program,
                      {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!QTest::qWaitFor([this] { return server_.canReadLine(); }, kWaitMs)) {
            skipReason_ = QStringLiteral("Xvfb did not start");
            return;
        }
        display_ = ':' + QString::fromLatin1(server_.readLine().trimmed());
        connection_ = xcb_connect(display_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            skipReason_ = QStringLiteral("cannot connect to Xvfb on ") + display_;
            return;
        }
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }

    ~XServer() {
        if (connection_) {
            xcb_disconnect(connection_);
        }
        server_.terminate();
        server_.waitForFinished(kWaitMs);
    }

    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    [[nodiscard]] const QString &skipReason() const { return skipReason_; }
    [[nodiscard]] const QString &display() const { return display_; }

    xcb_atom_t atom(const QByteArray &name) const {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    /// A window of the test's own over the whole screen, mapped, so on top of the others.
    xcb_window_t cover() const {
        const xcb_window_t window = xcb_generate_id(connection_);
        const uint32_t background = screen_->white_pixel;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0,
                          screen_->width_in_pixels, screen_->height_in_pixels, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL,
                          &background);
        xcb_map_window(connection_, window);
        xcb_flush(connection_);
        return window;
    }

    /// An XEmbed tray: the owner of the tray selection, which takes no icon in.
    xcb_window_t ownTraySelection() const {
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        xcb_set_selection_owner(connection_, window, atom("_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return window;
    }

    /// Whether a client has asked the tray `owner` to take its icon in.
    bool dockRequested(xcb_window_t owner) {
        const xcb_atom_t opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == opcode && message->data.data32[1] == 0) {
                    askedToDock_.insert(message->window);
                }
            }
            std::free(event);
        }
        return askedToDock_.contains(owner);
    }

    void destroy(xcb_window_t window) const {
        xcb_destroy_window(connection_, window);
        xcb_flush(connection_);
    }

    /// The place of `window`, or of the shown top-level window titled `title`, in the stacking
    /// order, counted from the bottom; -1 when there is none.
    int stackingPlace(xcb_window_t window) const { return placeOf(window, {}); }
    int stackingPlace(const QByteArray &title) const { return placeOf(XCB_WINDOW_NONE, title); }

private:
    int placeOf(xcb_window_t wanted, const QByteArray &title) const {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
        if (!tree) {
            return -1;
        }
        const xcb_window_t *children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        int place = -1;
        for (int i = 0; i < count && place < 0; ++i) {
            if (children[i] == wanted || (!title.isEmpty() && titled(children[i], title))) {
                place = i;
            }
        }
        std::free(tree);
        return place;
    }

    bool titled(xcb_window_t window, const QByteArray &title) const {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable) {
            return false;
        }
        xcb_get_property_reply_t *name =
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr);
        const bool same =
            name && QByteArray(static_cast<const char *>(xcb_get_property_value(name)),
                               xcb_get_property_value_length(name)) == title;
        std::free(name);
        return same;
    }

    QProcess server_;
    QSet<xcb_window_t> askedToDock_;
    QString display_;
    QString skipReason_;
    xcb_connection_t *connection_ = nullptr;
    xcb_screen_t *screen_ = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Tray)
Q_DECLARE_METATYPE(Start)

class TestProgramStacking : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        bus_ = std::make_unique<PrivateSessionBus>();
        if (!bus_->skipReason().isEmpty()) {
            QSKIP(qPrintable(bus_->skipReason()));
        }
        x_ = std::make_unique<XServer>();
        if (!x_->skipReason().isEmpty()) {
            QSKIP(qPrintable(x_->skipReason()));
        }
        QVERIFY(dir_.isValid());
        program_ =
            programrun::install(dir_.filePath("program"), QUILLON_PROGRAM, QUILLON_PROBE_APP);
        QVERIFY(!program_.isEmpty());
        client_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("client")));
    }

    void cleanupTestCase() {
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    void cleanup() {
        for (QProcess *process : {first_.get(), panel_.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(kWaitMs)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
        }
        first_.reset();
        panel_.reset();
        for (const xcb_window_t window : {cover_, trayOwner_}) {
            if (x_ && window != XCB_WINDOW_NONE) {
                x_->destroy(window);
            }
        }
        cover_ = XCB_WINDOW_NONE;
        trayOwner_ = XCB_WINDOW_NONE;
        home_.reset();
    }

    // A scheduled recording's timer, and an alarm's that came too late to ring, started the
    // program again while it ran with a tray: the window came up over what covered it.
    void onlyAStartByTheUserBringsTheWindowUp_data() {
        QTest::addColumn<Tray>("tray");
        QTest::addColumn<Start>("start");
        QTest::addColumn<bool>("raised");

        QTest::newRow("tray item, alarm the tick rang")
            << Tray::StatusNotifier << Start::TickRangAlarm << false;
        QTest::newRow("tray item, alarm too late to ring")
            << Tray::StatusNotifier << Start::LateAlarm << false;
        QTest::newRow("tray item, scheduled recording")
            << Tray::StatusNotifier << Start::ScheduledRecording << false;
        QTest::newRow("tray item, start by the user")
            << Tray::StatusNotifier << Start::User << true;
        QTest::newRow("XEmbed tray, alarm the tick rang")
            << Tray::XEmbed << Start::TickRangAlarm << false;
        QTest::newRow("XEmbed tray, scheduled recording")
            << Tray::XEmbed << Start::ScheduledRecording << false;
        QTest::newRow("XEmbed tray, start by the user") << Tray::XEmbed << Start::User << true;
    }

    void onlyAStartByTheUserBringsTheWindowUp() {
        QFETCH(Tray, tray);
        QFETCH(Start, start);
        QFETCH(bool, raised);

        startWithTray(tray);
        if (QTest::currentTestFailed()) {
            return;
        }
        cover_ = x_->cover();
        QTRY_VERIFY_WITH_TIMEOUT(x_->stackingPlace(cover_) > x_->stackingPlace(kWindowTitle),
                                 kWaitMs);

        // App's tick rings: the station plays, and the tray and the media keys show it.
        QVERIFY(programrun::writeWhole(
            probeDir(), QStringLiteral("state-1.json"),
            R"({"stationId":"st-ring","name":"Alarm","language":"","playing":true})"));
        QTRY_COMPARE_WITH_TIMEOUT(playbackStatus(), QStringLiteral("Playing"), kWaitMs);

        QCOMPARE(launchAgain(argumentsOf(start)), 0);
        // The program takes the launches in order: once App has the next one's alarm, the one
        // before has done whatever it does to the window.
        QCOMPARE(launchAgain(programrun::alarmArguments(QStringLiteral("st-fence"), now())), 0);
        QTRY_VERIFY_WITH_TIMEOUT(commandsHold(QStringLiteral("st-fence")), kWaitMs);

        const int window = x_->stackingPlace(kWindowTitle);
        QVERIFY(window >= 0);
        QCOMPARE(window > x_->stackingPlace(cover_), raised);
    }

private:
    QString probeDir() const { return home_->filePath("probe"); }

    // The program with App ready, its window shown and its icon offered to `tray`.
    void startWithTray(Tray tray) {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        environment_ =
            programrun::environment(home_->filePath("home"), probeDir(), bus_->address());
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment_.insert(QStringLiteral("DISPLAY"), x_->display());

        if (tray == Tray::StatusNotifier) {
            panel_ = std::make_unique<QProcess>();
            QProcessEnvironment panelEnvironment = QProcessEnvironment::systemEnvironment();
            panelEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
            panel_->setProcessEnvironment(panelEnvironment);
            panel_->start(QStringLiteral(QUILLON_TRAY_WATCHER), QStringList());
            QCOMPARE(panelLine(), QByteArray("ready"));
        } else {
            trayOwner_ = x_->ownTraySelection();
        }

        first_ = std::make_unique<QProcess>();
        first_->setProcessEnvironment(environment_);
        first_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first_->start(program_, QStringList());
        QVERIFY(first_->waitForStarted(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(x_->stackingPlace(kWindowTitle) >= 0, kWaitMs);
        if (tray == Tray::StatusNotifier) {
            QVERIFY(panelLine().startsWith("item "));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(x_->dockRequested(trayOwner_), kWaitMs);
        }
        QVERIFY(programrun::writeWhole(probeDir(), QStringLiteral("ready"), {}));
        QTRY_VERIFY_WITH_TIMEOUT(appIsReady(), kWaitMs);
    }

    bool appIsReady() const {
        const QList<QJsonObject> events = programrun::events(probeDir());
        return std::any_of(events.cbegin(), events.cend(),
                           [](const QJsonObject &event) { return event.contains("ready"); });
    }

    QByteArray panelLine() {
        if (!QTest::qWaitFor([this] { return panel_->canReadLine(); }, kWaitMs)) {
            return {};
        }
        return panel_->readLine().trimmed();
    }

    QString playbackStatus() const {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kMpris, QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
        const QDBusMessage reply = client_->call(get, QDBus::Block, kWaitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    bool commandsHold(const QString &station) const {
        for (const QJsonObject &event : programrun::events(probeDir())) {
            for (const QJsonValue command : event.value("commands").toArray()) {
                if (command.toObject().value("stationId").toString() == station) {
                    return true;
                }
            }
        }
        return false;
    }

    /// Starts the program once more; returns its exit code once it has ended.
    int launchAgain(const QStringList &arguments) {
        return programrun::launchAgain(program_, environment_, arguments, kWaitMs);
    }

    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<QDBusConnection> client_;
    QTemporaryDir dir_;
    QString program_;
    std::unique_ptr<QTemporaryDir> home_;
    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> first_;
    std::unique_ptr<QProcess> panel_;
    xcb_window_t cover_ = XCB_WINDOW_NONE;
    xcb_window_t trayOwner_ = XCB_WINDOW_NONE;
};

QTEST_GUILESS_MAIN(TestProgramStacking)
#include "tst_program_stacking.moc"
