/*
 * Supplies the accessibility interface for ValueButton. Once install() has registered the factory,
 * Qt calls it to build an interface for a widget, and the button's current text then answers both
 * the value query and the text interface.
 */
#include "ui/widgets/value_button_accessible.h"

#include "ui/widgets/value_button.h"

namespace {

QAccessibleInterface *valueButtonFactory(const QString &className, QObject *object) {
    // Qt also offers the names of an object's base classes, so subclasses match too; nullptr
    // leaves the object to other factories.
    if (className == QLatin1String("ValueButton") && object != nullptr && object->isWidgetType()) {
        return new ValueButtonAccessible(static_cast<ValueButton *>(object));
    }
    return nullptr;
}

} // namespace

ValueButtonAccessible::ValueButtonAccessible(ValueButton *button)
    : QAccessibleWidget(button, QAccessible::Button) {
}

void ValueButtonAccessible::install() {
    QAccessible::installFactory(valueButtonFactory);
}

ValueButton *ValueButtonAccessible::button() const {
    return static_cast<ValueButton *>(widget());
}

QString ValueButtonAccessible::text(QAccessible::Text t) const {
    return t == QAccessible::Value ? button()->text() : QAccessibleWidget::text(t);
}

QAccessible::State ValueButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = button()->isDown();
    return state;
}

void *ValueButtonAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) {
        // The caller gets a bare void pointer, so under multiple inheritance the cast must first
        // select the text interface's base.
        return static_cast<QAccessibleTextInterface *>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

QStringList ValueButtonAccessible::actionNames() const {
    // The press action is listed first, ahead of the inherited ones, and doAction() handles it
    // itself.
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void ValueButtonAccessible::doAction(const QString &actionName) {
    if (actionName == pressAction()) {
        // Pressed as a click would, after the caller has its answer.
        button()->animateClick();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QString ValueButtonAccessible::valueText() const {
    return text(QAccessible::Value);
}
