/*
 * Draws the compact bar for the current station and turns input into actions: its three buttons
 * launch controller calls, while a tap, Enter or Space on the bar itself emits playerRequested().
 * The display goes through refresh(), which takes one PlayerViewState and records in
 * shownStation_, shownPlaying_ and fullSong_ what it showed. A rebuild of the home screen
 * refreshes unconditionally; a playback tick first compares those fields with the controller and
 * stops there when nothing differs. The title and song labels hold cut copies of fullTitle_ and
 * fullSong_, which are cut afresh on every resize.
 */
#include "ui/player/mini_player.h"

#include "base/l10n/l10n.h"
#include "core/playback/playback_ui_notifier.h"
#include "core/radio_controller.h"
#include "ui/player/player_view_state.h"
#include "ui/shell/home_context.h"
#include "ui/widgets/content_column.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"
#include "ui/widgets/shortcut_hint.h"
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
constexpr int kLeftMargin = 14;
constexpr int kRightMargin = 6;
constexpr int kVerticalMargin = 6;

// The selectors match the object names set in the constructor, so both have to change together.
// The border is there, transparent, even without the focus: gaining the focus changes its colour
// and moves nothing.
const char *const kStyleSheet = R"css(
QFrame#mini-player { background: #E1F3FF; border: 2px solid transparent; }
QFrame#mini-player:focus { border-color: #4F93F6; }
QLabel#mini-player-title { color: #203440; font-size: 16px; }
QLabel#mini-player-subtitle { color: #536D7B; font-size: 14px; }
QLabel#mini-player-song { color: #1F5DAF; font-size: 14px; }
)css";

} // namespace

MiniPlayer::MiniPlayer(HomeContext &home, QWidget *parent) : QFrame(parent), home_(home) {
    setObjectName(QStringLiteral("mini-player"));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QLatin1String(kStyleSheet));

    auto *layout = new QHBoxLayout(this);
    // The 2 px focus border is part of every edge.
    layout->setContentsMargins(kLeftMargin, kVerticalMargin, kRightMargin, kVerticalMargin);
    layout->setSpacing(0);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(16, 0, 8, 0);
    texts->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("mini-player-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setMinimumWidth(0);
    // Ignored takes the text's length out of the size hint, so a long name is cut to the room
    // there is instead of widening the bar.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName(QStringLiteral("mini-player-subtitle"));
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The song the station announces, under its name; no line without one.
    song_ = new QLabel(this);
    song_->setObjectName(QStringLiteral("mini-player-song"));
    song_->setTextFormat(Qt::PlainText);
    song_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    song_->hide();
    texts->addWidget(title_);
    texts->addWidget(song_);
    texts->addWidget(subtitle_);
    layout->addLayout(texts, 1);

    previous_ = addButton(MaterialIcons::kSkipPrevious, "mini-player-previous");
    playPause_ = addButton(MaterialIcons::kPlayArrow, "mini-player-play-pause");
    next_ = addButton(MaterialIcons::kSkipNext, "mini-player-next");
    connect(previous_, &QToolButton::clicked, this, [this] { home_.launch(home_.c().skip(-1)); });
    connect(playPause_, &QToolButton::clicked, this,
            [this] { home_.launch(home_.c().togglePlayback()); });
    connect(next_, &QToolButton::clicked, this, [this] { home_.launch(home_.c().skip(1)); });

    // The button names, tips and their language have no part in the tick's comparison, so a
    // rebuild goes to refresh() directly.
    connect(&home, &HomeContext::rebuilt, this, &MiniPlayer::refresh);
    connect(&home.c().playbackNotifier(), &PlaybackUiNotifier::changed, this,
            &MiniPlayer::onPlaybackTick);
    refresh();
}

// Appends to the bar's own layout: the layout has to exist already, and the order of the calls is
// the order on screen.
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

// Languages "German" and "English" give the flag, a space and "German / English"; with no
// languages the flag and the space remain.
QString MiniPlayer::subtitle(const PlayerViewState &view) {
    if (!view.station) {
        return {};
    }
    return view.station->flag() + QLatin1Char(' ') +
           view.station->language().join(QStringLiteral(" / "));
}

namespace {

// What the bar shows of a station; a change of any of it shows at once.
QString stationShown(const Station &station) {
    return station.id() + QChar(0) + station.name() + QChar(0) + station.countryCode() + QChar(0) +
           station.language().join(QChar(0)) + QChar(0) + station.localFavicon();
}

} // namespace

// Compares the live controller with what refresh() recorded. Without a station the test fails and
// refresh() returns early, so the bar keeps its last content. Anything new that the bar shows has
// to join stationShown() or this test, or a change of it would wait for a rebuild or for some
// other change.
void MiniPlayer::onPlaybackTick() {
    const auto &station = home_.c().playback().station();
    if (station && stationShown(*station) == shownStation_ &&
        home_.c().player().playing() == shownPlaying_ &&
        home_.c().titles().streamTitle(home_.c().playback().station()) == fullSong_) {
        return;
    }
    refresh();
}

