// How the Quillon program ends while it records: started as a process on a private session
// bus, with App's real controller in App's place (controller_app) recording a station of the
// stand-in service, the program gets SIGTERM, SIGINT or SIGHUP, or MPRIS Quit, and ends by
// itself with the recording finished: listed, whole, with its side file, and nothing left for
// the next start to recover.
#include "recording/recording_journal.h"
#include "recording/recording_library.h"
#include "recording/recordings_folder.h"
#include "tests/host/support/private_session_bus.h"
#include "tests/host/support/program_run.h"
#include "tests/recording/support/recording_check.h"
#include "tests/support/coro_test.h"
#include "tools/standin/server/catalogue.h"
#include "tools/standin/server/standin_server.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.quillon");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
constexpr int kWaitMs = 60000;
// The stand-in's MP3 and AAC streams are 64 kb/s; an HLS recording's MP3 is 128 kb/s.
constexpr double kStandinBytesPerSecond = 8000;
constexpr double kEncodedBytesPerSecond = 16000;

enum class Ending { Term, Interrupt, HangUp, MprisQuit };

} // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(StreamKind)

class TestProgramQuit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        bus_ = std::make_unique<PrivateSessionBus>();
        if (!bus_->skipReason().isEmpty()) {
            QSKIP(qPrintable(bus_->skipReason()));
        }
        standin_ = std::make_unique<StandinServer>();
        standin_->start();
        QVERIFY(dir_.isValid());
        program_ =
            programrun::install(dir_.filePath("program"), QUILLON_PROGRAM, QUILLON_CONTROLLER_APP);
        QVERIFY(!program_.isEmpty());
        client_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("client")));
    }

    void cleanupTestCase() {
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (standin_) {
            standin_->stop();
        }
    }

    void init() {
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
    }

    void cleanup() {
        if (running_ && running_->state() != QProcess::NotRunning) {
            running_->kill();
            running_->waitForFinished();
        }
        running_.reset();
    }

    void endingFinishesTheRecording_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<StreamKind>("kind");
        QTest::newRow("SIGTERM, MP3") << Ending::Term << StreamKind::Mp3;
        QTest::newRow("SIGTERM, HLS") << Ending::Term << StreamKind::Hls;
        // A direct recording is a copy of the stream's bytes up to the stop, and an AAC stream
        // is cut inside a frame at any stop, which ffmpeg reports; MP3 shows the direct path.
        QTest::newRow("SIGINT, MP3") << Ending::Interrupt << StreamKind::Mp3;
        QTest::newRow("SIGHUP, MP3") << Ending::HangUp << StreamKind::Mp3;
        QTest::newRow("MPRIS Quit, HLS") << Ending::MprisQuit << StreamKind::Hls;
    }

    // A logout, "systemctl --user stop" or kill cut the running recording like a crash: it
    // stayed a ".part" in the journal until the next start recovered it.
    void endingFinishesTheRecording() {
        QFETCH(Ending, ending);
        QFETCH(StreamKind, kind);
        startProgram();
        const nlohmann::ordered_json station = stationOf(kind);
        QVERIFY(programrun::writeWhole(probeDir(), "record.json",
                                       QByteArray::fromStdString(station.dump())));
        QVERIFY2(QTest::qWaitFor(
                     [this] {
                         return !event("recording").isUndefined() || !event("failed").isUndefined();
                     },
                     kWaitMs),
                 "the recording did not begin");
        QVERIFY2(event("failed").isUndefined(), qPrintable(event("failed").toString()));

        if (ending == Ending::MprisQuit) {
            QCOMPARE(rootProperty("CanQuit").toBool(), true);
            const QDBusMessage reply = client_->call(
                QDBusMessage::createMethodCall(kMpris, kPath, kRoot, QStringLiteral("Quit")),
                QDBus::Block, kWaitMs);
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        } else {
            const int signal = ending == Ending::Term        ? SIGTERM
                               : ending == Ending::Interrupt ? SIGINT
                                                             : SIGHUP;
            QCOMPARE(::kill(static_cast<pid_t>(running_->processId()), signal), 0);
        }
        // The standin serves from its own threads, but the event loop keeps turning anyway.
        QVERIFY2(
            QTest::qWaitFor([this] { return running_->state() == QProcess::NotRunning; }, kWaitMs),
            "the program did not end");
        QCOMPARE(running_->exitStatus(), QProcess::NormalExit);
        QCOMPARE(running_->exitCode(), 0);

        const bool hls = kind == StreamKind::Hls;
        checkFinished(QString::fromStdString(station["id"].get<std::string>()),
                      hls ? kEncodedBytesPerSecond : kStandinBytesPerSecond);
    }

