// The whole desktop app against goodvibes (GTK, GStreamer; from Debian) side by side: both on one
// Xvfb display, both playing through one PulseAudio server into a null sink, both on the
// stand-in service's 128 kbit/s MP3 stream (a program of its own on 127.0.0.1), each with a home
// and XDG folders of its own, in alternating rounds (the order swaps every round).
//
// Quillon runs as this program in child mode: the controller, the app's screens on the xcb
// platform, the mpv player with its system audio output (PulseAudio here) and the recorder,
// with the service addresses pointed at the stand-in. The parent drives it through its
// standard input ("play", "record") and reads what it reports. goodvibes runs as it is and is
// told to play through goodvibes-client on a private session bus.
//
// Each round measures, from /proc, after a settling time:
//   idle      CPU over a window (CPU seconds per minute) and RSS at its end
//   playing   the same while playing
//   recording Quillon only: CPU while playing and recording, against playing alone
// The RSS slope is fitted over the samples of the playing window after its first minute.
//
// Figures (counters, medians over the rounds): *_ours and *_peer, and their ratios, lower is
// better. --rounds=N, --window-seconds=N and --settle-seconds=N change the run's length.

#include "bench/support/bench_mode.h"
#include "bench/support/standin_process.h"
#include "core/api/radio_api.h"
#include "core/artwork/station_artwork_cache.h"
#include "core/radio_controller.h"
#include "core/radio_controller_services.h"
#include "embedding/binary_messenger.h"
#include "embedding/method_channel.h"
#include "embedding/shared_names.h"
#include "platform/detached_task.h"
#include "platform/json_file_preferences_store.h"
#include "platform/mpv_audio_player.h"
#include "recording/stream_recorder.h"
#include "ui/shell/radio_app.h"
#include "ui/shell/radio_home_state.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Ours puts this first on the command line of its own executable and main() looks for it there, so
// both ends must keep the same spelling.
constexpr auto kChildFlag = "--child";
// Kept as text because it is pasted into stream URLs on both sides, by atKbps() in the child and
// by Desk for the peer. Changing it here keeps the two players on the same rate.
constexpr auto kKbps = "128";

// A full run's defaults. readLengths() replaces them with one round of one-second windows in quick
// mode, and command-line flags then override either set.
struct Lengths {
    int rounds = 3;
    int windowSeconds = 30;
    int settleSeconds = 5;
};
// Written by readLengths() before the benchmark starts and read by the round functions in the
// parent. The child returns from main() before it is set.
Lengths lengths;

// Waits in a nested event loop instead of sleeping, so timers, sockets and process notifications
// of this thread are still served meanwhile.
void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests the condition before the clock, so a condition that already holds returns true at once,
// even with a limit of zero. The wait can overrun the limit by one 50 ms step plus the time `done`
// itself takes.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) {
            return false;
        }
        spin(50ms);
    }
    return true;
}

// The flush matters: in the child standard output is a pipe, which stdio buffers in blocks, so
// without it a word would sit in the buffer while the parent waits for it.
void report(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// ---- Child: the app -------------------------------------------------------------------------

// A host with nothing queued that always grants audio.
void answerAsQuietHost(BinaryMessenger &host) {
    // "ready" and "drain" are answered with an empty list, which is the empty queue; any other
    // method gets a success without a value.
    MethodChannel(&host, sharednames::kMediaChannel)
        .setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodResult> {
            if (call.method == QLatin1String("ready") || call.method == QLatin1String("drain")) {
                co_return MethodResult::success(EncodableValue::array());
            }
            co_return MethodResult::success();
        });
}

