/*
 * Draws plain text on a limited number of lines and reports a height that matches. linesFor() does
 * the wrapping for both heightForWidth() and paintEvent(), so the space asked for and the lines
 * painted agree for the same width and font. No layout is cached; each call wraps the text again.
 */
#include "ui/me/elided_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

ElidedText::ElidedText(int maxLines, QWidget *parent)
    : QWidget(parent), maxLines_(std::max(1, maxLines)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedText::setText(const QString &text) {
    if (text_ == text) {
        return;
    }
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// Wraps until one line short of the limit, then gives the last line all remaining text. With
// maxLines_ 2, the first pass sees size 0 and appends a wrapped line; the second sees size 1,
// elides the rest and stops. Empty text or a width of 0 or less gives no lines.
QStringList ElidedText::linesFor(int width) const {
    QStringList lines;
    if (text_.isEmpty() || width <= 0) {
        return lines;
    }
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines_ - 1) {
            // The last line takes the rest of the text, cut short with an ellipsis.
            const QString rest = text_.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ElidedText::heightForWidth(int width) const {
    // Empty text still takes the height of one line, so the layout does not collapse.
    const auto lines = static_cast<int>(std::max<qsizetype>(1, linesFor(width).size()));
    return lines * QFontMetrics(font()).lineSpacing();
}

QSize ElidedText::sizeHint() const {
    const QFontMetrics metrics(font());
    // The extra pixel keeps rounding from wrapping text that just fits; longer text asks for 480
    // pixels and wraps.
    const int width = std::min(metrics.horizontalAdvance(text_) + 1, 480);
    return {width, heightForWidth(width)};
}

QSize ElidedText::minimumSizeHint() const {
    return {0, QFontMetrics(font()).lineSpacing()};
}

void ElidedText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString &line : linesFor(width())) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
}
