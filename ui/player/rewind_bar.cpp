/*
 * Shows how far playback lags behind the newest buffered audio, and lets the listener seek in the
 * buffer, return to live or save the last minutes. While the bar is visible a timer calls
 * refresh(), which passes the current buffer to showBuffer(); that sets the slider, label, buttons
 * and heardMinutes_ together. User actions go the other way, as tasks started through
 * home_.launch(). The slider counts in seconds from the live end, so its values run from a
 * negative minimum up to 0.
 */
#include "ui/player/rewind_bar.h"

#include "base/l10n/l10n.h"
#include "core/radio_controller.h"
#include "ui/shell/home_context.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Closer to the newest audio than this reads as live: the player holds a few seconds ahead.
constexpr double kLiveSlack = 5.0;
constexpr auto kRefreshInterval = 1s;
constexpr int kSecondsPerMinute = 60;

const char *const kStyleSheet = R"css(
QLabel#player-rewind-behind { color: #536D7B; font-size: 14px; }
QLabel#player-rewind-behind[live="true"] { color: #F44336; font-weight: bold; }
QSlider#player-rewind-slider::groove:horizontal { height: 4px; background: #D3E8F3; border-radius: 2px; }
QSlider#player-rewind-slider::sub-page:horizontal { background: #4F93F6; border-radius: 2px; }
QSlider#player-rewind-slider::handle:horizontal {
    background: #4F93F6; width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;
    border: 2px solid #4F93F6;
}
QSlider#player-rewind-slider::handle:horizontal:focus { border-color: #102C4A; }
QSlider#player-rewind-slider::sub-page:horizontal:disabled { background: #D3E8F3; }
QSlider#player-rewind-slider::handle:horizontal:disabled { background: #D3E8F3; border-color: #D3E8F3; }
)css";

} // namespace

RewindBar::RewindBar(HomeContext &home, int stripWidth, QWidget *parent)
    : QWidget(parent), home_(home) {
    setObjectName(QStringLiteral("player-rewind"));
    setStyleSheet(QLatin1String(kStyleSheet));
    stripWidth_ = stripWidth;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *track = new QHBoxLayout;
    track->setSpacing(12);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("player-rewind-slider"));
    slider_->setFocusPolicy(Qt::StrongFocus);
    slider_->setCursor(Qt::PointingHandCursor);
    slider_->setMinimumHeight(24);
    slider_->setPageStep(30);
    slider_->setSingleStep(10);
    track->addWidget(slider_, 1);
    behind_ = new QLabel(this);
    behind_->setObjectName(QStringLiteral("player-rewind-behind"));
    behind_->setTextFormat(Qt::PlainText);
    behind_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As wide as its longest text, so the bar does not move when the time changes.
    behind_->setMinimumWidth(behind_->fontMetrics().horizontalAdvance(QStringLiteral("-0:00:00")));
    track->addWidget(behind_);
    column->addLayout(track);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    live_ = new QPushButton(this);
    live_->setObjectName(QStringLiteral("player-back-to-live"));
    live_->setProperty("role", QStringLiteral("text-button"));
    live_->setCursor(Qt::PointingHandCursor);
    actions->addWidget(live_);
    keep_ = new QPushButton(this);
    keep_->setObjectName(QStringLiteral("player-keep"));
    keep_->setProperty("role", QStringLiteral("text-button"));
    keep_->setCursor(Qt::PointingHandCursor);
    actions->addWidget(keep_);
    actions->addStretch(1);
    column->addLayout(actions);

    keepMenu_ = new QMenu(this);
    keepMenu_->setObjectName(QStringLiteral("player-keep-menu"));

    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshInterval);
    connect(timer_, &QTimer::timeout, this, &RewindBar::refresh);

    // A drag seeks once, where it ends; a key or a click on the groove seeks at once.
    connect(slider_, &QSlider::sliderReleased, this,
            [this] { home_.launch(home_.c().rewind(-slider_->value())); });
    // Qt emits actionTriggered() before the slider takes on the new value, so the seek waits for
    // the next pass of the event loop to read it. SliderMove is left to sliderReleased() above.
    connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove) {
            QTimer::singleShot(0, this, [this] {
                if (!slider_->isSliderDown()) {
                    home_.launch(home_.c().rewind(-slider_->value()));
                }
            });
        }
    });
    connect(live_, &QPushButton::clicked, this, [this] {
        home_.launch(home_.c().backToLive());
        slider_->setValue(0);
    });
    connect(keep_, &QPushButton::clicked, this, &RewindBar::openKeepMenu);
    // Sets the texts first; the call after it then puts the bar in its empty state until
    // showEvent() reads the real buffer.
    retranslate();
    showBuffer(std::nullopt);
}

