/*
 * Lets the user set a starting volume, an ending volume and a step interval with three sliders.
 * The three integers hold the state and the sliders and labels mirror it: a slider's change goes
 * to its setter, which stores the value and calls rebuild(), and rebuild() writes everything back
 * with the sliders' signals blocked. The start also bounds the end, so moving one slider can
 * change another.
 */
#include "ui/me/alarm_fade_dialog.h"

#include "base/l10n/l10n.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 360;
constexpr int kMinPercent = 10;
constexpr int kMaxPercent = 100;
constexpr int kMinSeconds = 10;
constexpr int kMaxSeconds = 60;

QSlider *slider(const QString &objectName, QWidget *parent) {
    auto *result = new QSlider(Qt::Horizontal, parent);
    result->setObjectName(objectName);
    result->setSingleStep(1);
    result->setPageStep(10);
    result->setFocusPolicy(Qt::StrongFocus);
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

QLabel *valueLabel(const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Out-of-range arguments are clamped rather than rejected: start 5, end 3 and seconds 90 become
// 10, 10 and 60. The end is clamped against the already clamped start, so start_ must be
// initialised, and therefore declared, before end_.
AlarmFadeDialog::AlarmFadeDialog(int start, int end, int seconds, QWidget *parent)
    : FormDialog(QStringLiteral("alarm-fade-dialog"), kWidth, parent),
      start_(std::clamp(start, kMinPercent, kMaxPercent)),
      end_(std::clamp(end, start_, kMaxPercent)),
      seconds_(std::clamp(seconds, kMinSeconds, kMaxSeconds)),
      startLabel_(valueLabel(QStringLiteral("fade-start-label"), this)),
      startSlider_(slider(QStringLiteral("fade-start"), this)),
      endLabel_(valueLabel(QStringLiteral("fade-end-label"), this)),
      endSlider_(slider(QStringLiteral("fade-end"), this)),
      secondsLabel_(valueLabel(QStringLiteral("fade-seconds-label"), this)),
      secondsSlider_(slider(QStringLiteral("fade-seconds"), this)) {
    setTitle(text("闹钟音量渐增", "Alarm volume ramp"));
    // The end slider gets no range here because its minimum depends on the start; rebuild() sets
    // it.
    startSlider_->setRange(kMinPercent, kMaxPercent);
    secondsSlider_->setRange(kMinSeconds, kMaxSeconds);
    startLabel_->setBuddy(startSlider_);
    endLabel_->setBuddy(endSlider_);
    secondsLabel_->setBuddy(secondsSlider_);

    body()->addWidget(startLabel_);
    body()->addWidget(startSlider_);
    body()->addSpacing(12);
    body()->addWidget(endLabel_);
    body()->addWidget(endSlider_);
    body()->addSpacing(12);
    body()->addWidget(secondsLabel_);
    body()->addWidget(secondsSlider_);

    QPushButton *cancel = addTextAction(QStringLiteral("fade-cancel"), text("取消", "Cancel"));
    QPushButton *save = addFilledAction(QStringLiteral("fade-save"), text("保存", "Save"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the ranges are set: a new slider stands at 0, so setRange() moves it to 10
    // and would otherwise report that through the setter, overwriting the value passed in.
    connect(startSlider_, &QSlider::valueChanged, this, &AlarmFadeDialog::setStart);
    connect(endSlider_, &QSlider::valueChanged, this, &AlarmFadeDialog::setEnd);
    connect(secondsSlider_, &QSlider::valueChanged, this, &AlarmFadeDialog::setSeconds);

    // Fills the labels and positions the sliders for the first time; until then the sliders do not
    // show the clamped values.
    rebuild();
    startSlider_->setFocus(Qt::OtherFocusReason);
}

// Raising the start pushes the end along, but lowering it does not bring the end back: with 30 and
// 50, a start of 80 gives 80 and 80, and returning to 30 leaves the end at 80.
void AlarmFadeDialog::setStart(int start) {
    start_ = start;
    // The end never lies below the start.
    end_ = std::max(end_, start_);
    rebuild();
}

void AlarmFadeDialog::setEnd(int end) {
    // Needs no check against the start, since rebuild() keeps the end slider's minimum at start_.
    end_ = end;
    rebuild();
}

void AlarmFadeDialog::setSeconds(int seconds) {
    seconds_ = seconds;
    rebuild();
}

void AlarmFadeDialog::rebuild() {
    const QString start = QString::number(start_);
    const QString end = QString::number(end_);
    const QString seconds = QString::number(seconds_);
    startLabel_->setText(l10n::tr(this, QStringLiteral("起始音量：") + start + QLatin1Char('%'),
                                  QStringLiteral("Starting volume: ") + start + QLatin1Char('%')));
    endLabel_->setText(l10n::tr(this, QStringLiteral("结束音量：") + end + QLatin1Char('%'),
                                QStringLiteral("Ending volume: ") + end + QLatin1Char('%')));
    secondsLabel_->setText(
        l10n::tr(this, QStringLiteral("每档间隔：") + seconds + QStringLiteral(" 秒"),
                 QStringLiteral("Step interval: ") + seconds + QStringLiteral(" seconds")));

    // Without the blocks, setRange() below could move the end slider and call setEnd() in the
    // middle of the update. On the first run with 20 and 60, the slider goes from 0 to 20, and
    // that 20 would replace the 60.
    const QSignalBlocker blockStart(startSlider_);
    const QSignalBlocker blockEnd(endSlider_);
    const QSignalBlocker blockSeconds(secondsSlider_);
    startSlider_->setValue(start_);
    // From the start to 100 in (100 − start) steps; nothing to choose at a start of 100.
    endSlider_->setRange(start_, kMaxPercent);
    // Must follow setRange(), because setValue() clamps to the range in force; a new slider ends
    // at 99, so an end of 100 would be cut short.
    endSlider_->setValue(end_);
    endSlider_->setVisible(start_ < kMaxPercent);
    secondsSlider_->setValue(seconds_);
}
