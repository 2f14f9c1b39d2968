#include "ui/widgets/modal_barrier.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

ModalBarrier::ModalBarrier(QDialog &dialog)
    : QWidget(dialog.parentWidget()->window()), dialog_(&dialog), watched_(&dialog) {
    setObjectName(QStringLiteral("modal-barrier"));
    // Nothing drawn: the window shows through, as it does beside the dialog.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    hide();
    dialog.installEventFilter(this);
    parentWidget()->installEventFilter(this);
    connect(&dialog, &QObject::destroyed, this, &QObject::deleteLater);
    if (dialog.isVisible()) {
        cover();
    }
}

void ModalBarrier::cover() {
    if (isVisible()) {
        return;
    }
    QWidget *window = parentWidget();
    focusBefore_ = window->focusWidget();
    // Should the covered window be brought forward, a screen reader says what it waits for.
    setAccessibleName(dialog_->windowTitle());
    setGeometry(window->rect());
    show();
    raise();
    // The covered window keeps its keys away from the controls beneath, should it be activated.
    setFocus(Qt::OtherFocusReason);
}

void ModalBarrier::uncover() {
    if (!isVisible()) {
        return;
    }
    if (parentWidget()->focusWidget() == this && focusBefore_ && focusBefore_ != this) {
        focusBefore_->setFocus(Qt::OtherFocusReason);
    }
    hide();
}

bool ModalBarrier::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watched_) {
        if (event->type() == QEvent::Show) {
            cover();
        } else if (event->type() == QEvent::Hide) {
            uncover();
        }
    } else if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

bool ModalBarrier::event(QEvent *event) {
    // No shortcut of the covered window fires while the dialog is open.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ModalBarrier::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (dialog_ && dialog_->isVisible()) {
        dialog_->reject();
    }
}

void ModalBarrier::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
}

void ModalBarrier::mouseDoubleClickEvent(QMouseEvent *event) {
    event->accept();
}

void ModalBarrier::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
}

void ModalBarrier::wheelEvent(QWheelEvent *event) {
    event->accept();
}

void ModalBarrier::keyPressEvent(QKeyEvent *event) {
    event->accept();
    if (event->key() == Qt::Key_Escape && dialog_ && dialog_->isVisible()) {
        dialog_->reject();
    }
}

bool ModalBarrier::focusNextPrevChild(bool) {
    // Tab stays here: the controls beneath are out of reach.
    return true;
}