// The measured app, driven from standard input. Commands start work on the controller, and polling
// timers print one word once the controller's state shows that the work took effect. The parent
// starts its windows by those words.
class ChildApp : public QObject {
public:
    ChildApp(const QString &origin, const QString &home)
        : origin_(origin), preferences_(home + QStringLiteral("/support/preferences.json")),
          artwork_(StationArtworkCache::defaultLogoBase(),
                   [root = home + QStringLiteral("/artwork")] { return root; }) {
        // The support and documents folders are made before the controller is built, as it is
        // handed their paths below.
        QDir().mkpath(home + QStringLiteral("/support"));
        QDir().mkpath(home + QStringLiteral("/documents"));
        BinaryMessenger::pair(host_, messenger_);
        answerAsQuietHost(host_);
        artwork_.setFetchBytes([origin = QUrl(origin)](const QUrl &url) {
            QUrl local = origin;
            local.setPath(url.path());
            return StationArtworkCache::defaultFetchBytes(local);
        });
        // The player passes into the controller's ownership. The preferences and the messenger go
        // in as plain pointers and stay owned by this object, so they have to outlive the
        // controller.
        RadioControllerServices services;
        services.player = std::make_unique<MpvAudioPlayer>();
        services.preferences = &preferences_;
        services.directories = {home + QStringLiteral("/support"),
                                home + QStringLiteral("/documents")};
        services.messenger = &messenger_;
        services.locationSteps.serviceEnabled = []() -> QCoro::Task<bool> { co_return false; };
        services.ipLookupUrl = QUrl(origin + QStringLiteral("/ip-lookup"));
        controller_ = std::make_unique<RadioController>(std::make_unique<RadioApi>(QUrl(origin)),
                                                        std::move(services));
        root_ = std::make_unique<RadioApp>(controller_.get(), &artwork_);
        root_->resize(root_->sizeHint());
        root_->show();

        // Standard input is watched by the event loop, so commands run on the GUI thread between
        // its other events and need no locking against the screens.
        commands_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(commands_, &QSocketNotifier::activated, this, &ChildApp::readCommands);
        // "ready" waits for the home screen's own startup to finish, not just for the window to be
        // shown. Otherwise startup work would fall into the idle window.
        waitThenReport([this] { return root_->home()->startupFinished(); }, "ready");
    }

    // The screens hold a plain pointer to the controller, and the controller holds plain pointers
    // to the preferences and the messenger. Hence the screens go first, then the controller, while
    // those members still exist.
    ~ChildApp() override {
        root_.reset();
        controller_.reset();
    }

    ChildApp(const ChildApp &) = delete;
    ChildApp &operator=(const ChildApp &) = delete;

private:
    // End of input or a read error ends the app. That is how the parent stops it: ~Ours closes its
    // end of the pipe, the read returns 0 and the event loop quits.
    void readCommands() {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        // A read may end in the middle of a command, so bytes collect in input_ and just whole
        // lines are taken out. If "pl" arrives first and "ay\nrec" next, "play" runs once and
        // "rec" stays for the following read.
        input_.append(buffer, static_cast<qsizetype>(got));
        while (input_.contains('\n')) {
            const qsizetype end = input_.indexOf('\n');
            const QByteArray command = input_.left(end).trimmed();
            input_.remove(0, end + 1);
            if (command == "play") {
                play();
            } else if (command == "record") {
                detach(controller_->toggleRecording());
                // The report follows the recorder's state and not the end of the detached task, so
                // the recording window starts once the recorder says it is recording.
                waitThenReport([this] { return controller_->recorder().isRecording(); },
                               "recording");
            }
        }
    }

    // The same station with the stand-in's stream at kKbps.
    static Station atKbps(const Station &station) {
        // Goes through JSON so that the rest of the station stays as it was: whichever top-level
        // string equals the stream address is replaced. An address ending in /a.mp3 becomes
        // /a.mp3?kbps=128. The suffix opens a query, so the address must not have one yet;
        // mp3WithLogo() passes addresses that end in .mp3.
        auto json = station.toJson();
        const std::string stream = station.streamUrl().toStdString();
        for (auto &value : json) {
            if (value.is_string() && value.get<std::string>() == stream) {
                value = stream + "?kbps=" + kKbps;
            }
        }
        return Station::fromJson(json);
    }

    // An MP3 station with a logo from the local list, at the stand-in's 128 kbit/s.
    void play() {
        // Selecting the stations tab fixes which screen is showing during the playing and
        // recording windows, so rounds stay comparable.
        root_->home()->setSelectedTab(RadioHomeState::StationsTab);
        detach(playFromTheList());
        waitThenReport([this] { return controller_->player().playing(); }, "playing");
    }

