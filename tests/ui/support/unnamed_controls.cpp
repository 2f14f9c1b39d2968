#include "tests/ui/support/unnamed_controls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QWidget>

namespace {

QString describe(const QWidget *widget) {
    const QString kind = QString::fromLatin1(widget->metaObject()->className());
    return widget->objectName().isEmpty() ? kind : kind + u' ' + widget->objectName();
}

// The value a drop-down, switch or slider shows now; empty for other widgets.
QStringList currentValues(const QWidget *widget, QAccessibleInterface *accessible) {
    QStringList values;
    if (const auto *box = qobject_cast<const QComboBox *>(widget)) {
        values << box->currentText();
    } else if (const auto *slider = qobject_cast<const QAbstractSlider *>(widget)) {
        values << QString::number(slider->value());
        if (QAccessibleValueInterface *value = accessible->valueInterface()) {
            values << value->currentValue().toString();
        }
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
               button == nullptr || !button->isCheckable()) {
        return {};
    }
    values << accessible->text(QAccessible::Value);
    values.removeAll(QString());
    return values;
}

// Whether a screen reader hears a drop-down's current entry without opening it: Qt's bridge to
// AT-SPI carries the text interface, and without one only a name that holds the entry.
bool currentEntryReadable(const QComboBox *box, QAccessibleInterface *accessible,
                          const QString &name) {
    const QString entry = box->currentText();
    if (QAccessibleTextInterface *text = accessible->textInterface()) {
        return text->text(0, text->characterCount()) == entry;
    }
    return name.contains(entry);
}

} // namespace

QStringList unnamedControls(const QWidget *root) {
    QStringList found;
    if (root->windowType() == Qt::Popup) {
        return found;
    }
    QList<QWidget *> widgets{const_cast<QWidget *>(root)};
    widgets += root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const bool shown = widget == root ? root->isVisible() : widget->isVisibleTo(root);
        // A part that hands its focus on (a spin box's field) is announced as the whole; windows
        // of their own (a dialog's drop-down list) are other screens.
        if (!shown || widget->focusPolicy() == Qt::NoFocus || widget->focusProxy() != nullptr ||
            (widget != root && widget->window() != root->window())) {
            continue;
        }
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr) {
            found << describe(widget) + QStringLiteral(": not accessible");
            continue;
        }
        const QString name = accessible->text(QAccessible::Name).trimmed();
        if (name.isEmpty()) {
            found << describe(widget) + QStringLiteral(": no name");
        } else if (currentValues(widget, accessible).contains(name)) {
            found << describe(widget) + QStringLiteral(": named by its value \"") + name +
                         QStringLiteral("\"");
        } else if (const auto *box = qobject_cast<const QComboBox *>(widget);
                   box != nullptr && !currentEntryReadable(box, accessible, name)) {
            found << describe(widget) + QStringLiteral(": current entry \"") + box->currentText() +
                         QStringLiteral("\" not readable");
        }
    }
    return found;
}
