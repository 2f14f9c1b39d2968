/*
 * Takes the place of Qt's accessible object for combo boxes through a factory. The value has a
 * single source: text(QAccessible::Value) picks the string, valueText() returns it, and the
 * inherited text interface slices and counts it. The popup's view is child 0 and the line edit of
 * an editable box child 1; childCount(), child() and indexOfChild() must agree on that order.
 */
#include "ui/widgets/combo_box_accessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>

namespace {

QAccessibleInterface *comboBoxFactory(const QString &className, QObject *object) {
    // Qt tries an object's own class name first and then those of its base classes, so a subclass
    // of QComboBox gets here too unless something answered for it earlier. Returning null leaves
    // the query to Qt's other sources.
    if (className == QLatin1String("QComboBox") && object != nullptr && object->isWidgetType()) {
        return new ComboBoxAccessible(static_cast<QComboBox *>(object));
    }
    return nullptr;
}

} // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox *box)
    : QAccessibleWidget(box, QAccessible::ComboBox) {
}

void ComboBoxAccessible::install() {
    QAccessible::installFactory(comboBoxFactory);
}

QComboBox *ComboBoxAccessible::box() const {
    // The cast holds because the constructor takes nothing but a QComboBox.
    return static_cast<QComboBox *>(widget());
}

QString ComboBoxAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) {
        return box()->isEditable() && box()->lineEdit() != nullptr ? box()->lineEdit()->text()
                                                                   : box()->currentText();
    }
    return QAccessibleWidget::text(t);
}

void *ComboBoxAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) {
        // The text interface is a second base at its own address inside the object, so the cast
        // must come before the conversion to void *; a plain `this` would hand the caller the
        // wrong pointer.
        return static_cast<QAccessibleTextInterface *>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

QString ComboBoxAccessible::valueText() const {
    return text(QAccessible::Value);
}

int ComboBoxAccessible::childCount() const {
    return box()->isEditable() && box()->lineEdit() != nullptr ? 2 : 1;
}

QAccessibleInterface *ComboBoxAccessible::child(int index) const {
    if (index == 0) {
        return QAccessible::queryAccessibleInterface(box()->view());
    }
    if (index == 1 && box()->isEditable() && box()->lineEdit() != nullptr) {
        return QAccessible::queryAccessibleInterface(box()->lineEdit());
    }
    return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const {
    if (child == nullptr) {
        return -1;
    }
    // Children are matched by their QObject, so it does not matter which interface object stands
    // for the widget.
    if (child->object() == box()->view()) {
        return 0;
    }
    if (box()->isEditable() && child->object() == box()->lineEdit()) {
        return 1;
    }
    return -1;
}

QStringList ComboBoxAccessible::actionNames() const {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString &actionName) {
    if (actionName == showMenuAction() || actionName == pressAction()) {
        box()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString &actionName) const {
    if (actionName == showMenuAction() || actionName == pressAction()) {
        return {QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText)};
    }
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