    // Uses the catalogue as startup left it and loads the local list for country_ if it is empty.
    // Failures here leave as exceptions, which detach() turns into a "failed" line.
    QCoro::Task<> playFromTheList() {
        if (controller_->catalogue().stations().empty()) {
            co_await controller_->catalogue().local(country_);
        }
        const std::optional<Station> station = mp3WithLogo();
        if (!station) {
            throw std::runtime_error(noStation_);
        }
        // The station is also passed as a list of one, so the play list holds nothing but the
        // measured stream.
        QList<Station> list;
        list.push_back(*station);
        co_await controller_->play(*station, list);
    }

    // Takes the first match in catalogue order, so the same list gives the same station in each
    // round. Returns nothing if no station has both an .mp3 address and a logo.
    [[nodiscard]] std::optional<Station> mp3WithLogo() const {
        for (const Station &station : controller_->catalogue().stations()) {
            if (station.streamUrl().endsWith(QLatin1String(".mp3")) &&
                !station.logoUrl().isEmpty()) {
                return atKbps(station);
            }
        }
        return std::nullopt;
    }

    // Runs a task nobody awaits. The task is moved into the parameter of a lambda coroutine, so it
    // lives in that coroutine's frame; the lambda captures nothing, as it is gone before the
    // coroutine ends. An exception becomes a line starting with "failed", which awaitReport() in
    // the parent throws again as its own error.
    void detach(QCoro::Task<> task) {
        runDetached(this, [](QCoro::Task<> work) -> QCoro::Task<> {
            try {
                co_await std::move(work);
            } catch (const std::exception &error) {
                std::printf("failed %s\n", error.what());
                std::fflush(stdout);
            }
        }(std::move(task)));
    }

    // Polls every 50 ms, so a word can come about that much after the state changed. There is no
    // limit here: the parent keeps the time. `what` is stored as a bare pointer, so it must be a
    // string literal or live as long as the timer.
    void waitThenReport(std::function<bool()> done, const char *what) {
        auto *poll = new QTimer(this);
        poll->setInterval(50);
        connect(poll, &QTimer::timeout, this, [poll, done = std::move(done), what] {
            if (done()) {
                report(what);
                // The timer is deleted later because this code runs inside its own timeout signal.
                poll->deleteLater();
            }
        });
        poll->start();
    }

    QString origin_;
    // The members that the controller and the screens point to are declared ahead of them, so they
    // are built earlier and destroyed later.
    JsonFilePreferencesStore preferences_;
    BinaryMessenger host_;
    BinaryMessenger messenger_;
    StationArtworkCache artwork_;
    std::unique_ptr<RadioController> controller_;
    std::unique_ptr<RadioApp> root_;
    QSocketNotifier *commands_ = nullptr;
    QByteArray input_;
    // Kept out of the coroutine's body, where GCC 12 cannot take literals.
    const QString country_ = QStringLiteral("DE");
    const std::string noStation_ = "no MP3 station with a logo";
};

// The home folder comes from HOME, which Desk::environment() sets to a folder of this run, so the
// user's own settings stay out of it. The app object is declared after the QApplication so that
// its widgets are destroyed while the QApplication still exists.
int runChild(int argc, char **argv, const QString &origin) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    ChildApp app(origin, QDir::homePath() + QStringLiteral("/quillon"));
    return QApplication::exec();
}

// ---- Parent: the desk -----------------------------------------------------------------------

// A helper program that runs until the desk is torn down.
class Helper {
public:
    // Returns once the program has started, which doesn't mean it is ready: callers wait for its
    // first line or its socket. Standard error is kept apart so that a warning can't be taken for
    // that first line.
    Helper(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted()) {
            throw std::runtime_error(program.toStdString() + " did not start");
        }
    }
    // Asks the program to end and allows five seconds before killing it, so helpers don't outlive
    // the run.
    ~Helper() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    // Its first line of standard output.
    QByteArray firstLine(int limitMs) {
        // Waits in steps of 100 ms for a whole line. If the limit passes, it returns whatever has
        // arrived, which is empty when nothing came; Desk treats an empty answer as a failed
        // start.
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && clock.elapsed() < limitMs) {
            process_.waitForReadyRead(100);
        }
        return process_.readLine().trimmed();
    }

private:
    QProcess process_;
};

