#include "host/main_window.h"

#include "embedding/app_engine.h"
#include "embedding/shared_names.h"
#include "host/alarm_channel.h"
#include "host/alarm_job_scheduler.h"
#include "host/alarm_launch.h"
#include "host/app_quit.h"
#include "host/credential_reader.h"
#include "host/host_text.h"
#include "host/media_controls.h"
#include "host/mpris_service.h"
#include "host/preferences_plugin.h"
#include "host/recording_job_scheduler.h"
#include "host/recording_launch.h"
#include "host/recording_opener.h"
#include "host/recording_schedule_channel.h"
#include "host/secure_store_plugin.h"
#include "host/status_controls.h"
#include "host/tray_watch.h"
#include "host/user_timer_loader.h"
#include "platform/clock.h"
#include "platform/detached_task.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>

namespace {

const QString kGeometryKey = QStringLiteral("geometry");
// Room left around a first window for the desktop's title bar and borders.
constexpr double kFirstWindowScreenShare = 0.9;

// A start by the timer of an alarm or a scheduled recording, whether or not it still counts:
// the program path is followed by one of their launch flags.
bool timerLaunch(const QStringList &arguments) {
    const QStringList flags = arguments.mid(1);
    for (const QString &flag : {alarmlaunch::kStationFlag, alarmlaunch::kAtFlag,
                                recordinglaunch::kScheduleFlag, recordinglaunch::kAtFlag}) {
        if (flags.contains(flag)) {
            return true;
        }
    }
    return false;
}

} // namespace

MainWindow::MainWindow(HostSetup setup, QWidget *parent)
    : QMainWindow(parent), setup_(std::move(setup)),
      systemClock_(setup_.clock ? nullptr : std::make_unique<Clock>()),
      clock_(setup_.clock ? setup_.clock : systemClock_.get()),
      timerLoader_(std::make_unique<UserTimerLoader>(setup_.userUnitsFolder, setup_.systemctl)),
      alarmScheduler_(std::make_unique<AlarmJobScheduler>(setup_.alarmJobsFolder, setup_.program,
                                                          *timerLoader_)),
      recordingScheduler_(std::make_unique<RecordingJobScheduler>(setup_.alarmJobsFolder,
                                                                  setup_.program, *timerLoader_)),
      engine_(new AppEngine(setup_.appLibrary, this)) {
    setWindowTitle(QStringLiteral("Quillon"));
    mediaControls_ = new MediaControls(this);
}

MainWindow::~MainWindow() {
    // App's widgets go before the services they use.
    delete appRoot_;
}

