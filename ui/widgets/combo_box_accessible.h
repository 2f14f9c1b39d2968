#pragma once

#include "ui/widgets/accessible_value_text.h"

#include <QAccessibleWidget>

class QComboBox;

/// What a screen reader hears of a drop-down: the label of its row as the name (its accessible
/// name, else the label whose buddy it is) and the chosen entry as the value, which is also its
/// text, so that a closed drop-down gives both over AT-SPI. Qt's own interface on Linux gives the
/// chosen entry as the name, so a column of drop-downs reads as a list of values with nothing to
/// say what each one sets.
class ComboBoxAccessible : public QAccessibleWidget, public AccessibleValueText {
public:
    explicit ComboBoxAccessible(QComboBox *box);

    /// Makes every drop-down of the process use this interface; once is enough, more is harmless.
    static void install();

    using AccessibleValueText::text;
    [[nodiscard]] QString text(QAccessible::Text t) const override;
    [[nodiscard]] void *interface_cast(QAccessible::InterfaceType t) override;
    /// The list of entries, then the field of an editable drop-down, as Qt's own has them.
    [[nodiscard]] int childCount() const override;
    [[nodiscard]] QAccessibleInterface *child(int index) const override;
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override;
    [[nodiscard]] QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    [[nodiscard]] QStringList keyBindingsForAction(const QString &actionName) const override;

protected:
    [[nodiscard]] QString valueText() const override;

private:
    [[nodiscard]] QComboBox *box() const;
};