// Searches PATH, the same way QProcess finds these programs when given a bare name.
bool available(const char *program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// Xvfb, a session bus, PulseAudio with a null sink and the stand-in, all private to this run.
class Desk {
public:
    // Builds the desk in order and throws at the first part that fails, in which case the parts
    // already started are ended by their owners. environment() depends on the display, bus and
    // sound server addresses gathered here, so players can start only after this is done.
    Desk() {
        if (!folder_.isValid()) {
            throw std::runtime_error("no temporary folder");
        }
        // With -displayfd 1 the server picks a free display number itself and writes it to
        // standard output, so it can't collide with a display already in use. An answer of 99
        // becomes the display ":99".
        xvfb_ = std::make_unique<Helper>(
            QStringLiteral("Xvfb"),
            QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        const QByteArray display = xvfb_->firstLine(30000);
        if (display.isEmpty()) {
            throw std::runtime_error("Xvfb gave no display");
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(display);

        // --nofork keeps the bus as the direct child process, so ending the helper ends the bus.
        // Its address comes on standard output as the first line.
        bus_ = std::make_unique<Helper>(QStringLiteral("dbus-daemon"),
                                        QStringList{QStringLiteral("--session"),
                                                    QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        busAddress_ = QString::fromUtf8(bus_->firstLine(30000));
        if (busAddress_.isEmpty()) {
            throw std::runtime_error("the session bus did not start");
        }

        startPulse();
        standin_ = std::make_unique<StandinProcess>();
        // The same query that the child adds to its station, so both players decode a stream of
        // equal rate.
        stream_ = standin_->stream(StreamKind::Mp3).toString() + QStringLiteral("?kbps=") +
                  QString::fromLatin1(kKbps);
    }

    [[nodiscard]] const QString &origin() const { return standin_->origin(); }
    [[nodiscard]] const QString &stream() const { return stream_; }

    // The environment of a player whose folders live in `home`.
    [[nodiscard]] QProcessEnvironment environment(const QString &home) const {
        // Starts from the caller's environment and removes what would skew the comparison:
        // WAYLAND_DISPLAY could take GTK to another display than Xvfb, and proxy settings could
        // put a proxy in front of the local stream.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"QT_QPA_PLATFORM", "QUILLON_BENCH_QUICK", "WAYLAND_DISPLAY", "http_proxy",
              "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
        env.insert(QStringLiteral("PULSE_SERVER"), pulseServer_);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        // Keeps GSettings in memory, so the peer neither reads nor changes the user's stored
        // settings. The next line keeps GTK from loading its accessibility bridge.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        // GTK probes OpenGL at start, which on Xvfb maps Mesa's software renderer and LLVM
        // (some 50 MB); Qt's widgets never do. Without the probe the peer is at its leanest.
        env.insert(QStringLiteral("GDK_GL"), QStringLiteral("disable"));
        env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1,localhost"));
        // XDG_RUNTIME_DIR has to exist and belong to its owner alone, mode 0700, or programs may
        // warn about it or refuse it.
        QDir(home).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner |
                                                                     QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
        return env;
    }

    // The same name gives the same folder for the life of the desk, which is why the caches filled
    // by the warm-up starts are still there in the measured rounds.
    [[nodiscard]] QString home(const char *who) const {
        const QString path = folder_.filePath(QString::fromLatin1(who));
        QDir().mkpath(path);
        return path;
    }

private:
    // Starts the sound server with a script of its own in place of the system's default one, so no
    // real sound card is opened. Its home and runtime folders lie inside the temporary folder.
    void startPulse() {
        const QString dir = folder_.filePath(QStringLiteral("pulse"));
        QDir().mkpath(dir + QStringLiteral("/runtime"));
        const QString socket = dir + QStringLiteral("/native");
        QFile script(dir + QStringLiteral("/bench.pa"));
        if (!script.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write the sound server's script");
        }
        // The null sink accepts sound and discards it. Anonymous access is needed because the
        // players have other home folders than the server and so don't share its cookie file.
        script.write("load-module module-null-sink sink_name=bench_null\n"
                     "set-default-sink bench_null\n"
                     "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
                     socket.toUtf8() + "\n");
        script.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
        env.remove(QStringLiteral("DISPLAY"));
        // An idle time of -1 keeps the server up while no player is connected, as happens between
        // rounds. Without shared memory, the sound of both players takes the same way, through the
        // socket.
        pulse_ = std::make_unique<Helper>(
            QStringLiteral("pulseaudio"),
            QStringList{QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(),
                        QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disallow-exit"),
                        QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                        QStringLiteral("--log-level=error")},
            env);
        // The socket appears when the last module of the script loads, so its existence shows that
        // the sink is there as well.
        if (!spinUntil([&socket] { return QFile::exists(socket); }, 30s)) {
            throw std::runtime_error("the sound server did not start");
        }
        pulseServer_ = QStringLiteral("unix:") + socket;
    }

    // Declared first and so destroyed last: the folder is removed after the helpers that use it
    // have ended.
    QTemporaryDir folder_;
    std::unique_ptr<Helper> xvfb_;
    std::unique_ptr<Helper> bus_;
    std::unique_ptr<Helper> pulse_;
    std::unique_ptr<StandinProcess> standin_;
    QString display_;
    QString busAddress_;
    QString pulseServer_;
    QString stream_;
};

// ---- Parent: what /proc says of a player -----------------------------------------------------

// CPU seconds of the process's threads from their schedstat (nanoseconds; /proc/<pid>/stat
// counts in 10 ms ticks, too coarse for an idle minute). A thread that ends inside a window
// takes its time along, so windows are read while the players' threads stay.
double cpuSecondsOf(qint64 pid) {
    // The first field of schedstat is the time spent on a CPU, so a line "2500000000 1200 88" adds
    // 2.5 s. Threads that vanish between the listing and the opening are skipped, and a process
    // that is gone gives 0.
    double seconds = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            seconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        }
    }
    return seconds;
}

// VmRSS, RssAnon and RssFile in KiB.
std::map<QByteArray, double> memoryOf(qint64 pid) {
    // A line such as "VmRSS:   51200 kB" is stored as 51200 under "VmRSS", without the colon. If
    // the process is gone the map is empty, and a lookup with [] then yields 0.
    std::map<QByteArray, double> figures;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            for (const char *key : {"VmRSS:", "RssAnon:", "RssFile:"}) {
                if (line.startsWith(key)) {
                    figures[QByteArray(key).chopped(1)] = line.mid(qsizetype(std::strlen(key)))
                                                              .trimmed()
                                                              .split(' ')
                                                              .value(0)
                                                              .toDouble();
                }
            }
        }
    }
    return figures;
}

// Least-squares slope of (seconds, KiB) samples, in KiB per minute. Samples before 60 s are left
// out, so a window under a minute, the default included, gives 0. For 1000, 1100 and 1200 KiB at
// 60, 120 and 180 s: n = 3, sx = 6, sy = 3300, sxx = 14, sxy = 6800, so d = 6 and the slope is 600
// / 6 = 100.
double slopePerMinute(const std::vector<std::pair<double, double>> &samples) {
    std::vector<std::pair<double, double>> steady;
    for (const auto &sample : samples) {
        if (sample.first >= 60) {
            steady.push_back(sample);
        }
    }
    if (steady.size() < 2) {
        return 0;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto &[seconds, kib] : steady) {
        const double x = seconds / 60;
        sx += x;
        sy += kib;
        sxx += x * x;
        sxy += x * kib;
    }
    const auto n = static_cast<double>(steady.size());
    const double d = n * sxx - sx * sx;
    // d is zero when the samples share one time, where no slope is defined.
    return d != 0 ? (n * sxy - sx * sy) / d : 0;
}

// What one window yields for one process. Memory is in MiB as read at the window's end, while the
// slope stays in KiB per minute because growth is small next to the total.
struct Window {
    double cpuPerMinute = 0;
    double rssMiB = 0;
    double anonMiB = 0;
    double fileMiB = 0;
    double slopeKiBPerMinute = 0;
};

// Measures one process over one window. CPU is the difference of two readings divided by the time
// that really passed, so an overrun doesn't inflate it: 0.4 CPU seconds over 30 s are 0.8 per
// minute.
Window watch(qint64 pid, int seconds) {
    const double before = cpuSecondsOf(pid);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<double, double>> samples;
    const auto sampleEvery = std::chrono::milliseconds(std::min(10000, seconds * 1000));
    while (clock.elapsed() < seconds * 1000LL) {
        // Steps are at most 10 s and the last is cut to what is left, so a 25 s window is sampled
        // near 10, 20 and 25 s. The extra millisecond carries the clock past the end instead of
        // leaving a step of zero length.
        spin(std::min(sampleEvery,
                      std::chrono::milliseconds(seconds * 1000LL - clock.elapsed() + 1)));
        samples.emplace_back(static_cast<double>(clock.elapsed()) / 1000, memoryOf(pid)["VmRSS"]);
    }
    const double minutes = static_cast<double>(clock.elapsed()) / 60000;
    auto memory = memoryOf(pid);
    return {(cpuSecondsOf(pid) - before) / minutes, memory["VmRSS"] / 1024,
            memory["RssAnon"] / 1024, memory["RssFile"] / 1024, slopePerMinute(samples)};
}

struct Round {
    Window idle;
    Window playing;
    // Stays empty for the peer, which is not measured while recording.
    std::optional<Window> recording;
};

// Quillon in child mode.
class Ours {
public:
    Ours(const Desk &desk) {
        process_.setProgram(QCoreApplication::applicationFilePath());
        process_.setArguments({QLatin1String(kChildFlag), desk.origin()});
        process_.setProcessEnvironment(desk.environment(desk.home("quillon")));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted()) {
            throw std::runtime_error("the app did not start");
        }
    }
    // Closing the pipe is the request to quit: the child reads end of input and leaves its event
    // loop, so its destructors run. It is killed if that takes over five seconds.
    ~Ours() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    Ours(const Ours &) = delete;
    Ours &operator=(const Ours &) = delete;

    [[nodiscard]] qint64 pid() const { return process_.processId(); }

    // Waits for `word` from the app; a slow start only notes it.
    bool awaitReport(const QByteArray &word, std::chrono::seconds limit) {
        // Lines other than `word` are read and dropped, so waits must be made in the order in
        // which the app reports. A "failed" line or the end of the process throws, which ends the
        // whole comparison, whereas a timeout returns false and the round goes on.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < std::chrono::milliseconds(limit).count()) {
            if (process_.state() != QProcess::Running) {
                throw std::runtime_error("the app ended");
            }
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith("failed")) {
                    throw std::runtime_error(line.toStdString());
                }
                if (line == word) {
                    return true;
                }
            }
            process_.waitForReadyRead(100);
        }
        std::fprintf(stderr, "bench_desktop: no \"%s\" from the app within %lld s\n",
                     word.constData(), static_cast<long long>(limit.count()));
        return false;
    }

    void send(const char *command) {
        // QProcess queues what is written, and the wait pushes it into the pipe without needing an
        // event loop. The newline ends the command for readCommands().
        process_.write(QByteArray(command) + '\n');
        process_.waitForBytesWritten(1000);
    }

