#pragma once

#include "host/host_setup.h"

#include <QCoroTask>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <memory>

class AlarmJobScheduler;
class RecordingJobScheduler;
class RecordingScheduleChannel;
class AppEngine;
class Clock;
class MediaControls;
class MprisService;
class PreferencesPlugin;
class SecureStorePlugin;
class StatusControls;
class UserTimerLoader;

/// The program's one window and the owner of all host state: it registers the platform
/// services, queues an alarm launch, installs the media keys and the tray strip, opens the
/// host's channels, runs App through the engine and shows App's root widget as its content,
/// with App's title. It keeps its size and position between runs. Every end of the program goes
/// through quit().
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(HostSetup setup, QWidget *parent = nullptr);
    ~MainWindow() override;

    /// The start-up, always in this order: the platform plugins, the alarm of `arguments`
    /// (program path first), the media keys and channel "quil/ios", the tray strip, the
    /// channels "quil/credentials", "lumetide/alarms" and "lumetide/recordings", then App,
    /// whose messages are all handled later from the event loop. Throws AppLoadError when App
    /// cannot be loaded.
    void start(const QStringList &arguments);

    /// A later launch of the program with `arguments`: an alarm launch queues its alarm as the
    /// start-up does; it and any other launch with the arguments of an alarm's or a scheduled
    /// recording's timer leave the window where it is. Any other launch brings the window to the
    /// front.
    void handleLaunch(const QStringList &arguments);

    /// Brings the window to the front, restored when it was minimized.
    void showMainWindow();
    /// Shows the About box with the program's version.
    void showRadioAbout();

    /// The one way the program ends, whoever asks: the menu's Quit, closing the window, MPRIS
    /// Quit and the end signals. Keeps the window's frame, hides the window and the tray icon,
    /// hands App no more commands or launches, and asks App to finish its running recording and
    /// store what it holds, waiting at most appquit::kTimeLimit; then readyToExit(). Later calls
    /// do nothing.
    void quit();
    [[nodiscard]] bool quitting() const { return quitting_; }

    /// The version the About box shows: `shortVersion`, or "0.1.4" when there is none.
    [[nodiscard]] static QString aboutVersion(const QString &shortVersion);

    [[nodiscard]] MediaControls *mediaControls() const { return mediaControls_; }
    [[nodiscard]] StatusControls *statusControls() const { return statusControls_; }
    [[nodiscard]] MprisService *mpris() const { return mpris_; }
    [[nodiscard]] AppEngine *engine() const { return engine_; }

signals:
    /// App has finished, or the wait for it is over: the program may exit now.
    void readyToExit();

protected:
    /// Closing the window quits the program.
    void closeEvent(QCloseEvent *event) override;

private:
    void registerPlugins();
    /// Whether `arguments` hold an alarm launch, which is then queued for App.
    bool queueAlarmFromLaunchArguments(const QStringList &arguments);
    void installMediaControls();
    void installStatusControls();
    void installMenu();
    /// The size and position of the last run, or App's preferred size within the screen.
    void restoreFrame(const QWidget &root);
    void saveFrame() const;
    QCoro::Task<> finishApp();
    [[nodiscard]] std::int64_t nowMs() const;

    HostSetup setup_;
    std::unique_ptr<Clock> systemClock_;
    Clock *clock_;
    std::unique_ptr<UserTimerLoader> timerLoader_;
    std::unique_ptr<AlarmJobScheduler> alarmScheduler_;
    std::unique_ptr<RecordingJobScheduler> recordingScheduler_;
    RecordingScheduleChannel *recordingChannel_ = nullptr;
    AppEngine *engine_;
    SecureStorePlugin *secureStore_ = nullptr;
    PreferencesPlugin *preferences_ = nullptr;
    MediaControls *mediaControls_ = nullptr;
    MprisService *mpris_ = nullptr;
    StatusControls *statusControls_ = nullptr;
    QPointer<QWidget> appRoot_;
    bool quitting_ = false;
    bool exitReady_ = false;
};
