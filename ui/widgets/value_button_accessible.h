#pragma once

#include "ui/widgets/accessible_value_text.h"

#include <QAccessibleWidget>

class ValueButton;

/// What a screen reader hears of a ValueButton: what it sets as the name (its accessible name,
/// else the label whose buddy it is) and what it shows as the value and the text. Qt's own button
/// interface names a button by what it shows and has no text, so a button named "Time" would never
/// say which time.
class ValueButtonAccessible : public QAccessibleWidget, public AccessibleValueText {
public:
    explicit ValueButtonAccessible(ValueButton *button);

    /// Makes every ValueButton of the process use this interface; once is enough, more is
    /// harmless.
    static void install();

    using AccessibleValueText::text;
    [[nodiscard]] QString text(QAccessible::Text t) const override;
    [[nodiscard]] QAccessible::State state() const override;
    [[nodiscard]] void *interface_cast(QAccessible::InterfaceType t) override;
    [[nodiscard]] QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

protected:
    [[nodiscard]] QString valueText() const override;

private:
    [[nodiscard]] ValueButton *button() const;
};