QString RewindBar::behindText(double seconds) {
    // Rounds to whole seconds and treats negative input as 0. Hours appear only when needed: 65
    // gives "-01:05" and 3725 gives "-1:02:05".
    const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    const long long hours = total / 3600;
    const long long minutes = (total / 60) % 60;
    const long long rest = total % 60;
    const auto two = [](long long value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return QStringLiteral("-") +
           (hours > 0 ? QString::number(hours) + QLatin1Char(':') : QString()) + two(minutes) +
           QLatin1Char(':') + two(rest);
}

void RewindBar::showFor(bool station) {
    // Without a station, or with a rewind length of 0 minutes, the bar is hidden, which also stops
    // its timer.
    setVisible(station && home_.c().rewind().minutes() > 0);
    retranslate();
}

void RewindBar::refresh() {
    showBuffer(home_.c().rewind().buffer());
}

void RewindBar::showBuffer(const std::optional<PlayerBuffer> &buffer) {
    // Less than a second of audio counts as no buffer. The tests below rely on held before they
    // dereference buffer.
    const bool held = buffer && buffer->end - buffer->start >= 1;
    slider_->setEnabled(held);
    // Needs a second of audio before the playing position, not just in the buffer: after rewinding
    // to the very start there is nothing heard to keep.
    keep_->setEnabled(held && buffer->position - buffer->start >= 1);
    const double behind = held ? buffer->end - buffer->position : 0;
    const bool live = behind < kLiveSlack;
    live_->setEnabled(held && !live);
    // Rounded up, so a started minute counts: 130 seconds heard gives 3.
    heardMinutes_ =
        held ? int(std::ceil((buffer->position - buffer->start) / kSecondsPerMinute)) : 0;
    // Skipped during a drag, or the periodic refresh would pull the handle away from the pointer.
    // With 600 seconds held and playback 90 behind, the range is -600 to 0 and the value -90.
    if (!slider_->isSliderDown()) {
        const QSignalBlocker quiet(slider_);
        slider_->setRange(held ? -int(std::lround(buffer->end - buffer->start)) : -1, 0);
        slider_->setValue(held ? -int(std::lround(behind)) : 0);
    }
    // With no buffer the label still reads "Live", because behind is 0, but the property is false
    // and the text stays grey.
    behind_->setProperty("live", held && live);
    behind_->setText(live ? l10n::tr(this, QStringLiteral("直播"), QStringLiteral("Live"))
                          : behindText(behind));
    // A style sheet does not re-evaluate a property selector by itself when the property changes;
    // polishing again applies the [live="true"] rule.
    behind_->style()->unpolish(behind_);
    behind_->style()->polish(behind_);
    slider_->setAccessibleName(
        l10n::tr(this, QStringLiteral("回放位置"), QStringLiteral("Rewind position")));
    slider_->setToolTip(behind_->text());
}

void RewindBar::retranslate() {
    live_->setText(l10n::tr(this, QStringLiteral("回到直播"), QStringLiteral("Back to live")));
    keep_->setText(l10n::tr(this, QStringLiteral("保存刚才的内容…"),
                            QStringLiteral("Keep what you just heard…")));
    // The label, tooltip and accessible name are set in showBuffer(), so they need this pass to
    // change language too.
    refresh();
}

void RewindBar::openKeepMenu() {
    keepMenu_->clear();
    // Limits the choices to what was heard and to the configured length, but to no less than one
    // minute.
    const int most = std::max(1, std::min(heardMinutes_, home_.c().rewind().minutes()));
    for (const int minutes : kKeepChoices) {
        // The first choice is offered even if it exceeds the limit, so the menu is never empty.
        // Stopping at the first one too long relies on kKeepChoices being in ascending order.
        if (minutes > most && minutes != kKeepChoices.front()) {
            break;
        }
        const QString text =
            minutes == 1 ? l10n::tr(this, QStringLiteral("保存最近 1 分钟"),
                                    QStringLiteral("Keep the last minute"))
                         : l10n::tr(this, QStringLiteral("保存最近 %1 分钟").arg(minutes),
                                    QStringLiteral("Keep the last %1 minutes").arg(minutes));
        keepMenu_->addAction(text, this, [this, minutes] { keep(minutes); });
    }
    keepMenu_->popup(keep_->mapToGlobal(QPoint(0, keep_->height())));
}

void RewindBar::keep(int minutes) {
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame; captures would die with the temporary lambda while the task is still
    // suspended. The QPointer shows after the wait whether the home context still exists.
    home_.launch([](QPointer<HomeContext> home, int span) -> QCoro::Task<> {
        const RecordingInfo info = co_await home->c().keepLast(span);
        if (!home) {
            co_return;
        }
        // Seconds are padded to two digits: 185 gives "3:05".
        const QString length =
            QString::number(info.seconds / kSecondsPerMinute) + QLatin1Char(':') +
            QStringLiteral("%1").arg(info.seconds % kSecondsPerMinute, 2, 10, QLatin1Char('0'));
        home->showSnackBar(l10n::tr(&home->screen(),
                                    QStringLiteral("已保存到录音（%1）").arg(length),
                                    QStringLiteral("Saved to recordings (%1)").arg(length)));
    }(QPointer<HomeContext>(&home_), minutes));
}

void RewindBar::resizeEvent(QResizeEvent *event) {
    // Wider than the strip: the room is shared out on both sides.
    const int side = std::max(0, (width() - stripWidth_) / 2);
    layout()->setContentsMargins(side, 0, side, 0);
    QWidget::resizeEvent(event);
}

void RewindBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Updates at once, since the timer's first tick comes only a second later.
    refresh();
    timer_->start();
}

void RewindBar::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void RewindBar::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        retranslate();
    }
}
