/*
 * Paints a combo box whose label is cut to the edit field at paint time; only the style option's
 * copy of the text changes, never the entry itself. The constructor lets layouts shrink the box
 * and hides the style's arrow, and paintEvent() draws the frame, the label and the arrow glyph in
 * that order.
 */
#include "ui/widgets/eliding_combo_box.h"

#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// The box can shrink to a few characters; the rest of its choice is elided.
constexpr int kMinimumCharacters = 6;
// Material Icons "arrow_drop_down", drawn in place of the style's arrow.
constexpr char16_t kArrowGlyph = 0xe5c5;
constexpr int kArrowSize = 24;
constexpr double kDisabledOpacity = 0.38;

const char *const kStyleSheet = R"css(
QComboBox::drop-down { border: none; width: 32px; }
QComboBox::down-arrow { image: none; width: 0; height: 0; }
)css";

} // namespace

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent) {
    // Under this policy the size hint follows the minimum contents length rather than the longest
    // entry.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kMinimumCharacters);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view()->setTextElideMode(Qt::ElideRight);
    setStyleSheet(QLatin1String(kStyleSheet));
    setCursor(Qt::PointingHandCursor);
}

void ElidingComboBox::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect text =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // An edit field 80 pixels wide leaves 78 for the text; qMax keeps the width from going
    // negative in a very narrow box.
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, qMax(0, text.width() - 2));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);

    const QRect arrow =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    // Set after the frame and label are drawn, so it fades the glyph alone.
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);
    painter.setFont(MaterialIcons::font(kArrowSize));
    painter.setPen(QColor(RadioTheme::kOnSurfaceVariant));
    painter.drawText(arrow, Qt::AlignCenter, QString(QChar(kArrowGlyph)));
}
