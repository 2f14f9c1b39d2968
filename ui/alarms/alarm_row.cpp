/*
 * Draws one clickable list row with a delete button on the left and a switch on the right. The
 * title and subtitle are not labels: paintEvent draws them into the gap between the two children,
 * which textRect works out from their current geometry. setContent stores the record and texts and
 * repaints when a text changes; the mouse, key and hover handlers keep hovered_ and pressed_,
 * which choose the tint. The row changes no data itself. It emits signals, and the owner calls
 * setContent again with the outcome.
 */
#include "ui/alarms/alarm_row.h"

#include "ui/alarms/alarm_switch.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

// Material Icons "delete".
constexpr char16_t kDeleteGlyph = 0xe872;
constexpr int kButtonSize = 40;
constexpr int kIconSize = 24;
constexpr int kTextGap = 12;
constexpr int kTitlePixels = 16;
constexpr int kSubtitlePixels = 14;
constexpr int kLineGap = 2;
constexpr int kHoverAlpha = 20;
constexpr int kPressedAlpha = 31;
constexpr int kFocusRingWidth = 2;
constexpr qreal kFocusRingRadius = 8;

// Painting and the tooltip's measuring both take their fonts from here, so a text is measured at
// the size it is drawn.
QFont sizedFont(const QFont &base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

} // namespace

