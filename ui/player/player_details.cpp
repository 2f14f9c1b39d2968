#include "ui/player/player_details.h"

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "ui/player/player_view_state.h"
#include "ui/player/sleep_menu.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/radio_theme.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/station_logo.h"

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
constexpr QRgb kRed = 0xF44336;
constexpr QRgb kOnPlayButton = 0xFFFFFF;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

QLabel *statusLabel(QWidget *parent, const char *objectName, const char *role) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setProperty("role", QLatin1String(role));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

void showText(QLabel *label, const std::optional<QString> &text) {
    if (text) {
        label->setText(*text);
    }
    label->setVisible(text.has_value());
}

} // namespace

PlayerDetails::PlayerDetails(RadioHomeState &home, QWidget *parent) : QWidget(parent), home_(home) {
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
        if (const auto &station = home_.c().station()) {
            home_.launch(home_.c().toggleFavorite(*station));
        }
    });
    connect(sleep_, &QToolButton::clicked, this, &PlayerDetails::openSleepMenu);

    recordingLine_ = statusLabel(this, "player-recording-line", "player-status");
    layout->addWidget(recordingLine_);
    finishedLink_ = new QPushButton(this);
    finishedLink_->setObjectName(QStringLiteral("player-recording-finished"));
    finishedLink_->setProperty("role", QStringLiteral("text-button"));
    finishedLink_->setCursor(Qt::PointingHandCursor);
    finishedLink_->hide();
    connect(finishedLink_, &QPushButton::clicked, this,
            [this] { home_.openRecordingHistory(true); });
    layout->addWidget(finishedLink_, 0, Qt::AlignHCenter);
    recorderError_ = statusLabel(this, "player-recorder-error", "player-error");
    layout->addWidget(recorderError_);
    sleepLine_ = statusLabel(this, "player-sleep-line", "player-status");
    layout->addWidget(sleepLine_);
    errorLine_ = statusLabel(this, "player-error-line", "player-error");
    layout->addWidget(errorLine_);

    sleepMenu_ = new SleepMenu(this);
    connect(sleepMenu_, &SleepMenu::chosen, this,
            [this](int minutes) { home_.c().sleep(minutes); });
}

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

void PlayerDetails::setGlyph(QToolButton *button, char16_t glyph, QRgb color) {
    // A new icon only when it changes, so the recorder's ticks repaint nothing.
    const qint64 key = (qint64(glyph) << 32) | color;
    if (button->property("glyph").toLongLong() == key) {
        return;
    }
    button->setProperty("glyph", key);
    button->setIcon(MaterialIcons::icon(glyph, QColor(color)));
}

void PlayerDetails::setTip(QToolButton *button, const QString &tip) {
    button->setToolTip(tip);
    button->setAccessibleName(tip);
}

QString PlayerDetails::megabytes(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / kBytesPerMegabyte, 'f', 2);
}

void PlayerDetails::showState(const PlayerViewState &view) {
    const bool hadStation = name_->isVisible();
    for (QWidget *part :
         std::initializer_list<QWidget *>{logoSlot_, name_, languages_, controls_}) {
        part->setVisible(view.station.has_value());
    }
    if (!view.station) {
        for (QWidget *line : std::initializer_list<QWidget *>{
                 recordingLine_, finishedLink_, recorderError_, sleepLine_, errorLine_}) {
            line->hide();
        }
        if (hadStation) {
            emit contentChanged();
        }
        return;
    }
    const Station &station = *view.station;
    if (!logo_) {
        logo_ = new StationLogo(home_.artwork(), station, kLogoSize, logoSlot_);
        logo_->show();
    } else {
        logo_->setStation(station);
    }
    name_->setText(station.name());
    languages_->setText(
        station.flag() + QStringLiteral("  ") +
        (station.language().isEmpty()
             ? l10n::tr(this, QStringLiteral("语言未知"), QStringLiteral("Unknown language"))
             : station.language().join(QStringLiteral(" / "))));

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
    record_->setEnabled(!view.recorderConnecting && !view.recorderFinalizing);

    setTip(previous_, l10n::tr(this, QStringLiteral("上一台"), QStringLiteral("Previous station")));
    setTip(playPause_, view.playing
                           ? l10n::tr(this, QStringLiteral("暂停"), QStringLiteral("Pause"))
                           : l10n::tr(this, QStringLiteral("播放"), QStringLiteral("Play")));
    setGlyph(playPause_, view.playing ? MaterialIcons::kPause : MaterialIcons::kPlayArrow,
             kOnPlayButton);
    setTip(next_, l10n::tr(this, QStringLiteral("下一台"), QStringLiteral("Next station")));
    setTip(favorite_, l10n::tr(this, QStringLiteral("收藏"), QStringLiteral("Favorite")));
    setGlyph(favorite_, view.favorite ? MaterialIcons::kFavorite : MaterialIcons::kFavoriteBorder,
             RadioTheme::kFavoriteHeart);
    setTip(sleep_, l10n::tr(this, QStringLiteral("睡眠定时（仅进程存活有效）"),
                            QStringLiteral("Sleep timer (while app process is running)")));

    const QString size = megabytes(view.bytesWritten);
    showText(recordingLine_,
             view.recording
                 ? std::optional(l10n::tr(this, QStringLiteral("录音中 · %1 MB").arg(size),
                                          QStringLiteral("Recording · %1 MB").arg(size)))
                 : std::nullopt);
    finishedLink_->setText(l10n::tr(this, QStringLiteral("录音已结束，点此查看"),
                                    QStringLiteral("Recording finished. Tap to view.")));
    finishedLink_->setVisible(view.finishedRecordingHere);
    showText(recorderError_, view.recorderError);
    showText(sleepLine_, view.sleepCountdown
                             ? std::optional(l10n::tr(
                                   this, QStringLiteral("距离关闭还剩 ") + *view.sleepCountdown,
                                   QStringLiteral("Stopping in ") + *view.sleepCountdown))
                             : std::nullopt);
    showText(errorLine_, view.error);
    sleepMenu_->retranslate();
    emit contentChanged();
}

void PlayerDetails::openSleepMenu() {
    sleepMenu_->retranslate();
    sleepMenu_->popup(sleep_->mapToGlobal(QPoint(0, sleep_->height())));
}