private:
    QProcess process_;
};

// goodvibes, told to play through its own client.
class Peer {
public:
    // The environment is kept because the client needs the same private bus address to find this
    // instance. Since a started process may not be on the bus yet, the client is asked until it
    // answers, for up to 30 s.
    explicit Peer(const Desk &desk)
        : environment_(desk.environment(desk.home("goodvibes"))), stream_(desk.stream()) {
        process_.setProgram(QStringLiteral("goodvibes"));
        process_.setProcessEnvironment(environment_);
        // Output goes to the null device, so the parent has nothing to read or hold for the peer.
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        if (!process_.waitForStarted()) {
            throw std::runtime_error("goodvibes did not start");
        }
        spinUntil([this] { return client({QStringLiteral("is-running")}); }, 30s);
    }
    // Asks over the bus first, so goodvibes can end in its own way, and kills it if it is still
    // there after five seconds.
    ~Peer() {
        client({QStringLiteral("quit")});
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    [[nodiscard]] qint64 pid() const { return process_.processId(); }

    void play() { client({QStringLiteral("play"), stream_}); }

private:
    // Runs one client command and blocks for up to 10 s. True means that the client ended normally
    // with exit code 0; a missing program, a crash or a timeout gives false.
    bool client(const QStringList &arguments) {
        QProcess run;
        run.setProcessEnvironment(environment_);
        run.start(QStringLiteral("goodvibes-client"), arguments);
        return run.waitForFinished(10000) && run.exitStatus() == QProcess::NormalExit &&
               run.exitCode() == 0;
    }

    QProcessEnvironment environment_;
    QString stream_;
    QProcess process_;
};

// One fresh process goes through the three states in turn, each built on the one before: recording
// is measured on top of playing. The settling time after each report keeps the cost of the change
// itself out of the window.
Round roundOfOurs(const Desk &desk) {
    Ours app(desk);
    app.awaitReport("ready", 60s);
    spin(std::chrono::seconds(lengths.settleSeconds));
    Round round;
    round.idle = watch(app.pid(), lengths.windowSeconds);
    app.send("play");
    app.awaitReport("playing", 30s);
    spin(std::chrono::seconds(lengths.settleSeconds));
    round.playing = watch(app.pid(), lengths.windowSeconds);
    app.send("record");
    app.awaitReport("recording", 30s);
    spin(std::chrono::seconds(lengths.settleSeconds));
    round.recording = watch(app.pid(), lengths.windowSeconds);
    return round;
}

// The same steps as for the app, without recording. The peer sends no reports, so its playing
// window starts after the play command and the settling time alone.
Round roundOfPeer(const Desk &desk) {
    Peer peer(desk);
    spin(std::chrono::seconds(lengths.settleSeconds));
    Round round;
    round.idle = watch(peer.pid(), lengths.windowSeconds);
    peer.play();
    spin(std::chrono::seconds(lengths.settleSeconds));
    round.playing = watch(peer.pid(), lengths.windowSeconds);
    return round;
}

// Takes a copy because it sorts. Values 3, 1, 2 give 2; 4, 1, 3, 2 give the mean of the middle
// two, 2.5; an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Yields 0 when the divisor is zero or negative, which the memory slope can be, so a ratio of 0
// can mean that there was nothing to compare with.
double ratio(double ours, double peer) {
    return peer > 0 ? ours / peer : 0;
}

// Runs the whole comparison inside one benchmark iteration and publishes the medians as counters.
// Any exception from the desk, a warm-up or a round marks the benchmark as failed and no figures
// are given.
void BM_DesktopAgainstGoodvibes(benchmark::State &state) {
    for (const char *program :
         {"Xvfb", "dbus-daemon", "pulseaudio", "goodvibes", "goodvibes-client"}) {
        if (!available(program)) {
            // Not a failure of the app: the machine lacks the desk (scripts/install-deps).
            std::fprintf(stderr, "bench_desktop: %s is missing; nothing measured\n", program);
            // The empty loop lets the library finish its iteration; it reports an error when a
            // benchmark returns without having run its loop.
            for (auto _ : state) {
            }
            return;
        }
    }
    for (auto _ : state) {
        std::vector<Round> ours;
        std::vector<Round> peers;
        try {
            Desk desk;
            // One start each, unmeasured: the peer's GStreamer registry and both caches are
            // built, as on any start after the first.
            {
                // The braces end this start before the peer's begins, so the two are never up
                // together, just as in the rounds.
                Ours warmUp(desk);
                warmUp.awaitReport("ready", 60s);
            }
            {
                const Peer warmUp(desk);
                spin(1s);
            }
            for (int round = 0; round < lengths.rounds; ++round) {
                if (round % 2 == 0) {
                    ours.push_back(roundOfOurs(desk));
                    peers.push_back(roundOfPeer(desk));
                } else {
                    peers.push_back(roundOfPeer(desk));
                    ours.push_back(roundOfOurs(desk));
                }
            }
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
        // Picks one number out of each round and takes the median, so each figure is settled on
        // its own: idle memory and playing CPU may come from different rounds.
        const auto figure = [](const std::vector<Round> &rounds, auto pick) {
            std::vector<double> values;
            for (const Round &round : rounds) {
                values.push_back(pick(round));
            }
            return median(values);
        };
        struct Row {
            const char *name;
            std::function<double(const Round &)> pick;
            const char *unit;
        };
        const std::vector<Row> rows = {
            {"idle_rss", [](const Round &r) { return r.idle.rssMiB; }, "MiB"},
            {"idle_cpu", [](const Round &r) { return r.idle.cpuPerMinute; }, "s/min"},
            {"play_cpu", [](const Round &r) { return r.playing.cpuPerMinute; }, "s/min"},
            {"play_rss", [](const Round &r) { return r.playing.rssMiB; }, "MiB"},
            {"play_rss_anon", [](const Round &r) { return r.playing.anonMiB; }, "MiB"},
            {"play_rss_file", [](const Round &r) { return r.playing.fileMiB; }, "MiB"},
            {"play_rss_slope", [](const Round &r) { return r.playing.slopeKiBPerMinute; },
             "KiB/min"},
        };
        std::printf("Quillon (whole app) vs goodvibes, Xvfb + PulseAudio null sink, stand-in MP3 "
                    "at %s kbit/s, %d s windows, medians of %d alternating rounds:\n",
                    kKbps, lengths.windowSeconds, lengths.rounds);
        // Each row gives three counters, for example idle_rss_ours, idle_rss_peer and
        // idle_rss_ratio, and one printed line with the same numbers.
        for (const Row &row : rows) {
            const double a = figure(ours, row.pick);
            const double b = figure(peers, row.pick);
            state.counters[std::string(row.name) + "_ours"] = a;
            state.counters[std::string(row.name) + "_peer"] = b;
            state.counters[std::string(row.name) + "_ratio"] = ratio(a, b);
            std::printf("  %-15s Quillon %9.3f %-7s goodvibes %9.3f %-7s ratio %6.2f\n", row.name,
                        a, row.unit, b, row.unit, ratio(a, b));
        }
        const double recording = figure(
            ours, [](const Round &r) { return r.recording ? r.recording->cpuPerMinute : 0.0; });
        // The app's own playing CPU is the base here, as the peer has no recording figure: 3.0
        // s/min recording against 2.4 playing gives 1.25.
        const double playing = figure(ours, [](const Round &r) { return r.playing.cpuPerMinute; });
        state.counters["record_cpu_ours"] = recording;
        state.counters["record_vs_play"] = ratio(recording, playing);
        std::printf("  %-15s Quillon %9.3f s/min   against its playing alone: ratio %6.2f\n",
                    "record_cpu", recording, ratio(recording, playing));
        std::fflush(stdout);
        // Manual timing needs a time for each iteration. The fixed second is a placeholder, so the
        // time column says nothing; the counters hold the results.
        state.SetIterationTime(1);
    }
}
// One iteration, because it already contains all the rounds; without the fixed count the library
// would choose its own and could repeat the whole desk.
BENCHMARK(BM_DesktopAgainstGoodvibes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Takes --name=N off the command line.
void readLengths(int &argc, char **argv) {
    // Set before the flags are read, so --rounds=3 still takes effect in quick mode.
    lengths = benchmode::quick() ? Lengths{1, 1, 1} : Lengths{};
    const std::pair<const char *, int *> flags[] = {{"--rounds=", &lengths.rounds},
                                                    {"--window-seconds=", &lengths.windowSeconds},
                                                    {"--settle-seconds=", &lengths.settleSeconds}};
    // Starts at 1 to keep the program's name. Arguments that aren't taken are moved down over
    // those that are, so order is kept and the benchmark library sees just the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        bool taken = false;
        for (const auto &[flag, value] : flags) {
            // --rounds=5 gives 5. Text that isn't a number reads as 0, and the lower bound of 1
            // turns that, zero and negative values into 1, so there is at least one round and no
            // window is empty.
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
                *value = std::max(1, std::atoi(argv[i] + std::strlen(flag)));
                taken = true;
            }
        }
        if (!taken) {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
}

} // namespace

int main(int argc, char **argv) {
    // Decided before any application object exists, as a process may have just one: the child
    // needs a QApplication for its widgets, the parent a plain QCoreApplication.
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) {
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    readLengths(argc, argv);
    // Needed by the parent's event loops and processes and for the path of its own executable. It
    // opens no display, so the benchmark starts on a machine without one and brings up Xvfb
    // itself.
    const QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
