/*
 * Builds the panel of the full player and keeps it in step with the controller. The constructor
 * lays out the parts once and leaves the texts and changing glyphs empty; showState() fills them
 * from one PlayerViewState. As it may run on every recorder tick, helpers skip texts and icons
 * that are unchanged, and notifyHeight() at its end emits contentChanged() only for a new height.
 * The transport, record and favorite buttons launch controller calls and leave the display to a
 * later showState(). The finished link and the schedule button just pass a signal to the owner.
 */
#include "ui/player/player_details.h"

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "ui/player/loudness_controls.h"
#include "ui/player/player_view_state.h"
#include "ui/player/rewind_bar.h"
#include "ui/player/sleep_menu.h"
#include "ui/shell/home_context.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/megabytes.h"
#include "ui/widgets/radio_theme.h"
#include "ui/widgets/shortcut_hint.h"
#include "ui/widgets/station_logo.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kLogoSize = 120;
constexpr int kIconSize = 32;
constexpr int kButtonSize = 48;
constexpr int kPlayButtonSize = 56;
// Colours are written without an alpha part; QColor built from a QRgb ignores alpha and is opaque.
constexpr QRgb kRed = 0xF44336;
constexpr QRgb kOnPlayButton = 0xFFFFFF;

// Makes a hidden, centred line of wrapping plain text, so that a message containing markup is
// shown as it is. showState() decides when it appears. The caller adds it to a layout and, where
// the height must not jump, calls keepRoomWhenHidden().
QLabel *statusLabel(QWidget *parent, const char *objectName, const char *role) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setProperty("role", QLatin1String(role));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Opaque, on the panel's own colour: a line that changes its text (the recorded size, the
    // countdown) then repaints itself alone, not the dimmed screen and its rows beneath the sheet.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(RadioTheme::kSurface));
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->hide();
    return label;
}

