#pragma once

#include <QWidget>

class LoudnessControls;
class QLabel;
class QPushButton;
class QToolButton;
class HomeContext;
class RewindBar;
class SleepMenu;
class StationLogo;
struct PlayerViewState;

/// The player sheet's column: drag handle, large logo, name, languages, the six controls and
/// the status lines. It shows one PlayerViewState at a time and calls the controller through
/// the home screen.
class PlayerDetails : public QWidget {
    Q_OBJECT

public:
    static constexpr int kControlsMaxWidth = 408;

    explicit PlayerDetails(HomeContext &home, QWidget *parent = nullptr);

    /// Shows `view`: every control, text and status line follows it.
    void showState(const PlayerViewState &view);

    [[nodiscard]] SleepMenu *sleepMenu() const { return sleepMenu_; }
    /// "Schedule recording…": the schedule editor on a new recording of the station.
    [[nodiscard]] QPushButton *scheduleButton() const { return schedule_; }
    [[nodiscard]] RewindBar *rewindBar() const { return rewind_; }

signals:
    /// The details' height changed.
    void contentChanged();
    /// The finished-recording link was chosen: the home screen opens the recordings page.
    void recordingHistoryRequested();
    /// "Schedule recording…" was chosen.
    void scheduleRecordingRequested();

private:
    /// Disables the record button while the recorder is busy. A focused button that is
    /// disabled hands its focus to the next control, where the next Space would act: the
    /// focus waits on the sheet instead and comes back when the button is enabled again.
    void setRecordEnabled(bool enabled);
    /// Emits contentChanged() when the height changed since the last time.
    void notifyHeight();
    QToolButton *addControl(const char *objectName, int buttonSize);
    void setGlyph(QToolButton *button, char16_t glyph, QRgb color);
    void setTip(QToolButton *button, const QString &tip);
    void openSleepMenu();

    HomeContext &home_;
    QWidget *logoSlot_ = nullptr;
    StationLogo *logo_ = nullptr;
    QLabel *name_ = nullptr;
    QLabel *song_ = nullptr;
    QLabel *languages_ = nullptr;
    QWidget *controls_ = nullptr;
    QToolButton *record_ = nullptr;
    QToolButton *previous_ = nullptr;
    QToolButton *playPause_ = nullptr;
    QToolButton *next_ = nullptr;
    QToolButton *favorite_ = nullptr;
    QToolButton *sleep_ = nullptr;
    /// Holds the recording line or the finished link in one place, so either appearing moves
    /// no control.
    QWidget *recordingSlot_ = nullptr;
    QLabel *recordingLine_ = nullptr;
    QPushButton *finishedLink_ = nullptr;
    QLabel *recorderError_ = nullptr;
    QLabel *sleepLine_ = nullptr;
    LoudnessControls *loudness_ = nullptr;
    QPushButton *schedule_ = nullptr;
    QLabel *errorLine_ = nullptr;
    SleepMenu *sleepMenu_ = nullptr;
    RewindBar *rewind_ = nullptr;
    bool recordFocusParked_ = false;
    int shownHeight_ = -1;
};
