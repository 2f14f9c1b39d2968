#pragma once

#include <QAccessibleInterface>

/// The value of a control (its `QAccessible::Value` text: a drop-down's chosen entry, a button's
/// time) offered read-only through the text interface. Qt's bridge to AT-SPI carries no value
/// text of its own, so a control named by what it sets would reach a screen reader without what
/// it is set to; the text interface is what the reader reads for it.
class AccessibleValueText : public QAccessibleTextInterface {
public:
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    [[nodiscard]] int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

    [[nodiscard]] int cursorPosition() const override;
    void setCursorPosition(int position) override;

    /// The part of the value from `startOffset` up to `endOffset`, both kept inside it.
    [[nodiscard]] QString text(int startOffset, int endOffset) const override;
    [[nodiscard]] int characterCount() const override;

    [[nodiscard]] QRect characterRect(int offset) const override;
    [[nodiscard]] int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    /// No attributes, over the whole value.
    [[nodiscard]] QString attributes(int offset, int *startOffset, int *endOffset) const override;

protected:
    /// The value as shown now.
    [[nodiscard]] virtual QString valueText() const = 0;
};
