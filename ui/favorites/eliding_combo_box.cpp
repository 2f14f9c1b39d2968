/*
 * A combo box that can be narrower than its current choice and shortens the text with an ellipsis
 * at the right. The size policy lets it shrink to a few characters, and painting replaces the text
 * just before the label is drawn, so the stored choice stays whole.
 */
#include "ui/favorites/eliding_combo_box.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// The box can shrink to a few characters; the rest of its choice is elided.
constexpr int kMinimumCharacters = 6;

} // namespace

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kMinimumCharacters);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view()->setTextElideMode(Qt::ElideRight);
}

void ElidingComboBox::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect text =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Two pixels are held back from the style's text area, and the width is kept from going below
    // zero in a very narrow box.
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, qMax(0, text.width() - 2));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
