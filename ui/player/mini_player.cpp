#include "ui/player/mini_player.h"

#include "base/l10n/l10n.h"
#include "core/playback/playback_ui_notifier.h"
#include "core/radio_controller.h"
#include "ui/player/player_view_state.h"
#include "ui/shell/radio_home_state.h"
#include "ui/shell/radio_theme.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/station_logo.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kLogoSize = 40;
constexpr int kIconSize = 24;

const char *const kStyleSheet = R"css(
QFrame#mini-player { background: #E1F3FF; border: 2px solid transparent; }
QFrame#mini-player:focus { border-color: #4F93F6; }
QLabel#mini-player-title { color: #203440; font-size: 16px; }
QLabel#mini-player-subtitle { color: #536D7B; font-size: 14px; }
)css";

} // namespace

MiniPlayer::MiniPlayer(RadioHomeState &home, QWidget *parent) : QFrame(parent), home_(home) {
    setObjectName(QStringLiteral("mini-player"));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QLatin1String(kStyleSheet));

    auto *layout = new QHBoxLayout(this);
    // The 2 px focus border is part of every edge.
    layout->setContentsMargins(14, 6, 6, 6);
    layout->setSpacing(0);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(16, 0, 8, 0);
    texts->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("mini-player-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setMinimumWidth(0);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName(QStringLiteral("mini-player-subtitle"));
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    layout->addLayout(texts, 1);

    previous_ = addButton(MaterialIcons::kSkipPrevious, "mini-player-previous");
    playPause_ = addButton(MaterialIcons::kPlayArrow, "mini-player-play-pause");
    next_ = addButton(MaterialIcons::kSkipNext, "mini-player-next");
    connect(previous_, &QToolButton::clicked, this, [this] { home_.launch(home_.c().skip(-1)); });
    connect(playPause_, &QToolButton::clicked, this,
            [this] { home_.launch(home_.c().togglePlayback()); });
    connect(next_, &QToolButton::clicked, this, [this] { home_.launch(home_.c().skip(1)); });

    connect(&home, &RadioHomeState::rebuilt, this, &MiniPlayer::refresh);
    connect(&home.c().playbackNotifier(), &PlaybackUiNotifier::changed, this, &MiniPlayer::refresh);
    refresh();
}

QToolButton *MiniPlayer::addButton(char16_t glyph, const char *objectName) {
    auto *button = new QToolButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setProperty("role", QStringLiteral("icon-button"));
    button->setIcon(MaterialIcons::icon(glyph, QColor(RadioTheme::kTransportIcon)));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFocusPolicy(Qt::StrongFocus);
    layout()->addWidget(button);
    return button;
}

QString MiniPlayer::subtitle(const PlayerViewState &view) {
    if (!view.station) {
        return {};
    }
    return view.station->flag() + QLatin1Char(' ') +
           view.station->language().join(QStringLiteral(" / "));
}

void MiniPlayer::refresh() {
    const PlayerViewState view = PlayerViewState::of(home_.c());
    if (!view.station) {
        return;
    }
    if (!logo_) {
        logo_ = new StationLogo(home_.artwork(), *view.station, kLogoSize, this);
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, logo_);
    } else {
        logo_->setStation(*view.station);
    }
    fullTitle_ = view.station->name();
    elideTitle();
    subtitle_->setText(subtitle(view));

    previous_->setToolTip(
        l10n::tr(this, QStringLiteral("上一台"), QStringLiteral("Previous station")));
    playPause_->setToolTip(
        l10n::tr(this, QStringLiteral("播放 / 暂停"), QStringLiteral("Play / Pause")));
    next_->setToolTip(l10n::tr(this, QStringLiteral("下一台"), QStringLiteral("Next station")));
    for (QToolButton *button : {previous_, playPause_, next_}) {
        button->setAccessibleName(button->toolTip());
    }
    const char16_t glyph = view.playing ? MaterialIcons::kPause : MaterialIcons::kPlayArrow;
    if (playPause_->property("glyph").toInt() != glyph) {
        playPause_->setProperty("glyph", int(glyph));
        playPause_->setIcon(MaterialIcons::icon(glyph, QColor(RadioTheme::kTransportIcon)));
    }
    setAccessibleName(fullTitle_);
}

void MiniPlayer::elideTitle() {
    const int width = title_->contentsRect().width();
    title_->setText(width > 0 ? title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, width)
                              : fullTitle_);
    title_->setToolTip(title_->text() == fullTitle_ ? QString() : fullTitle_);
}

void MiniPlayer::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    elideTitle();
}

void MiniPlayer::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void MiniPlayer::mouseReleaseEvent(QMouseEvent *event) {
    // A press that is dragged off the bar is no tap.
    if (pressed_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        home_.showPlayer();
    }
    pressed_ = false;
    event->accept();
}

void MiniPlayer::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        home_.showPlayer();
        event->accept();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}
