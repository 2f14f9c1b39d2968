/*
 * Keeps a message bar positioned over its parent without a layout and hides it when a single-shot
 * timer runs out. showMessage() sets the text before it places the bar, because the height follows
 * from the wrapped text. After that, the parent's resize events and a new bottom offset move it,
 * but only while it is visible.
 */
#include "ui/shell/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int kMargin = 12;
constexpr int kMaxWidth = 560;

} // namespace

SnackBar::SnackBar(QWidget *parent) : QFrame(parent), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("snack-bar"));
    setAttribute(Qt::WA_StyledBackground);
    label_->setObjectName(QStringLiteral("snack-bar-text"));
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(label_);

    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    // The parent is dereferenced here, so it must not be null.
    parent->installEventFilter(this);
    hide();
}

void SnackBar::showMessage(const QString &text, std::chrono::milliseconds duration) {
    const bool replacing = isVisible();
    label_->setText(text);
    setAccessibleDescription(text);
    place();
    show();
    raise();
    // show() on a bar that is already visible causes no show event, so the signal is sent here
    // instead.
    if (replacing) {
        emit shownChanged(true);
    }
    hideTimer_.start(duration);
}

QString SnackBar::text() const {
    return label_->text();
}

void SnackBar::setBottomOffset(int offset) {
    bottomOffset_ = offset;
    if (isVisible()) {
        place();
    }
}

void SnackBar::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    emit shownChanged(true);
}

void SnackBar::hideEvent(QHideEvent *event) {
    QFrame::hideEvent(event);
    emit shownChanged(false);
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QFrame::eventFilter(watched, event);
}

void SnackBar::place() {
    const QWidget *host = parentWidget();
    // A 400 pixel host gives 376; an 800 pixel host gives 560, centred at x = 120.
    const int width = qMin(host->width() - 2 * kMargin, kMaxWidth);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - bottomOffset_ - kMargin - height,
                width, height);
}