AlarmRow::AlarmRow(QWidget *parent)
    : QWidget(parent), delete_(new QToolButton(this)), switch_(new AlarmSwitch(this)) {
    setObjectName(QStringLiteral("alarm-row"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    delete_->setObjectName(QStringLiteral("alarm-delete"));
    delete_->setProperty("role", QStringLiteral("icon-button"));
    delete_->setIcon(MaterialIcons::icon(kDeleteGlyph, QColor(RadioTheme::kOnSurfaceVariant)));
    delete_->setIconSize(QSize(kIconSize, kIconSize));
    delete_->setFixedSize(kButtonSize, kButtonSize);
    delete_->setAutoRaise(true);
    delete_->setFocusPolicy(Qt::StrongFocus);
    switch_->setObjectName(QStringLiteral("alarm-enabled"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 12, 0);
    layout->setSpacing(kTextGap);
    layout->addWidget(delete_);
    // The stretch holds open the space that paintEvent draws the text into; no widget sits there.
    layout->addStretch(1);
    layout->addWidget(switch_);

    // Tab moves from left to right: the delete button, the row, the switch. Without these calls
    // the row would come before its own children.
    setTabOrder(delete_, this);
    setTabOrder(this, switch_);

    connect(delete_, &QToolButton::clicked, this, &AlarmRow::deleteRequested);
    // The switch's request is passed on as it is; within the row, setContent is what sets the
    // checked state.
    connect(switch_, &ToggleSwitch::toggleRequested, this, &AlarmRow::enabledToggled);
}

// The record is replaced even if both texts are the same, because listeners read alarm() when a
// signal arrives and must find the current one. The repaint and the tooltip's measuring are
// skipped for unchanged texts, which keeps refilling a whole list cheap.
void AlarmRow::setContent(const nlohmann::ordered_json &alarm, const QString &title,
                          const QString &subtitle, bool enabled) {
    alarm_ = alarm;
    if (title_ != title || subtitle_ != subtitle) {
        title_ = title;
        subtitle_ = subtitle;
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
        refreshToolTip();
        update();
    }
    if (switch_->isChecked() != enabled) {
        switch_->setChecked(enabled);
    }
    switch_->setAccessibleName(title);
}

void AlarmRow::setDeleteToolTip(const QString &text) {
    delete_->setToolTip(text);
    delete_->setAccessibleName(text);
}

QSize AlarmRow::sizeHint() const {
    return {kButtonSize * 4 + switch_->sizeHint().width(), kHeight};
}

QSize AlarmRow::minimumSizeHint() const {
    return {kButtonSize * 2 + switch_->sizeHint().width(), kHeight};
}

// QRect::right() is the last pixel inside the rectangle, hence the + 1. With the delete button at
// x = 8 and 40 wide, right() is 47 and the text starts at 47 + 1 + 12 = 60. In a row too narrow
// for its children the width stops at 0 instead of going negative.
QRect AlarmRow::textRect() const {
    const int left = delete_->geometry().right() + 1 + kTextGap;
    const int right = switch_->geometry().left() - kTextGap;
    return {left, 0, qMax(0, right - left), height()};
}

// The tooltip gives both lines in full when either is wider than its room; an empty string removes
// it. The result depends on the texts and on the width, so both setContent and resizeEvent call
// this.
void AlarmRow::refreshToolTip() {
    const QRect text = textRect();
    const bool cut =
        QFontMetrics(sizedFont(font(), kTitlePixels)).horizontalAdvance(title_) > text.width() ||
        QFontMetrics(sizedFont(font(), kSubtitlePixels)).horizontalAdvance(subtitle_) >
            text.width();
    setToolTip(cut ? title_ + u'\n' + subtitle_ : QString());
}

void AlarmRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    refreshToolTip();
}

// The order of painting matters: the focus background first, then the translucent hover or press
// tint over it, then the ring, and the text last so that nothing tints it.
void AlarmRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect row = rect();
    if (hasFocus()) {
        painter.fillRect(row, QColor(RadioTheme::kPrimaryContainer));
    }
    // A press wins over hovering, since the pointer is normally over the row during a press too.
    const int alpha = pressed_ ? kPressedAlpha : (hovered_ ? kHoverAlpha : 0);
    if (alpha > 0) {
        QColor layer(RadioTheme::kOnSurface);
        layer.setAlpha(alpha);
        painter.fillRect(row, layer);
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor(RadioTheme::kPrimary), kFocusRingWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so half its width falls outside. An inset of 2 / 2 +
        // 1 = 2 makes the stroke cover 1 to 3 pixels from the edge, and none of it is clipped.
        const qreal inset = kFocusRingWidth / 2.0 + 1;
        painter.drawRoundedRect(QRectF(row).adjusted(inset, inset, -inset, -inset),
                                kFocusRingRadius, kFocusRingRadius);
    }

    const QRect text = textRect();
    const QFont titleFont = sizedFont(font(), kTitlePixels);
    const QFont subtitleFont = sizedFont(font(), kSubtitlePixels);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const bool twoLines = !subtitle_.isEmpty();
    // The lines are centred as one block. With line heights of 19 and 17, the block is 19 + 2 + 17
    // = 38 and starts at (72 - 38) / 2 = 17; without a subtitle the title alone starts at 26.
    const int block = titleMetrics.height() + (twoLines ? kLineGap + subtitleMetrics.height() : 0);
    const int top = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(QColor(RadioTheme::kOnSurface));
    painter.drawText(QRect(text.left(), top, text.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, text.width()));
    if (twoLines) {
        painter.setFont(subtitleFont);
        painter.setPen(QColor(RadioTheme::kOnSurfaceVariant));
        painter.drawText(QRect(text.left(), top + titleMetrics.height() + kLineGap, text.width(),
                               subtitleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, text.width()));
    }
}

void AlarmRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

// A click counts when the left button went down on the row and comes up inside it, so dragging off
// the row cancels it. pressed_ is cleared before opened() is emitted, so the row does not stay
// tinted while a listener reacts.
void AlarmRow::mouseReleaseEvent(QMouseEvent *event) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        emit opened();
    }
    QWidget::mouseReleaseEvent(event);
}

// Other keys, and these keys with a modifier such as Ctrl held, go to the base class, which leaves
// them for the parent widget.
void AlarmRow::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        event->modifiers() == Qt::NoModifier) {
        emit opened();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AlarmRow::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

// pressed_ is dropped as well, so a row the pointer has left is not drawn as pressed.
void AlarmRow::leaveEvent(QEvent *event) {
    hovered_ = false;
    pressed_ = false;
    update();
    QWidget::leaveEvent(event);
}
