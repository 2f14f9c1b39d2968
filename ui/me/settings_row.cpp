/*
 * Draws and drives one line of a settings list, with the texts on the left taking the spare width
 * and a box for a control on the right. The constructor chooses the title and subtitle widgets
 * once, and the setters and getters then go by which pointer is set. setTappable() gates the
 * input: while it is off, nothing is painted here and presses and keys go to QWidget. While it is
 * on, mouse and keyboard both end in activated(), and the hover, press and focus state decides
 * what paintEvent() draws.
 */
#include "ui/me/settings_row.h"

#include "ui/me/elided_text.h"
#include "ui/me/fitting_label.h"
#include "ui/widgets/radio_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kMinimumHeight = 56;
constexpr int kFocusRing = 2;
constexpr qreal kRadius = 8;

} // namespace

SettingsRow::SettingsRow(const QString &objectName, Title title, int subtitleLines, QWidget *parent)
    : QWidget(parent), trailing_(new QWidget(this)), trailingLayout_(new QHBoxLayout(trailing_)) {
    setObjectName(objectName);
    setMinimumHeight(kMinimumHeight);
    setFocusPolicy(Qt::NoFocus);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // Exactly one of fittingTitle_ and titleLabel_ is created here. setTitle() and title() depend
    // on it: they use titleLabel_ without a check when fittingTitle_ is null.
    if (title == Title::Fit) {
        fittingTitle_ = new FittingLabel(this);
        fittingTitle_->setProperty("role", QStringLiteral("row-title"));
        texts->addWidget(fittingTitle_);
    } else {
        titleLabel_ = new QLabel(this);
        titleLabel_->setProperty("role", QStringLiteral("row-title"));
        titleLabel_->setTextFormat(Qt::PlainText);
        titleLabel_->setWordWrap(title == Title::Wrap);
        texts->addWidget(titleLabel_);
    }
    // With -1 the row gets a wrapping label, with 2 an ElidedText made for 2 lines, and with 0
    // neither, so both subtitle pointers stay null.
    if (subtitleLines < 0) {
        subtitleLabel_ = new QLabel(this);
        subtitleLabel_->setProperty("role", QStringLiteral("row-subtitle"));
        subtitleLabel_->setTextFormat(Qt::PlainText);
        subtitleLabel_->setWordWrap(true);
        // A layout gives a hidden widget no space, so the title stands alone until setSubtitle()
        // brings some text.
        subtitleLabel_->hide();
        texts->addWidget(subtitleLabel_);
    } else if (subtitleLines > 0) {
        elidedSubtitle_ = new ElidedText(subtitleLines, this);
        elidedSubtitle_->setProperty("role", QStringLiteral("row-subtitle"));
        elidedSubtitle_->hide();
        texts->addWidget(elidedSubtitle_);
    }

    trailingLayout_->setContentsMargins(0, 0, 0, 0);
    trailingLayout_->setSpacing(0);
    trailing_->setObjectName(objectName + QStringLiteral("-trailing"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    layout->addLayout(texts, 1);
    layout->addWidget(trailing_, 0, Qt::AlignVCenter);
}

void SettingsRow::setTitle(const QString &title) {
    if (fittingTitle_) {
        fittingTitle_->setText(title);
    } else {
        titleLabel_->setText(title);
    }
    setAccessibleName(title);
}

QString SettingsRow::title() const {
    return fittingTitle_ ? fittingTitle_->text() : titleLabel_->text();
}

void SettingsRow::setSubtitle(const QString &subtitle) {
    if (subtitleLabel_) {
        subtitleLabel_->setText(subtitle);
        subtitleLabel_->setVisible(!subtitle.isEmpty());
    } else if (elidedSubtitle_) {
        elidedSubtitle_->setText(subtitle);
        elidedSubtitle_->setVisible(!subtitle.isEmpty());
    }
    // This is set even in a row without a subtitle widget, where subtitle() still returns an empty
    // string.
    setAccessibleDescription(subtitle);
}

QString SettingsRow::subtitle() const {
    if (subtitleLabel_) {
        return subtitleLabel_->text();
    }
    return elidedSubtitle_ ? elidedSubtitle_->text() : QString();
}

// The box becomes the control's parent, so the control is deleted with the row. Each call adds to
// the layout and leaves earlier controls in place, so a row should get its control once. Without
// `fill` the stretch takes the spare width and pushes the control to the right edge.
void SettingsRow::setTrailing(QWidget *control, bool fill) {
    control->setParent(trailing_);
    if (fill) {
        trailingLayout_->addWidget(control, 1);
    } else {
        trailingLayout_->addStretch(1);
        trailingLayout_->addWidget(control, 0, Qt::AlignVCenter);
    }
}

void SettingsRow::setTrailingWidth(int width) {
    trailing_->setFixedWidth(width);
}

void SettingsRow::setTappable(bool tappable) {
    tappable_ = tappable;
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void SettingsRow::paintEvent(QPaintEvent *) {
    if (!tappable_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen stroke is centred on its path. With a ring of 2 the path is moved in by 1 on each
    // side, so the stroke ends at the widget's edge instead of being cut off there.
    const QRectF area = QRectF(rect()).adjusted(kFocusRing / 2.0, kFocusRing / 2.0,
                                                -kFocusRing / 2.0, -kFocusRing / 2.0);
    if (hovered_ || pressed_) {
        QColor layer(RadioTheme::kPrimary);
        // A press usually comes with hover, so it is tested first: 12 percent opacity while
        // pressed, 8 percent for hover alone.
        layer.setAlphaF(pressed_ ? 0.12F : 0.08F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer);
        painter.drawRoundedRect(area, kRadius, kRadius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor(RadioTheme::kPrimary), kFocusRing));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area, kRadius, kRadius);
    }
}

void SettingsRow::mousePressEvent(QMouseEvent *event) {
    if (tappable_ && event->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent *event) {
    if (tappable_ && event->button() == Qt::LeftButton && pressed_) {
        // Cleared before the signal, so a slot that opens a dialog does not leave the row painted
        // as pressed.
        pressed_ = false;
        update();
        // The widget that took the press also gets the release, even when the pointer has moved
        // off it. Letting go outside the row therefore cancels the tap.
        if (rect().contains(event->position().toPoint())) {
            emit activated();
        }
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool SettingsRow::event(QEvent *event) {
    // A focused row takes Space itself, before the window-wide play/pause shortcut does.
    // The type comes first: children added while the row is built send events before its own
    // members are set.
    if (event->type() == QEvent::ShortcutOverride && tappable_ &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press instead of
        // running the shortcut. keyPressEvent() then turns it into activated().
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void SettingsRow::keyPressEvent(QKeyEvent *event) {
    // Repeats are left out so that holding the key down activates the row once. Return and Enter
    // are separate key codes, the second being the one on the keypad.
    if (tappable_ && !event->isAutoRepeat() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter)) {
        emit activated();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsRow::enterEvent(QEnterEvent *event) {
    // Tracked for rows that are not tappable too, so a row that becomes tappable under the pointer
    // shows its hover at once.
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SettingsRow::leaveEvent(QEvent *event) {
    hovered_ = false;
    // mouseReleaseEvent() needs pressed_, so a release that arrives after the pointer has left no
    // longer activates the row.
    pressed_ = false;
    update();
    QWidget::leaveEvent(event);
}

void SettingsRow::focusInEvent(QFocusEvent *event) {
    // paintEvent() draws the ring from hasFocus(), so the row is repainted whenever focus comes or
    // goes.
    update();
    QWidget::focusInEvent(event);
}

void SettingsRow::focusOutEvent(QFocusEvent *event) {
    update();
    QWidget::focusOutEvent(event);
}
