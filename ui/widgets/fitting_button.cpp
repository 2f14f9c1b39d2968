/*
 * Paints a button in two passes: the style draws the frame with the text removed, then the label
 * is drawn in the font fontToFit() picks for the contents' width. The widget's own font is left
 * alone, so each repaint starts from the full size and the label grows back when the button
 * widens.
 */
#include "ui/widgets/fitting_button.h"

#include "ui/widgets/fit_text.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

constexpr int kMinimumWidth = 48;

} // namespace

FittingButton::FittingButton(QWidget *parent) : QPushButton(parent) {
}

QSize FittingButton::minimumSizeHint() const {
    return {kMinimumWidth, QPushButton::minimumSizeHint().height()};
}

void FittingButton::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The frame and background as the style draws them, then the label in a font that fits.
    const QString label = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    QStyleOptionButton content = option;
    content.text = label;
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &content, this);
    painter.setFont(fontToFit(font(), label, area.width()));
    style()->drawItemText(&painter, area, Qt::AlignCenter | Qt::TextSingleLine, palette(),
                          isEnabled(), label, QPalette::ButtonText);
}
