/*
 * Answers the text interface's queries from one string, valueText(), which the subclass supplies
 * and which is asked for again on each call, so no copy here can go stale. Queries on selection,
 * caret and geometry get fixed, neutral answers.
 */
#include "ui/widgets/accessible_value_text.h"

#include <QPoint>
#include <QRect>

#include <algorithm>

void AccessibleValueText::selection(int, int *startOffset, int *endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

int AccessibleValueText::selectionCount() const {
    return 0;
}

// The value cannot be selected or edited here; the control changes it through its own actions.
void AccessibleValueText::addSelection(int, int) {
}

void AccessibleValueText::removeSelection(int) {
}

void AccessibleValueText::setSelection(int, int, int) {
}

int AccessibleValueText::cursorPosition() const {
    return 0;
}

void AccessibleValueText::setCursorPosition(int) {
}

QString AccessibleValueText::text(int startOffset, int endOffset) const {
    const QString value = valueText();
    // The end is clamped against the start already found, so the length given to sliced() is never
    // negative: for "Jazz", offsets 3 and 1 become 3 and 3 and give an empty string.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, value.size());
    const qsizetype end = std::clamp<qsizetype>(endOffset, start, value.size());
    return value.sliced(start, end - start);
}

int AccessibleValueText::characterCount() const {
    return int(valueText().size());
}

QRect AccessibleValueText::characterRect(int) const {
    return {};
}

int AccessibleValueText::offsetAtPoint(const QPoint &) const {
    return -1;
}

void AccessibleValueText::scrollToSubstring(int, int) {
}

QString AccessibleValueText::attributes(int, int *startOffset, int *endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