private:
    [[nodiscard]] QString probeDir() const { return home_->filePath("probe"); }
    [[nodiscard]] QString recordings() const {
        return recordingsFolder(home_->filePath("Documents"));
    }

    void startProgram() {
        QProcessEnvironment environment =
            programrun::environment(home_->path(), probeDir(), bus_->address());
        environment.insert("QUILLON_TEST_API", standin_->url().toString());
        running_ = std::make_unique<QProcess>();
        running_->setProcessEnvironment(environment);
        running_->setProcessChannelMode(QProcess::ForwardedChannels);
        running_->start(program_, {});
        QVERIFY(running_->waitForStarted(kWaitMs));
        QVERIFY2(QTest::qWaitFor(
                     [this] {
                         return client_->interface()->isServiceRegistered(kMpris).value() ||
                                running_->state() == QProcess::NotRunning;
                     },
                     kWaitMs),
                 "no MPRIS player");
        QCOMPARE(running_->state(), QProcess::Running);
    }

    nlohmann::ordered_json stationOf(StreamKind kind) {
        for (const auto &station : standin_->catalogue().stations()) {
            if (station.kind == kind) {
                return Catalogue::toJson(station, standin_->origin());
            }
        }
        return {};
    }

    [[nodiscard]] QJsonValue event(const QString &kind) const {
        for (const QJsonObject &line : programrun::events(probeDir())) {
            if (line.contains(kind)) {
                return line.value(kind);
            }
        }
        return QJsonValue(QJsonValue::Undefined);
    }

    QVariant rootProperty(const QString &name) const {
        QDBusMessage get = QDBusMessage::createMethodCall(
            kMpris, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kRoot << name;
        const QDBusMessage reply = client_->call(get, QDBus::Block, kWaitMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // One recording, ended by the app's end, whole and listed, with nothing left to recover.
    void checkFinished(const QString &stationId, double bytesPerSecond) {
        const QStringList sides = recordingcheck::sideFilesBelow(recordings());
        QCOMPARE(sides.size(), 1);
        QString problem;
        const auto info = recordingcheck::readSideFile(sides.first(), &problem);
        QVERIFY2(info, qPrintable(problem));
        QCOMPARE(info->reason, QStringLiteral("app_closed"));
        QCOMPARE(info->stationId, stationId);
        QCOMPARE(recordingcheck::sideFileProblem(recordings(), *info), QString());
        QCOMPARE(recordingcheck::audioProblem(*info, QStringLiteral("mp3"),
                                              static_cast<double>(info->bytes) / bytesPerSecond),
                 QString());
        QCOMPARE(recordingcheck::probe(info->path).errors, QString());
        QVERIFY(!QFileInfo::exists(RecordingJournal(recordings()).filePath()));
        QCOMPARE(QDir(recordings()).entryList({QStringLiteral("*.hls")}, QDir::Dirs),
                 QStringList());
        QList<SavedRecording> listed;
        runCoroutine(
            [](QString root, QList<SavedRecording> &out) -> QCoro::Task<> {
                out = co_await RecordingLibrary(std::move(root), nullptr).list();
            }(recordings(), listed),
            10s);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().file, info->path);
        QCOMPARE(listed.first().bytes, info->bytes);
    }

    std::unique_ptr<PrivateSessionBus> bus_;
    std::unique_ptr<StandinServer> standin_;
    QTemporaryDir dir_;
    QString program_;
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<QProcess> running_;
};

QTEST_GUILESS_MAIN(TestProgramQuit)
#include "tst_program_quit.moc"