void MiniPlayer::refresh() {
    const PlayerViewState view = PlayerViewState::of(home_.c());
    if (!view.station) {
        return;
    }
    shownStation_ = stationShown(*view.station);
    shownPlaying_ = view.playing;
    // The logo needs a station to be built, so it arrives with the first one and is inserted at
    // index 0, ahead of the texts. Later stations reuse the widget.
    if (!logo_) {
        logo_ = new StationLogo(home_.artwork(), *view.station, kLogoSize, this);
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, logo_);
    } else {
        logo_->setStation(*view.station);
    }
    fullTitle_ = view.station->name();
    elideTitle();
    fullSong_ = view.streamTitle;
    song_->setVisible(!fullSong_.isEmpty());
    elideSong();
    subtitle_->setText(subtitle(view));

    previous_->setAccessibleName(
        l10n::tr(this, QStringLiteral("上一台"), QStringLiteral("Previous station")));
    playPause_->setAccessibleName(
        l10n::tr(this, QStringLiteral("播放 / 暂停"), QStringLiteral("Play / Pause")));
    next_->setAccessibleName(
        l10n::tr(this, QStringLiteral("下一台"), QStringLiteral("Next station")));
    previous_->setToolTip(previous_->accessibleName());
    playPause_->setToolTip(
        withShortcut(playPause_->accessibleName(), HomeContext::playPauseShortcut()));
    next_->setToolTip(next_->accessibleName());
    const char16_t glyph = view.playing ? MaterialIcons::kPause : MaterialIcons::kPlayArrow;
    // A button that never had the property reads 0, so the first refresh sets the icon; after that
    // it is drawn anew only when playing flips.
    if (playPause_->property("glyph").toInt() != glyph) {
        playPause_->setProperty("glyph", int(glyph));
        playPause_->setIcon(MaterialIcons::icon(glyph, QColor(RadioTheme::kTransportIcon)));
    }
    // Uses the full strings, not the cut labels: station "Radio A" with song "B" is announced as
    // "Radio A · B".
    setAccessibleName(fullSong_.isEmpty() ? fullTitle_
                                          : fullTitle_ + QStringLiteral(" · ") + fullSong_);
}

void MiniPlayer::elideSong() {
    if (fullSong_.isEmpty()) {
        song_->clear();
        song_->setToolTip(QString());
        return;
    }
    // A label without a width yet takes the whole text; the next resize cuts it.
    const int width = song_->contentsRect().width();
    song_->setText(width > 0 ? song_->fontMetrics().elidedText(fullSong_, Qt::ElideRight, width)
                             : fullSong_);
    // The tip appears only when the label had to be cut.
    song_->setToolTip(song_->text() == fullSong_ ? QString() : fullSong_);
}

// Cuts from fullTitle_ rather than from the label, so a bar that grows wider regains the letters
// an earlier cut dropped.
void MiniPlayer::elideTitle() {
    const int width = title_->contentsRect().width();
    title_->setText(width > 0 ? title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, width)
                              : fullTitle_);
    title_->setToolTip(title_->text() == fullTitle_ ? QString() : fullTitle_);
}

void MiniPlayer::resizeEvent(QResizeEvent *event) {
    // On a wide window the logo and the buttons keep to the content's column.
    const int side = contentcolumn::sideMargin(event->size().width());
    // A side margin of 100 px gives 114 px on the left and 106 px on the right.
    const QMargins margins(kLeftMargin + side, kVerticalMargin, kRightMargin + side,
                           kVerticalMargin);
    if (layout()->contentsMargins() != margins) {
        layout()->setContentsMargins(margins);
    }
    QFrame::resizeEvent(event);
    elideTitle();
    elideSong();
}

void MiniPlayer::mousePressEvent(QMouseEvent *event) {
    // The latest press decides: a right press while the left button is held clears the flag, and
    // the left release after it opens nothing.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void MiniPlayer::mouseReleaseEvent(QMouseEvent *event) {
    // A press that is dragged off the bar is no tap.
    if (pressed_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        emit playerRequested();
    }
    pressed_ = false;
    event->accept();
}

// Qt asks with ShortcutOverride before it looks for a matching shortcut. Accepting it makes Space
// arrive in keyPressEvent() as an ordinary key, even where a shortcut uses it.
bool MiniPlayer::event(QEvent *event) {
    // With the focus on the bar, Space opens the sheet, as Enter does.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void MiniPlayer::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit playerRequested();
        event->accept();
        return;
    default:
        // The base class ignores other keys, which lets them travel on to the parent.
        QFrame::keyPressEvent(event);
    }
}
