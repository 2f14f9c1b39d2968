/*
 * Shows the account, the settings and the sync state as cards in a scrolling column. The
 * constructor and buildSettings() create the widgets once; refresh() then fills in texts,
 * visibility and switch states from the RadioController, at the end of construction and again on
 * every HomeContext::rebuilt. User actions go the other way: they start a task through home_ or
 * open a dialog whose result is stored, and leave the display to refresh(). Dialog tasks hold
 * QPointers, because the page or dialog can vanish while they wait.
 */
#include "ui/me/me_page.h"

#include "base/l10n/l10n.h"
#include "build_settings.h"
#include "core/account/sync_engine.h"
#include "core/alarms/alarm_fade_settings.h"
#include "core/radio_controller.h"
#include "platform/detached_task.h"
#include "platform/json/json_text.h"
#include "ui/account/account_edit_page.h"
#include "ui/account/login_dialog.h"
#include "ui/me/alarm_fade_dialog.h"
#include "ui/me/conflict_dialog.h"
#include "ui/me/elided_text.h"
#include "ui/me/fitting_label.h"
#include "ui/me/language_menu.h"
#include "ui/me/proxy_dialog.h"
#include "ui/me/settings_row.h"
#include "ui/me/track_history_page.h"
#include "ui/me/update_check.h"
#include "ui/shell/home_context.h"
#include "ui/widgets/dialog_outcome.h"
#include "ui/widgets/form_style.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"
#include "ui/widgets/toggle_switch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr char16_t kLock = 0xe897;
constexpr char16_t kPerson = 0xe7fd;
constexpr char16_t kChevronRight = 0xe5cc;
constexpr char16_t kError = 0xe000;
constexpr char16_t kSchedule = 0xe8b5;
constexpr char16_t kCheckCircle = 0xe86c;

// The trailing box of a settings row takes this share of the window width, held between the two
// limits below.
constexpr qreal kActionShare = 0.33;
constexpr qreal kMinAction = 96;
constexpr qreal kMaxAction = 136;
constexpr int kColumnWidth = 640;
constexpr int kAvatarSize = 48;
constexpr int kStatusIconSize = 20;

const char *const kContactEmail = "support@quillon.app";