// A layout normally gives no space to a hidden widget. With this flag the widget still counts with
// its size hint, so its text matters even while it is hidden.
void keepRoomWhenHidden(QWidget *widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// A label lays its text out again on every setText(), even an unchanged one, and a flag emoji
// makes that costly: the refreshes that follow the recorder's ticks change one line at most.
void setChangedText(QLabel *label, const QString &text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

// An empty optional hides the line and leaves its old text in place, which is harmless for lines
// that keep no room.
void showText(QLabel *label, const std::optional<QString> &text) {
    if (text) {
        setChangedText(label, *text);
    }
    label->setVisible(text.has_value());
}

} // namespace

PlayerDetails::PlayerDetails(HomeContext &home, QWidget *parent) : QWidget(parent), home_(home) {
    setObjectName(QStringLiteral("player-details"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 24);
    layout->setSpacing(8);

    auto *handle = new QFrame(this);
    handle->setObjectName(QStringLiteral("player-drag-handle"));
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setFixedSize(48, 4);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    // Reserves the logo's square from the start. The logo itself needs a station and is made in
    // the first showState() that has one; the slot has no layout, so the logo sits at its top left
    // corner.
    logoSlot_ = new QWidget(this);
    logoSlot_->setFixedSize(kLogoSize, kLogoSize);
    layout->addWidget(logoSlot_, 0, Qt::AlignHCenter);
    layout->addSpacing(8);

    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("player-station-name"));
    name_->setTextFormat(Qt::PlainText);
    name_->setWordWrap(true);
    name_->setAlignment(Qt::AlignCenter);
    layout->addWidget(name_);

    // The song the station announces, under its name; no line without one.
    song_ = new QLabel(this);
    song_->setObjectName(QStringLiteral("player-stream-title"));
    song_->setTextFormat(Qt::PlainText);
    song_->setWordWrap(true);
    song_->setAlignment(Qt::AlignCenter);
    song_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    song_->hide();
    layout->addWidget(song_);

    languages_ = new QLabel(this);
    languages_->setObjectName(QStringLiteral("player-station-languages"));
    languages_->setTextFormat(Qt::PlainText);
    languages_->setWordWrap(true);
    languages_->setAlignment(Qt::AlignCenter);
    layout->addWidget(languages_);
    layout->addSpacing(8);

    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("player-controls"));
    controls_->setMaximumWidth(kControlsMaxWidth);
    auto *row = new QHBoxLayout(controls_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    record_ = addControl("player-record", kButtonSize);
    previous_ = addControl("player-previous", kButtonSize);
    playPause_ = addControl("player-play-pause", kPlayButtonSize);
    next_ = addControl("player-next", kButtonSize);
    favorite_ = addControl("player-favorite", kButtonSize);
    sleep_ = addControl("player-sleep", kButtonSize);
    layout->addWidget(controls_);
    layout->setAlignment(controls_, Qt::AlignHCenter);
    layout->addSpacing(4);
    rewind_ = new RewindBar(home, kControlsMaxWidth, this);
    layout->addWidget(rewind_);

    // These three glyphs never change and are set once. Record, play/pause and favorite depend on
    // the state and get theirs in showState().
    setGlyph(previous_, MaterialIcons::kSkipPrevious, RadioTheme::kTransportIcon);
    setGlyph(next_, MaterialIcons::kSkipNext, RadioTheme::kTransportIcon);
    setGlyph(sleep_, MaterialIcons::kBedtime, RadioTheme::kFavoriteHeart);

    connect(record_, &QToolButton::clicked, this,
            [this] { home_.launch(home_.c().toggleRecording()); });
    connect(previous_, &QToolButton::clicked, this, [this] { home_.launch(home_.c().skip(-1)); });
    connect(playPause_, &QToolButton::clicked, this,
            [this] { home_.launch(home_.c().togglePlayback()); });
    connect(next_, &QToolButton::clicked, this, [this] { home_.launch(home_.c().skip(1)); });
    connect(favorite_, &QToolButton::clicked, this, [this] {
        // The heart acts on the station shown when it was pressed.
        if (const auto &station = home_.c().playback().station()) {
            home_.launch(home_.c().toggleFavorite(*station));
        }
    });
    connect(sleep_, &QToolButton::clicked, this, &PlayerDetails::openSleepMenu);

    // The recording line and the finished link take turns in one slot that keeps its room, and
    // so does the sleep line: the lines that come and go while the listener uses the controls
    // never change the panel's height, so the controls stay under the pointer.
    recordingSlot_ = new QWidget(this);
    recordingSlot_->setObjectName(QStringLiteral("player-recording-slot"));
    auto *slot = new QGridLayout(recordingSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    recordingLine_ = statusLabel(recordingSlot_, "player-recording-line", "player-status");
    keepRoomWhenHidden(recordingLine_);
    slot->addWidget(recordingLine_, 0, 0);
    finishedLink_ = new QPushButton(recordingSlot_);
    finishedLink_->setObjectName(QStringLiteral("player-recording-finished"));
    finishedLink_->setProperty("role", QStringLiteral("text-button"));
    finishedLink_->setCursor(Qt::PointingHandCursor);
    finishedLink_->hide();
    keepRoomWhenHidden(finishedLink_);
    connect(finishedLink_, &QPushButton::clicked, this, &PlayerDetails::recordingHistoryRequested);
    // Both widgets lie in cell (0, 0), and both count while hidden, so the cell is always as high
    // as the taller of them.
    slot->addWidget(finishedLink_, 0, 0, Qt::AlignCenter);
    layout->addWidget(recordingSlot_);
    recorderError_ = statusLabel(this, "player-recorder-error", "player-error");
    layout->addWidget(recorderError_);
    sleepLine_ = statusLabel(this, "player-sleep-line", "player-status");
    keepRoomWhenHidden(sleepLine_);
    layout->addWidget(sleepLine_);
    errorLine_ = statusLabel(this, "player-error-line", "player-error");
    layout->addWidget(errorLine_);
    loudness_ = new LoudnessControls(home_.c(), this);
    layout->addWidget(loudness_);
    schedule_ = new QPushButton(this);
    schedule_->setObjectName(QStringLiteral("player-schedule-recording"));
    schedule_->setProperty("role", QStringLiteral("text-button"));
    schedule_->setCursor(Qt::PointingHandCursor);
    connect(schedule_, &QPushButton::clicked, this, &PlayerDetails::scheduleRecordingRequested);
    layout->addWidget(schedule_, 0, Qt::AlignHCenter);

    sleepMenu_ = new SleepMenu(this);
    // The menu only reports the chosen minutes; the timer itself belongs to the playback, and its
    // countdown comes back through the view state.
    connect(sleepMenu_, &SleepMenu::chosen, this,
            [this](int minutes) { home_.c().playback().sleep(minutes); });
}

// Adds a button to the row inside controls_, which has to exist with its layout before the first
// call. The order of the calls is the order on screen. With five buttons of 48 px and one of 56 px
// the row needs at least 296 px.
QToolButton *PlayerDetails::addControl(const char *objectName, int buttonSize) {
    auto *button = new QToolButton(controls_);
    button->setObjectName(QLatin1String(objectName));
    button->setProperty("role", QStringLiteral("icon-button"));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(buttonSize, buttonSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    // Six equal cells, each button centred in its own.
    static_cast<QHBoxLayout *>(controls_->layout())->addWidget(button, 1, Qt::AlignCenter);
    return button;
}

// Packs glyph and colour into one number, the glyph above the 32 colour bits: glyph 0x41 in
// 0xF44336 gives 0x4100F44336. The key is kept as a property of the button, so a change of either
// part brings a new icon. A button without the property reads 0 and therefore gets its first icon.
void PlayerDetails::setGlyph(QToolButton *button, char16_t glyph, QRgb color) {
    // A new icon only when it changes, so the recorder's ticks repaint nothing.
    const qint64 key = (qint64(glyph) << 32) | color;
    if (button->property("glyph").toLongLong() == key) {
        return;
    }
    button->setProperty("glyph", key);
    button->setIcon(MaterialIcons::icon(glyph, QColor(color)));
}

// The icon buttons have no text, so the tip also serves as the name that screen readers announce.
void PlayerDetails::setTip(QToolButton *button, const QString &tip) {
    button->setToolTip(tip);
    button->setAccessibleName(tip);
}

// Shows one snapshot of the player. Parts that depend on a station are shown or hidden first, then
// filled; both ways out end in notifyHeight(), so the height is taken after the last change.
void PlayerDetails::showState(const PlayerViewState &view) {
    for (QWidget *part : std::initializer_list<QWidget *>{logoSlot_, name_, languages_, controls_,
                                                          recordingSlot_}) {
        part->setVisible(view.station.has_value());
    }
    rewind_->showFor(view.station.has_value());
    loudness_->setVisible(view.station.has_value());
    schedule_->setVisible(view.station.has_value());
    // Runs without a station too: the strip then disables its offset, and its values are current
    // when it appears again.
    loudness_->refresh();
    // These lines are not covered by the loop above, because with a station each has its own
    // condition. The old texts stay in the hidden labels until a station comes.
    if (!view.station) {
        for (QWidget *line :
             std::initializer_list<QWidget *>{song_, recorderError_, sleepLine_, errorLine_}) {
            line->hide();
        }
        notifyHeight();
        return;
    }
    const Station &station = *view.station;
    if (!logo_) {
        logo_ = new StationLogo(home_.artwork(), station, kLogoSize, logoSlot_);
        // A child created after its parent became visible stays hidden until it is shown, and no
        // layout does that here.
        logo_->show();
    } else {
        logo_->setStation(station);
    }
    setChangedText(name_, station.name());
    // An empty title becomes an empty optional, so the line disappears instead of leaving a blank
    // row.
    showText(song_,
             view.streamTitle.isEmpty() ? std::nullopt : std::optional<QString>(view.streamTitle));
    setChangedText(languages_, station.flag() + QStringLiteral("  ") +
                                   (station.language().isEmpty()
                                        ? l10n::tr(this, QStringLiteral("语言未知"),
                                                   QStringLiteral("Unknown language"))
                                        : station.language().join(QStringLiteral(" / "))));

    // Connecting is tested first, so its tip wins even if the view also says recording. The glyph
    // below follows the recording flag alone.
    if (view.recorderConnecting) {
        setTip(record_,
               l10n::tr(this, QStringLiteral("录音连接中"), QStringLiteral("Connecting recorder")));
    } else if (view.recording) {
        setTip(record_,
               l10n::tr(this, QStringLiteral("停止录音"), QStringLiteral("Stop recording")));
    } else {
        setTip(record_, l10n::tr(this, QStringLiteral("录音"), QStringLiteral("Record")));
    }
    setGlyph(record_,
             view.recording ? MaterialIcons::kStopCircle : MaterialIcons::kFiberManualRecord, kRed);
    // While the recorder connects or finishes its file the button takes no clicks, so a second
    // toggle cannot be launched from it in between.
    setRecordEnabled(!view.recorderConnecting && !view.recorderFinalizing);

    setTip(previous_, l10n::tr(this, QStringLiteral("上一台"), QStringLiteral("Previous station")));
    setTip(playPause_, view.playing
                           ? l10n::tr(this, QStringLiteral("暂停"), QStringLiteral("Pause"))
                           : l10n::tr(this, QStringLiteral("播放"), QStringLiteral("Play")));
    // Has to come after setTip(), which sets the tip to the bare name. The accessible name stays
    // "Pause" or "Play", and only the tip gains the shortcut.
    playPause_->setToolTip(
        withShortcut(playPause_->accessibleName(), HomeContext::playPauseShortcut()));
    setGlyph(playPause_, view.playing ? MaterialIcons::kPause : MaterialIcons::kPlayArrow,
             kOnPlayButton);
    setTip(next_, l10n::tr(this, QStringLiteral("下一台"), QStringLiteral("Next station")));
    setTip(favorite_, l10n::tr(this, QStringLiteral("收藏"), QStringLiteral("Favorite")));
    setGlyph(favorite_, view.favorite ? MaterialIcons::kFavorite : MaterialIcons::kFavoriteBorder,
             RadioTheme::kFavoriteHeart);
    setTip(sleep_, l10n::tr(this, QStringLiteral("睡眠定时（仅进程存活有效）"),
                            QStringLiteral("Sleep timer (while app process is running)")));

    // Hidden lines keep a text of their usual length, so the room they keep fits them.
    const QString size = megabytes(view.bytesWritten);
    setChangedText(recordingLine_, l10n::tr(this, QStringLiteral("录音中 · %1 MB").arg(size),
                                            QStringLiteral("Recording · %1 MB").arg(size)));
    finishedLink_->setText(l10n::tr(this, QStringLiteral("录音已结束，点此查看"),
                                    QStringLiteral("Recording finished. Tap to view.")));
    schedule_->setText(
        l10n::tr(this, QStringLiteral("定时录音…"), QStringLiteral("Schedule recording…")));
    recordingLine_->setVisible(view.recording);
    finishedLink_->setVisible(view.finishedRecordingHere);
    showText(recorderError_, view.recorderError);
    // Without a countdown the hidden line reads "Stopping in 00:00", which is about as long as a
    // real one, so its room does not change when the timer starts.
    const QString countdown = view.sleepCountdown.value_or(QStringLiteral("00:00"));
    setChangedText(sleepLine_, l10n::tr(this, QStringLiteral("距离关闭还剩 ") + countdown,
                                        QStringLiteral("Stopping in ") + countdown));
    sleepLine_->setVisible(view.sleepCountdown.has_value());
    // Unlike the sleep line, the error lines and the song keep no room: their coming and going
    // changes the panel's height, which the next call reports.
    showText(errorLine_, view.error);
    notifyHeight();
}

// Wrapping labels make the height depend on the width, so heightForWidth() is used once there is a
// width, and the size hint before that. If an error line raises the height from 600 to 640,
// contentChanged() is emitted once; the next call finds 640 again and stays silent.
void PlayerDetails::notifyHeight() {
    const int height =
        hasHeightForWidth() && width() > 0 ? heightForWidth(width()) : sizeHint().height();
    if (height != shownHeight_) {
        shownHeight_ = height;
        emit contentChanged();
    }
}

// Disables or enables the record button without losing the keyboard's place. Qt moves the focus
// elsewhere when a focused widget is disabled, so the focus is parked on an ancestor before
// setEnabled(), and recordFocusParked_ remembers to bring it back.
void PlayerDetails::setRecordEnabled(bool enabled) {
    if (!enabled && record_->hasFocus()) {
        recordFocusParked_ = true;
        // The nearest ancestor that takes the focus: the sheet, which keeps Tab inside it.
        for (QWidget *holder = parentWidget(); holder; holder = holder->parentWidget()) {
            // Tests for the click bit: StrongFocus contains it and matches, TabFocus alone does
            // not.
            if (holder->focusPolicy() & Qt::ClickFocus) {
                holder->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    record_->setEnabled(enabled);
    if (enabled && recordFocusParked_) {
        // Cleared whether or not the focus returns, so an old parking cannot pull the focus back
        // at a later enabling.
        recordFocusParked_ = false;
        // Unless the listener has moved on meanwhile.
        const QWidget *focus = QApplication::focusWidget();
        // The focus returns if nothing holds it or if it still rests on an ancestor of the button,
        // such as the one it was parked on. Focus on another control means the listener chose it,
        // and it stays there.
        if (record_->isVisible() && (!focus || focus->isAncestorOf(record_))) {
            record_->setFocus(Qt::OtherFocusReason);
        }
    }
}

void PlayerDetails::openSleepMenu() {
    // The menu is built once, so its texts are renewed before each opening to follow the current
    // language.
    sleepMenu_->retranslate();
    // Opens at the lower left corner of the sleep button. popup() returns at once; the choice
    // arrives later through SleepMenu::chosen.
    sleepMenu_->popup(sleep_->mapToGlobal(QPoint(0, sleep_->height())));
}