void MainWindow::start(const QStringList &arguments) {
    registerPlugins();
    queueAlarmFromLaunchArguments(arguments);
    installMediaControls();
    installStatusControls();
    BinaryMessenger *messenger = engine_->messenger();
    new CredentialReader(messenger, secretServiceQuery(setup_.bus), this);
    new AlarmChannel(messenger, *alarmScheduler_, *clock_, this);
    recordingChannel_ =
        new RecordingScheduleChannel(messenger, *recordingScheduler_, *clock_, this);
    recordingChannel_->setLaunch(recordinglaunch::fromArguments(arguments));
    new RecordingOpener(messenger, setup_.directories.documents, {}, this);
    installMenu();

    QWidget *root = engine_->run();
    appRoot_ = root;
    // App names the window in its own language and renames it when the language changes.
    if (!root->windowTitle().isEmpty()) {
        setWindowTitle(root->windowTitle());
    }
    connect(root, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    setCentralWidget(root);
    restoreFrame(*root);
}

void MainWindow::registerPlugins() {
    // In the fixed order of the platform plugins; App builds the player, the FFmpeg runner,
    // the location service and the standard folders itself so far, so only these two are the
    // host's.
    secureStore_ = new SecureStorePlugin(setup_.bus, this);
    engine_->pluginRegistry()->registerPlugin(sharednames::kSecureStorePlugin, secureStore_);
    preferences_ = new PreferencesPlugin(
        QDir(setup_.directories.applicationSupport).filePath(sharednames::kPreferencesFile), this);
    engine_->pluginRegistry()->registerPlugin(sharednames::kPreferencesPlugin, preferences_);
}

bool MainWindow::queueAlarmFromLaunchArguments(const QStringList &arguments) {
    const auto alarm = alarmlaunch::fromArguments(arguments, nowMs());
    if (alarm) {
        mediaControls_->queueAlarm(alarm->stationId, alarm->at);
    }
    return alarm.has_value();
}

void MainWindow::installMediaControls() {
    mediaControls_->open(engine_->messenger());
    mpris_ = new MprisService(setup_.bus, this);
    mpris_->registerOnBus();
    connect(mpris_, &MprisService::commandRequested, mediaControls_, &MediaControls::deliver);
    connect(mpris_, &MprisService::raiseRequested, this, &MainWindow::showMainWindow);
    connect(mpris_, &MprisService::quitRequested, this, &MainWindow::quit);
    connect(mediaControls_, &MediaControls::nowPlayingChanged, this,
            [this](bool playing, const QString &name, const QString &language) {
                mpris_->setNowPlaying(playing, name, language);
                statusControls_->updateStatusPlayback(playing);
            });
    connect(mediaControls_, &MediaControls::streamTitleChanged, this,
            [this](const QString &station, const QString &title) {
                mpris_->setStreamTitle(station, title);
                statusControls_->setStreamTitle(station, title);
            });
}

void MainWindow::installStatusControls() {
    auto *tray = new TrayWatch(setup_.bus, this);
    statusControls_ = new StatusControls(QApplication::windowIcon(), tray->isAvailable(), this);
    connect(tray, &TrayWatch::availableChanged, statusControls_, &StatusControls::setTrayAvailable);
    connect(statusControls_, &StatusControls::commandRequested, mediaControls_,
            &MediaControls::deliver);
    connect(statusControls_, &StatusControls::showWindowRequested, this,
            &MainWindow::showMainWindow);
}

void MainWindow::installMenu() {
    // The application menu: About and Quit.
    QMenu *menu = menuBar()->addMenu(hostText("澄铃", "&Quillon"));
    menu->setObjectName(QStringLiteral("applicationMenu"));
    QAction *about =
        menu->addAction(hostText("关于澄铃", "&About Quillon"), this, &MainWindow::showRadioAbout);
    about->setObjectName(QStringLiteral("showRadioAbout"));
    about->setMenuRole(QAction::AboutRole);
    menu->addSeparator();
    QAction *quit = menu->addAction(hostText("退出澄铃", "&Quit Quillon"), this, &MainWindow::quit);
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
}

void MainWindow::handleLaunch(const QStringList &arguments) {
    if (quitting_) {
        return;
    }
    // A timer's start rings or records in the background, as App's own tick does, which may
    // have done so already; one that comes too late to ring leaves the window alone all the
    // same. Only a start by the user brings the window to the front.
    if (timerLaunch(arguments)) {
        queueAlarmFromLaunchArguments(arguments);
        return;
    }
    showMainWindow();
}

void MainWindow::showMainWindow() {
    if (quitting_) {
        return;
    }
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

QString MainWindow::aboutVersion(const QString &shortVersion) {
    return shortVersion.isEmpty() ? QStringLiteral("0.1.4") : shortVersion;
}

void MainWindow::showRadioAbout() {
    const QString version = aboutVersion(QCoreApplication::applicationVersion());
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(hostText("关于澄铃", "About Quillon"));
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<h3>%1</h3><p>%2</p>")
                     .arg(hostText("澄铃", "Quillon"),
                          hostText("版本 %1", "Version %1").arg(version.toHtmlEscaped())));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

void MainWindow::quit() {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    saveFrame();
    hide();
    if (statusControls_ && statusControls_->trayIcon()) {
        statusControls_->trayIcon()->hide();
    }
    // A key or a tray click now would start what App is about to stop.
    if (mpris_) {
        disconnect(mpris_, &MprisService::commandRequested, mediaControls_, nullptr);
    }
    if (statusControls_) {
        disconnect(statusControls_, &StatusControls::commandRequested, mediaControls_, nullptr);
    }
    runDetached(this, finishApp());
}

QCoro::Task<> MainWindow::finishApp() {
    const QPointer guard(this);
    co_await appquit::finish(engine_->messenger(), *clock_, appquit::kTimeLimit);
    if (guard) {
        exitReady_ = true;
        emit readyToExit();
    }
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (exitReady_) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window goes when App has finished, through the same steps as every other end.
    event->ignore();
    quit();
}

void MainWindow::restoreFrame(const QWidget &root) {
    const QScreen *screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QSize room = available.isValid()
                           ? (QSizeF(available.size()) * kFirstWindowScreenShare).toSize()
                           : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // App's own minimum may exceed a small or highly scaled screen; the window still fits.
    setMinimumSize(root.minimumSizeHint().boundedTo(room));
    if (!setup_.windowStateFile.isEmpty()) {
        const QSettings state(setup_.windowStateFile, QSettings::IniFormat);
        if (restoreGeometry(state.value(kGeometryKey).toByteArray())) {
            return;
        }
    }
    QSize size = root.sizeHint().boundedTo(room).expandedTo(minimumSize());
    size.setHeight(qMin(size.height() + menuBar()->sizeHint().height(), room.height()));
    resize(size);
    if (available.isValid()) {
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void MainWindow::saveFrame() const {
    if (setup_.windowStateFile.isEmpty()) {
        return;
    }
    QDir().mkpath(QFileInfo(setup_.windowStateFile).absolutePath());
    QSettings state(setup_.windowStateFile, QSettings::IniFormat);
    state.setValue(kGeometryKey, saveGeometry());
}

std::int64_t MainWindow::nowMs() const {
    return clock_->now().toMSecsSinceEpoch();
}
