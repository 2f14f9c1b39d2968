/*
 * Takes the keyboard focus off a control about to be disabled and gives it back later, remembering
 * it in a QPointer that turns null if the control is destroyed meanwhile.
 */
#include "ui/account/parked_focus.h"

void ParkedFocus::park(const QList<QWidget *> &controls) {
    for (QWidget *control : controls) {
        if (control && control->hasFocus()) {
            parked_ = control;
            control->clearFocus();
            return;
        }
    }
}

void ParkedFocus::restore() {
    QPointer<QWidget> control = parked_;
    // Forgotten at once, so each parking is restored at most once.
    parked_.clear();
    if (!control || !control->isVisible() || !control->isEnabled()) {
        return;
    }
    QWidget *window = control->window();
    if (!window->focusWidget() || window->focusWidget() == window) {
        control->setFocus(Qt::OtherFocusReason);
    }
}