// The selectors depend on the object names and "role" properties set in this code, so a renamed
// widget loses its style without any error. The avatar radius of 24 is half of kAvatarSize, which
// makes the button round. The transparent 2-pixel borders reserve the room of the focus border, so
// nothing moves when focus arrives.
const char *const kPageRules = R"css(
MePage { background: #F3FAFF; }
QScrollArea#me-scroll, QWidget#me-content { background: transparent; border: none; }
QLabel[role="row-title"], FittingLabel[role="row-title"] { color: #203440; font-size: 15px; }
QLabel[role="row-subtitle"], ElidedText[role="row-subtitle"] { color: #536D7B; font-size: 13px; }
ElidedText#me-account-title { color: #203440; font-size: 17px; font-weight: 600; }
ElidedText#me-account-subtitle { color: #536D7B; font-size: 13px; }
QLabel#credential-notice-text { color: #203440; }
QLabel#me-version-value, FittingLabel#me-contact-value { color: #536D7B; font-size: 14px; }
FittingLabel#me-sync-revision { color: #536D7B; font-size: 13px; }
QToolButton[role="avatar"] {
    background: #E1F3FF; border: 2px solid transparent; border-radius: 24px; padding: 0;
}
QToolButton#profile-avatar-edit:hover { background: #D4EDFB; }
QToolButton#profile-avatar-edit:focus { border-color: #4F93F6; }
LanguageMenu {
    background: transparent; border: 2px solid transparent; border-radius: 8px;
    padding: 4px 4px 4px 8px; color: #203440; font-size: 14px;
}
LanguageMenu:hover { background: rgba(79, 147, 246, 20); }
LanguageMenu:focus { border-color: #4F93F6; }
)css";

// Makes an empty card that the caller fills. The width limit sits on each card, and the column in
// the constructor relies on it to stay centred in a wide window.
QFrame *card(const QString &objectName, QWidget *parent) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setProperty("role", QStringLiteral("card"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setMaximumWidth(kColumnWidth);
    return frame;
}

IconView *chevron(QWidget *parent) {
    return new IconView(MaterialIcons::icon(kChevronRight, QColor(RadioTheme::kOnSurfaceVariant)),
                        24, parent);
}

QToolButton *avatarButton(const QString &objectName, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("avatar"));
    button->setIcon(MaterialIcons::icon(kPerson, QColor(RadioTheme::kPrimary)));
    button->setIconSize(QSize(28, 28));
    button->setFixedSize(kAvatarSize, kAvatarSize);
    return button;
}

// Gives nullopt both when nobody is signed in and when jsonText() finds no text for the key, so
// callers need just one value_or() for the fallback.
std::optional<QString> profileText(const std::optional<nlohmann::ordered_json> &profile,
                                   const char *key) {
    return profile ? jsonText(*profile, key) : std::nullopt;
}

} // namespace

MePage::MePage(HomeContext &home, QWidget *parent) : QWidget(parent), home_(home) {
    setObjectName(QStringLiteral("me-page"));
    setAttribute(Qt::WA_StyledBackground);
    FormStyle::install(this, QString::fromUtf8(kPageRules));

    // Has no parent until setWidget() below hands it to the scroll area, which then owns it and
    // everything inside.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("me-content"));

    // The notice of a saved login that could not be read.
    credentialNotice_ = card(QStringLiteral("credential-notice"), content);
    credentialText_ = new QLabel(credentialNotice_);
    credentialText_->setObjectName(QStringLiteral("credential-notice-text"));
    credentialText_->setWordWrap(true);
    credentialText_->setTextFormat(Qt::PlainText);
    auto *noticeLayout = new QHBoxLayout(credentialNotice_);
    noticeLayout->setContentsMargins(16, 12, 16, 12);
    noticeLayout->setSpacing(12);
    noticeLayout->addWidget(
        new IconView(MaterialIcons::icon(kLock, QColor(RadioTheme::kError)), 24, credentialNotice_),
        0, Qt::AlignTop);
    noticeLayout->addWidget(credentialText_, 1);

    // The account card.
    QFrame *account = card(QStringLiteral("me-account-card"), content);
    avatar_ = avatarButton(QStringLiteral("profile-avatar"), account);
    // The signed-out avatar is a picture only: it takes no focus and lets mouse events through.
    // Its twin avatarEdit_ is the working button, and refresh() shows one or the other.
    avatar_->setFocusPolicy(Qt::NoFocus);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatarEdit_ = avatarButton(QStringLiteral("profile-avatar-edit"), account);
    avatarEdit_->setCursor(Qt::PointingHandCursor);
    avatarEdit_->setFocusPolicy(Qt::StrongFocus);
    accountTitle_ = new ElidedText(2, account);
    accountTitle_->setObjectName(QStringLiteral("me-account-title"));
    accountSubtitle_ = new ElidedText(4, account);
    accountSubtitle_->setObjectName(QStringLiteral("me-account-subtitle"));
    signIn_ = FormStyle::textButton(QStringLiteral("profile-sign-in"), account);
    signOut_ = FormStyle::textButton(QStringLiteral("profile-sign-out"), account);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(accountTitle_);
    texts->addWidget(accountSubtitle_);
    auto *accountLayout = new QHBoxLayout(account);
    accountLayout->setContentsMargins(16, 16, 8, 16);
    accountLayout->setSpacing(12);
    accountLayout->addWidget(avatar_, 0, Qt::AlignVCenter);
    accountLayout->addWidget(avatarEdit_, 0, Qt::AlignVCenter);
    accountLayout->addLayout(texts, 1);
    accountLayout->addWidget(signIn_, 0, Qt::AlignVCenter);
    accountLayout->addWidget(signOut_, 0, Qt::AlignVCenter);

    QFrame *settings = card(QStringLiteral("me-settings-card"), content);
    buildSettings(settings);

    // A readable column in the middle of a wide window.
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(credentialNotice_);
    column->addWidget(account);
    column->addWidget(settings);
    column->addStretch(1);
    auto *contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(16, 16, 16, 16);
    contentLayout->addStretch(1);
    // The factor of 100 against 1 gives the column nearly all the width until the cards reach 640
    // pixels; the side stretches share what is left. On a page 1000 wide without a vertical scroll
    // bar, the margins take 32 and the cards 640, leaving 164 on each side.
    contentLayout->addLayout(column, 100);
    contentLayout->addStretch(1);

    auto *scroll = scroll_ = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("me-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the width of the viewport. With the horizontal scroll bar off,
    // anything wider would be out of reach, so the rows need texts that wrap, shrink or are cut
    // short.
    scroll->setWidgetResizable(true);
    // The controls inside take the focus; the area scrolls to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Comes after the content has its layout, which QScrollArea needs in order to size the widget
    // properly.
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(avatarEdit_, &QToolButton::clicked, this, &MePage::openAccountPage);
    connect(signIn_, &QPushButton::clicked, this, [this] { runDetached(this, loginDialog()); });
    connect(signOut_, &QPushButton::clicked, this,
            [this] { home_.launch(home_.c().session().logout()); });
    // Changes made by the handlers on this page become visible through this connection, as the
    // handlers do not update the widgets themselves.
    connect(&home_, &HomeContext::rebuilt, this, &MePage::refresh);
    // Must come last, since refresh() touches the widgets of both cards without null checks.
    refresh();
}

// Creates the rows from top to bottom in the order of the addRow() calls. Titles and subtitles
// stay empty here because they depend on the language and are set by refresh().
void MePage::buildSettings(QFrame *card) {
    using Title = SettingsRow::Title;
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(4, 8, 4, 8);
    layout->setSpacing(0);
    // Every row also goes into rows_, which placeTrailingBoxes() walks to give all trailing boxes
    // one width. A row added past this helper would fall out of line. Rows created with 0 subtitle
    // lines get no subtitle in refresh().
    const auto addRow = [&](const char *objectName, Title title, int subtitleLines) {
        auto *row = new SettingsRow(QString::fromLatin1(objectName), title, subtitleLines, card);
        layout->addWidget(row);
        rows_.append(row);
        return row;
    };

    languageRow_ = addRow("me-language", Title::SingleLine, 0);
    languageMenu_ = new LanguageMenu(languageRow_);
    languageMenu_->setObjectName(QStringLiteral("me-language-menu"));
    languageRow_->setTrailing(languageMenu_, true);
    connect(languageMenu_, &LanguageMenu::languageChosen, this, [this](const QString &code) {
        home_.launch(home_.c().updateDeviceSettings({.language = code}));
    });

    recordingsRow_ = addRow("me-recordings", Title::Wrap, -1);
    recordingsRow_->setTrailing(chevron(recordingsRow_));
    recordingsRow_->setTappable(true);
    connect(recordingsRow_, &SettingsRow::activated, this, &MePage::recordingHistoryRequested);

    trackHistoryRow_ = addRow("me-track-history", Title::Wrap, -1);
    trackHistoryRow_->setTrailing(chevron(trackHistoryRow_));
    trackHistoryRow_->setTappable(true);
    connect(trackHistoryRow_, &SettingsRow::activated, this,
            [this] { home_.pushPage(new TrackHistoryPage(home_.c())); });
    clearTrackHistoryRow_ = addRow("me-clear-track-history", Title::Wrap, 0);
    clearTrackHistoryRow_->setTappable(true);
    connect(clearTrackHistoryRow_, &SettingsRow::activated, this, &MePage::clearTrackHistory);
    // This device's own: how much of the playing station is kept for playing again.
    rewindRow_ = addRow("me-rewind", Title::Wrap, -1);
    rewindMinutes_ = new QComboBox(rewindRow_);
    rewindMinutes_->setObjectName(QStringLiteral("me-rewind-minutes"));
    rewindRow_->setTrailing(rewindMinutes_);
    // Listens to activated(), which fires for a user's choice only. refresh() sets the current
    // index too, and with currentIndexChanged() each such update would be stored as if the user
    // had picked it.
    connect(rewindMinutes_, &QComboBox::activated, this, [this](int index) {
        home_.launch(storeRewindMinutes(rewindMinutes_->itemData(index).toInt()));
    });

    fadeRow_ = addRow("me-alarm-fade", Title::Wrap, -1);
    fadeSwitch_ = new ToggleSwitch(fadeRow_);
    fadeSwitch_->setObjectName(QStringLiteral("me-alarm-fade-switch"));
    // The row does the same job as the switch, so the switch stays out of the tab order and the
    // keyboard meets one stop instead of two.
    fadeSwitch_->setFocusPolicy(Qt::NoFocus);
    fadeRow_->setTrailing(fadeSwitch_);
    fadeRow_->setTappable(true);
    // A tap on the row asks for the opposite of what the switch shows at that moment. The switch
    // sends the wanted state itself; both ways meet in setAlarmFadeEnabled().
    connect(fadeRow_, &SettingsRow::activated, this,
            [this] { setAlarmFadeEnabled(!fadeSwitch_->isChecked()); });
    connect(fadeSwitch_, &ToggleSwitch::toggleRequested, this, &MePage::setAlarmFadeEnabled);

    fadeSettingsRow_ = addRow("me-alarm-fade-settings", Title::Wrap, 0);
    fadeSettingsRow_->setTrailing(chevron(fadeSettingsRow_));
    fadeSettingsRow_->setTappable(true);
    connect(fadeSettingsRow_, &SettingsRow::activated, this,
            [this] { runDetached(this, alarmFadeDialog()); });

    proxyRow_ = addRow("me-proxy", Title::Wrap, 1);
    proxySwitch_ = new ToggleSwitch(proxyRow_);
    proxySwitch_->setObjectName(QStringLiteral("me-proxy-switch"));
    proxySwitch_->setFocusPolicy(Qt::NoFocus);
    proxyRow_->setTrailing(proxySwitch_);
    proxyRow_->setTappable(true);
    connect(proxyRow_, &SettingsRow::activated, this,
            [this] { setProxyEnabled(!proxySwitch_->isChecked()); });
    connect(proxySwitch_, &ToggleSwitch::toggleRequested, this, &MePage::setProxyEnabled);

    proxySettingsRow_ = addRow("me-proxy-settings", Title::Wrap, 2);
    proxySettingsRow_->setTrailing(chevron(proxySettingsRow_));
    proxySettingsRow_->setTappable(true);
    // False means that saving an address here leaves the use of the proxy as it was, unlike the
    // path through setProxyEnabled().
    connect(proxySettingsRow_, &SettingsRow::activated, this,
            [this] { runDetached(this, proxyDialog(false)); });

    syncRow_ = addRow("me-sync", Title::Fit, 0);
    syncStatus_ = new QWidget(syncRow_);
    syncStatus_->setObjectName(QStringLiteral("me-sync-status"));
    revision_ = new FittingLabel(syncStatus_);
    revision_->setObjectName(QStringLiteral("me-sync-revision"));
    revision_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    revision_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    conflictIcon_ = new IconView(MaterialIcons::icon(kError, QColor(RadioTheme::kError)),
                                 kStatusIconSize, syncStatus_);
    conflictIcon_->setObjectName(QStringLiteral("me-sync-conflict"));
    pendingIcon_ = new IconView(MaterialIcons::icon(kSchedule, QColor(RadioTheme::kPrimary)),
                                kStatusIconSize, syncStatus_);
    pendingIcon_->setObjectName(QStringLiteral("me-sync-pending"));
    syncedIcon_ = new IconView(MaterialIcons::icon(kCheckCircle, QColor(RadioTheme::kPrimary)),
                               kStatusIconSize, syncStatus_);
    syncedIcon_->setObjectName(QStringLiteral("me-sync-synced"));
    auto *status = new QHBoxLayout(syncStatus_);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    // Pushes the revision and the icon to the right edge of the box.
    status->addStretch(1);
    status->addWidget(revision_);
    // All three icons are in the layout, but refresh() shows exactly one of them, and hidden
    // widgets take no space.
    for (IconView *icon : {conflictIcon_, pendingIcon_, syncedIcon_}) {
        status->addWidget(icon, 0, Qt::AlignVCenter);
    }
    syncRow_->setTrailing(syncStatus_, true);
    syncRow_->setTappable(true);
    connect(syncRow_, &SettingsRow::activated, this, &MePage::syncAction);

    contactRow_ = addRow("me-contact", Title::SingleLine, 0);
    auto *contact = new FittingLabel(contactRow_);
    contact->setObjectName(QStringLiteral("me-contact-value"));
    contact->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Set once, because the address is the same in every language; the version value below is
    // handled alike.
    contact->setText(contactEmail());
    contactRow_->setTrailing(contact, true);

    versionRow_ = addRow("me-version", Title::Wrap, 0);
    auto *version = new QLabel(QString::fromLatin1(kDisplayVersion), versionRow_);
    version->setObjectName(QStringLiteral("me-version-value"));
    versionRow_->setTrailing(version);

    updateRow_ = addRow("me-check-update", Title::Wrap, 0);
    updateRow_->setTrailing(chevron(updateRow_));
    updateRow_->setTappable(true);
    connect(updateRow_, &SettingsRow::activated, this, &MePage::checkUpdate);
}

// The result is in pixels. A window 360 wide gives 118.8; one 250 wide gives 82.5 and is raised to
// 96; one 1000 wide gives 330 and is cut to 136.
qreal MePage::profileActionWidth(qreal windowWidth) {
    return std::clamp(windowWidth * kActionShare, kMinAction, kMaxAction);
}

QString MePage::contactEmail() {
    return QString::fromLatin1(kContactEmail);
}

// The boxes depend on the width of the whole window rather than that of the page, so they are
// worked out again on each resize.
void MePage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeTrailingBoxes();
}

bool MePage::event(QEvent *event) {
    // A hidden tab is not resized with the window; it catches up when it shows.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show) {
        placeTrailingBoxes();
        // Layout requests that arrived while the tab was hidden were dropped; the list settles
        // now rather than one pass after the first paint.
        if (QWidget *content = scroll_->widget(); content && content->layout()) {
            content->layout()->activate();
        }
        // sendEvent() delivers at once, which allows the event to live on the stack. It follows
        // activate() so that the scroll area works with the content's new sizes.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(scroll_, &request);
    }
    return handled;
}

// Nothing is awaited; the coroutine form gives launch() a task like those of the other settings.
// An exception from setMinutes() ends up in that task instead of leaving the slot that called it.
QCoro::Task<> MePage::storeRewindMinutes(int minutes) {
    home_.c().rewind().setMinutes(minutes);
    co_return;
}

void MePage::clearTrackHistory() {
    const QPointer guard(this);
    // The page comes in as a parameter and not as a capture: parameters are copied into the
    // coroutine frame, while captures live in the lambda object, which is gone once this statement
    // ends.
    runDetached(this, [](QPointer<MePage> page) -> QCoro::Task<> {
        bool cleared = false;
        // The inner task writes to "cleared" by reference. That works because the outer coroutine
        // waits for it and keeps the variable in its own frame. If clearTrackHistory() throws, the
        // flag stays false and no success message appears.
        co_await page->home_.act([](RadioController &controller, bool &done) -> QCoro::Task<> {
            controller.clearTrackHistory();
            done = true;
            co_return;
        }(page->home_.c(), cleared));
        // The page may have been destroyed during the wait, so the pointer is tested before home_
        // is reached through it.
        if (page && cleared) {
            page->home_.showSnackBar(l10n::tr(page, QStringLiteral("歌曲记录已清除"),
                                              QStringLiteral("Track history cleared")));
        }
    }(guard));
}

void MePage::placeTrailingBoxes() {
    // Rounds to whole pixels: a window 360 wide gives 118.8 and so a box of 119 in every row.
    const int width = static_cast<int>(std::lround(profileActionWidth(window()->width())));
    for (SettingsRow *row : std::as_const(rows_)) {
        row->setTrailingWidth(width);
    }
}

// Rewrites the whole page from the current state and can run at any time, any number of times. It
// also serves a change of language, as every translated text is set anew. Nothing here may store a
// setting, or a refresh would set off another change.
void MePage::refresh() {
    const RadioController &c = home_.c();
    const auto text = [this](const char *zh, const char *en) {
        return l10n::tr(this, QString::fromUtf8(zh), QString::fromUtf8(en));
    };

    // The notice takes up space only while there is an error to report.
    credentialNotice_->setVisible(c.session().credentialError().has_value());
    credentialText_->setText(c.session().credentialError().value_or(QString()));

    const auto &profile = c.session().account();
    const bool signedIn = profile.has_value();
    avatar_->setVisible(!signedIn);
    avatarEdit_->setVisible(signedIn);
    avatarEdit_->setToolTip(text("修改账号信息", "Edit account"));
    avatarEdit_->setAccessibleName(avatarEdit_->toolTip());
    accountTitle_->setText(
        profileText(profile, "nickname").value_or(text("未登录", "Not signed in")));
    accountSubtitle_->setText(
        profileText(profile, "account")
            .value_or(text("登录以同步收藏、闹钟与设置",
                           "Sign in to sync favorites, alarms, and settings")));
    signIn_->setText(text("登录 / 注册", "Sign in / Register"));
    signIn_->setVisible(!signedIn);
    signOut_->setText(text("退出", "Sign out"));
    signOut_->setVisible(signedIn);

    languageRow_->setTitle(text("界面语言", "Language"));
    languageMenu_->setSystemLabel(text("跟随系统", "System default"));
    // Moves the menu to the stored language without emitting languageChosen, so nothing is saved
    // again.
    languageMenu_->setLanguage(c.settings().language());
    languageMenu_->setAccessibleName(languageRow_->title());

    recordingsRow_->setTitle(text("历史录音", "Recordings"));
    recordingsRow_->setSubtitle(text("浏览、删除录音，使用系统播放器打开",
                                     "Browse or delete recordings and open them in the system "
                                     "player"));

    trackHistoryRow_->setTitle(text("歌曲记录", "Track history"));
    trackHistoryRow_->setSubtitle(text("电台播报过的最近 100 首歌",
                                       "The last 100 songs that stations named while you "
                                       "listened"));
    clearTrackHistoryRow_->setTitle(text("清除歌曲记录", "Clear track history"));
    rewindRow_->setTitle(text("直播回放", "Rewind live radio"));
    rewindRow_->setSubtitle(text("保留正在播放电台的最近几分钟，可回放或保存为录音",
                                 "Keeps the last minutes of the playing station to play again or "
                                 "save as a recording"));
    // Filled anew only when a text changed, so that a refresh leaves an open list alone.
    QList<int> choices{0, 5, 10, 15, 20, 30};
    const int minutes = c.rewind().minutes();
    // A stored value outside the usual steps gets its own entry in sorted place, so the box can
    // show it. A value of 12 gives 0, 5, 10, 12, 15, 20, 30.
    if (!choices.contains(minutes)) {
        choices.append(minutes);
        std::sort(choices.begin(), choices.end());
    }
    QStringList labels;
    for (const int choice : choices) {
        labels.append(choice == 0 ? text("关闭", "Off")
                                  : l10n::tr(this, QStringLiteral("%1 分钟").arg(choice),
                                             QStringLiteral("%1 min").arg(choice)));
    }
    // The counts are compared first, and the loop stops at the first difference. Text and number
    // both matter: a new language changes the labels alone, an unusual stored value changes the
    // numbers as well.
    bool same = rewindMinutes_->count() == labels.size();
    for (int i = 0; same && i < labels.size(); ++i) {
        same = rewindMinutes_->itemText(i) == labels[i] &&
               rewindMinutes_->itemData(i).toInt() == choices[i];
    }
    if (!same) {
        rewindMinutes_->clear();
        for (int i = 0; i < labels.size(); ++i) {
            rewindMinutes_->addItem(labels[i], choices[i]);
        }
    }
    // Needed after a refill, because clear() drops the selection. The search finds an entry, as
    // the stored value was added to the choices above if it was absent.
    rewindMinutes_->setCurrentIndex(rewindMinutes_->findData(minutes));
    rewindMinutes_->setAccessibleName(rewindRow_->title());

    // The stored values as they stand; the dialog shows them clamped.
    const AlarmFadeSettings fade = AlarmFadeSettings::fromDocument(c.documents().state());
    fadeRow_->setTitle(text("闹钟音量渐增", "Gradually increase alarm volume"));
    // A start of 20, an end of 100 and 15 seconds read "20% → 100% · every 15 sec +10%" in
    // English.
    fadeRow_->setSubtitle(QString::number(fade.start) + QStringLiteral("% → ") +
                          QString::number(fade.end) + QStringLiteral("% · ") +
                          text("每", "every ") + QString::number(fade.seconds) + QLatin1Char(' ') +
                          text("秒 +10%", "sec +10%"));
    fadeSwitch_->setChecked(fade.enabled);
    fadeSettingsRow_->setTitle(text("音量渐增设置", "Alarm volume ramp settings"));

    proxyRow_->setTitle(text("使用代理服务器播放", "Use proxy server for playback"));
    // This row names the address only while the proxy is in use. The configuration row below shows
    // a stored address even when the proxy is off, and sample formats when there is none.
    proxyRow_->setSubtitle(c.settings().proxyEnabled() ? c.settings().proxyUrl()
                                                       : text("未启用", "Disabled"));
    proxySwitch_->setChecked(c.settings().proxyEnabled());
    proxySettingsRow_->setTitle(text("代理服务器配置", "Proxy server configuration"));
    proxySettingsRow_->setSubtitle(
        c.settings().proxyUrl().isEmpty()
            ? text("HTTP / SOCKS4 / SOCKS5，例如 socks5://127.0.0.1:7890",
                   "HTTP / SOCKS4 / SOCKS5, e.g. socks5://127.0.0.1:7890")
            : c.settings().proxyUrl());

    syncRow_->setTitle(text("同步个人配置", "Sync personal settings"));
    // The engine can be null, which counts as neither conflict nor pending.
    const SyncEngine *sync = c.documents().syncEngine();
    const bool conflict = sync && sync->conflict().has_value();
    // A conflict takes precedence over waiting changes, so the two flags are never true together
    // and the synced icon stands for the remaining case.
    const bool pending = !conflict && sync && sync->pending();
    const QString revision = QString::number(c.documents().revision());
    revision_->setVisible(signedIn);
    revision_->setText(QStringLiteral("(Rev: ") + revision + QLatin1Char(')'));
    conflictIcon_->setVisible(conflict);
    pendingIcon_->setVisible(pending);
    syncedIcon_->setVisible(!conflict && !pending);
    const QString status = conflict  ? text("需要解决冲突", "Conflict needs attention")
                           : pending ? text("等待同步", "Waiting to sync")
                                     : text("已同步", "Synced");
    // The icon alone says little, so the state is spelled out here, for example "Revision 42 ·
    // Synced". The row passes the same words to assistive technology.
    syncStatus_->setToolTip(QStringLiteral("Revision ") + revision + QStringLiteral(" · ") +
                            status);
    syncRow_->setAccessibleDescription(syncStatus_->toolTip());

    contactRow_->setTitle(QStringLiteral("E-mail:"));
    versionRow_->setTitle(text("软件版本", "App version"));
    updateRow_->setTitle(text("检查版本更新", "Check for updates"));
}

void MePage::openAccountPage() {
    home_.pushPage(new AccountEditPage(home_.c()));
}

// The state is read at the moment of the tap, and the order counts: without an account the login
// comes first, an open conflict has to be settled next, and only then is the state fetched again.
void MePage::syncAction() {
    const RadioController &c = home_.c();
    if (!c.session().account()) {
        runDetached(this, loginDialog());
    } else if (c.documents().syncEngine() && c.documents().syncEngine()->conflict()) {
        runDetached(this, ConflictDialog::ask(home_));
    } else {
        home_.launch(home_.c().documents().refreshState());
    }
}

QCoro::Task<> MePage::loginDialog() {
    // The dialog is a child of the page, so it can be destroyed with it during the wait; the
    // QPointer then turns null and the cleanup is skipped. No member of the page is used after the
    // wait, so the page itself needs no guard here.
    QPointer<LoginDialog> dialog = new LoginDialog(home_.c(), this);
    co_await DialogOutcome::show(dialog);
    if (dialog) {
        dialog->deleteLater();
    }
}

void MePage::setProxyEnabled(bool enabled) {
    // Turning the proxy on needs an address. Without one the dialog opens first, and cancelling it
    // stores nothing, so the proxy stays off. Turning it off never asks.
    if (enabled && home_.c().settings().proxyUrl().isEmpty()) {
        runDetached(this, proxyDialog(true));
        return;
    }
    home_.launch(home_.c().updateDeviceSettings({.useProxy = enabled}));
}

QCoro::Task<> MePage::proxyDialog(bool enableAfterSave) {
    QPointer<MePage> guard(this);
    QPointer<ProxyDialog> dialog = new ProxyDialog(home_.c().settings().proxyUrl(), this);
    const int result = co_await DialogOutcome::show(dialog);
    // Read before the dialog is released; a dialog that is already gone gives an empty string.
    const QString url = dialog ? dialog->proxyUrl() : QString();
    if (dialog) {
        dialog->deleteLater();
    }
    // home_ is a member, so the page has to be alive for the rest. The guard is checked first and
    // a cancelled dialog ends here too.
    if (!guard || result != QDialog::Accepted) {
        co_return;
    }
    RadioController::DeviceSettingsUpdate update{.proxy = url};
    // Address and switch go into a single update when the dialog was opened by switching the proxy
    // on. Otherwise useProxy is left unset and only the address is given.
    if (enableAfterSave) {
        update.useProxy = true;
    }
    co_await home_.act(home_.c().updateDeviceSettings(update));
}

void MePage::setAlarmFadeEnabled(bool enabled) {
    // The alarm ramp is kept in the account document and changed through mutate(), while proxy and
    // language go through updateDeviceSettings(). The lambda captures the flag by value and so
    // does not depend on this call still running.
    home_.launch(home_.c().documents().mutate(
        [enabled](AccountState &document) { document["settings"]["alarmFadeEnabled"] = enabled; }));
}

QCoro::Task<> MePage::alarmFadeDialog() {
    QPointer<MePage> guard(this);
    // The starting values are taken before the dialog opens; a change that arrives while it is
    // open does not reach its sliders.
    const AlarmFadeSettings stored = AlarmFadeSettings::fromDocument(home_.c().documents().state());
    QPointer<AlarmFadeDialog> dialog =
        new AlarmFadeDialog(stored.start, stored.end, stored.seconds, this);
    const int result = co_await DialogOutcome::show(dialog);
    // Covers a cancelled dialog as well as a lost page or dialog. The dialog is released here only
    // if it still exists.
    if (!dialog || !guard || result != QDialog::Accepted) {
        if (dialog) {
            dialog->deleteLater();
        }
        co_return;
    }
    // The numbers are copied out before deleteLater(), so the change below holds plain integers
    // and no pointer to the dialog.
    const int start = dialog->start();
    const int end = dialog->end();
    const int seconds = dialog->seconds();
    dialog->deleteLater();
    // A named change and task: GCC 12 destroys a lambda temporary in a co_await's own
    // expression twice.
    RadioController::StateChange change = [start, end, seconds](AccountState &document) {
        // Writes the three ramp values together, changed or not, and leaves alarmFadeEnabled to
        // its switch.
        nlohmann::ordered_json &settings = document["settings"];
        settings["alarmFadeStart"] = start;
        settings["alarmFadeEnd"] = end;
        settings["alarmFadeSeconds"] = seconds;
    };
    QCoro::Task<> saving = home_.c().documents().mutate(std::move(change));
    co_await home_.act(std::move(saving));
}

void MePage::checkUpdate() {
    home_.launch(UpdateCheck::run(home_));
}
