#pragma once

#include <QCoroTask>
#include <QWidget>

class ElidedText;
class FittingLabel;
class IconView;
class LanguageMenu;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class HomeContext;
class SettingsRow;
class ToggleSwitch;

/// The Me tab: the credential notice, the account card (who is signed in, sign in or out, the
/// way to the account page) and the settings list (language, recordings, the alarm volume ramp,
/// the playback proxy, manual sync with its status, contact, version, update check). It keeps
/// no state of its own and shows the controller anew on every rebuild of the home screen; its
/// controller calls go through the home screen's act() (HomeContext).
class MePage : public QWidget {
    Q_OBJECT

public:
    explicit MePage(HomeContext &home, QWidget *parent = nullptr);

    /// The width of a row's trailing box in a window `windowWidth` logical pixels wide.
    [[nodiscard]] static qreal profileActionWidth(qreal windowWidth);
    /// The fixed contact address shown in the settings.
    [[nodiscard]] static QString contactEmail();

    /// Shows the sign-in dialog; completes when it has closed.
    QCoro::Task<> loginDialog();
    /// Asks for the proxy URL and stores it; `enableAfterSave` also turns the proxy on.
    QCoro::Task<> proxyDialog(bool enableAfterSave = false);
    /// Asks for the volume ramp and writes it into the account document.
    QCoro::Task<> alarmFadeDialog();
    /// The proxy switch: on without a URL asks for one first.
    void setProxyEnabled(bool enabled);
    /// The ramp switch.
    void setAlarmFadeEnabled(bool enabled);
    /// The release check, through act().
    void checkUpdate();

signals:
    /// "Recordings" was chosen: the home screen opens the recordings page.
    void recordingHistoryRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildSettings(QFrame *card);
    void refresh();
    void placeTrailingBoxes();
    void openAccountPage();
    void syncAction();
    void clearTrackHistory();
    /// The rewind minutes, stored on this device (an error goes to the snack bar).
    QCoro::Task<> storeRewindMinutes(int minutes);

    HomeContext &home_;
    QScrollArea *scroll_ = nullptr;

    QFrame *credentialNotice_;
    QLabel *credentialText_;
    QToolButton *avatar_;
    QToolButton *avatarEdit_;
    ElidedText *accountTitle_;
    ElidedText *accountSubtitle_;
    QPushButton *signIn_;
    QPushButton *signOut_;

    QList<SettingsRow *> rows_;
    SettingsRow *languageRow_ = nullptr;
    LanguageMenu *languageMenu_ = nullptr;
    SettingsRow *recordingsRow_ = nullptr;
    SettingsRow *trackHistoryRow_ = nullptr;
    SettingsRow *clearTrackHistoryRow_ = nullptr;
    SettingsRow *rewindRow_ = nullptr;
    QComboBox *rewindMinutes_ = nullptr;
    SettingsRow *fadeRow_ = nullptr;
    ToggleSwitch *fadeSwitch_ = nullptr;
    SettingsRow *fadeSettingsRow_ = nullptr;
    SettingsRow *proxyRow_ = nullptr;
    ToggleSwitch *proxySwitch_ = nullptr;
    SettingsRow *proxySettingsRow_ = nullptr;
    SettingsRow *syncRow_ = nullptr;
    FittingLabel *revision_ = nullptr;
    QWidget *syncStatus_ = nullptr;
    IconView *conflictIcon_ = nullptr;
    IconView *pendingIcon_ = nullptr;
    IconView *syncedIcon_ = nullptr;
    SettingsRow *contactRow_ = nullptr;
    SettingsRow *versionRow_ = nullptr;
    SettingsRow *updateRow_ = nullptr;
};
