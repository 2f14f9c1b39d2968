/*
 * Measures and paints an entry from two inputs, the row's rectangle and whether the row has a
 * heading. cardRect() is the base of the geometry: deleteRect(), the painting, the tooltips and
 * the list's click tests derive from it, which keeps what is drawn and what reacts in the same
 * place. sizeHint() has to reserve the height that cardRect() lays out, so the two must change
 * together. paint() works from back to front, with later steps drawn over the card's fill.
 */
#include "ui/recordings/recording_row_delegate.h"

#include "base/l10n/l10n.h"
#include "ui/recordings/recording_list_model.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/megabytes.h"
#include "ui/widgets/radio_theme.h"
#include "ui/widgets/row_states.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int kSideMargin = 16;
constexpr int kHeadingHeight = 44;
constexpr int kHeadingPixels = 16;
constexpr int kCardGap = 4;
constexpr int kCardHeight = 88;
constexpr int kCardRadius = 12;
constexpr int kInnerPadding = 16;
constexpr int kIconSize = 24;
constexpr int kButtonSize = 40;
constexpr int kButtonMargin = 8;
constexpr int kTitlePixels = 16;
constexpr int kSubtitlePixels = 14;
// A glyph that draws the Material Icons font's "audio_file" and "delete".
constexpr char16_t kAudioFile = 0xeb82;
constexpr char16_t kDelete = 0xe872;

// The model gives an empty heading to a row that continues the day above it.
bool hasHeading(const QModelIndex &index) {
    return !index.data(RecordingListModel::HeadingRole).toString().isEmpty();
}

} // namespace

RecordingRowDelegate::RecordingRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {
}

// A row 1000 wide gets a card of min(968, 720) = 720 starting 140 in; a row 400 wide gets 368
// starting 16 in. Below 32 the width would turn negative and is returned as 0. With a heading the
// card starts 44 + 4 = 48 under the row's top, without one 4.
QRect RecordingRowDelegate::cardRect(const QRect &row, bool heading) {
    const int width = qMin(row.width() - 2 * kSideMargin, kMaxCardWidth);
    const int left = row.left() + (row.width() - width) / 2;
    const int top = row.top() + (heading ? kHeadingHeight : 0) + kCardGap;
    return {left, top, qMax(0, width), kCardHeight};
}

QRect RecordingRowDelegate::deleteRect(const QRect &row, bool heading) {
    const QRect card = cardRect(row, heading);
    // QRect::right() is the last pixel inside, hence the + 1. For a card at 16 that is 368 wide,
    // right() is 383 and the button starts at 383 + 1 - 8 - 40 = 336, ending 8 before the card's
    // edge.
    return {card.right() + 1 - kButtonMargin - kButtonSize,
            card.top() + (card.height() - kButtonSize) / 2, kButtonSize, kButtonSize};
}

QString RecordingRowDelegate::sizeText(const QObject *context, qint64 bytes, qint64 seconds) {
    QString text = megabytes(bytes) + QStringLiteral(" MB");
    // An entry without a whole second of length shows its size alone.
    if (seconds >= 1) {
        const QString count = QString::number(seconds);
        text += l10n::tr(context, QStringLiteral(" · %1 秒").arg(count),
                         QStringLiteral(" · %1 sec").arg(count));
    }
    return text;
}

QSize RecordingRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    // 88 + 2 * 4 = 96 for a plain entry and 140 with a heading. The width is the largest a card
    // gets; cardRect() fits it to the real row.
    return {kMaxCardWidth, (hasHeading(index) ? kHeadingHeight : 0) + kCardHeight + 2 * kCardGap};
}

void RecordingRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    // The view paints its entries with one painter, so the font, pen, brush and render hint set
    // here must not carry over to the next entry.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool heading = hasHeading(index);
    const QRect card = cardRect(option.rect, heading);

    if (heading) {
        QFont font = option.font;
        font.setPixelSize(kHeadingPixels);
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(QColor(RadioTheme::kOnSurface));
        // Aligned to the bottom of its 44 pixels, so the heading stands close to the card it
        // introduces.
        painter->drawText(
            QRect(card.left() + 4, option.rect.top(), card.width() - 4, kHeadingHeight),
            Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
            index.data(RecordingListModel::HeadingRole).toString());
    }

    const bool keyboardCurrent = rowstates::keyboardCurrent(option);
    // The card and its hover are fills without an outline.
    painter->setPen(Qt::NoPen);
    painter->setBrush(
        QColor(keyboardCurrent ? RadioTheme::kPrimaryContainer : RadioTheme::kSurface));
    painter->drawRoundedRect(card, kCardRadius, kCardRadius);
    if (rowstates::cursorInside(option, card)) {
        // Goes over the card's fill, so the hover works on the plain and on the keyboard-current
        // color alike.
        painter->setBrush(rowstates::layer(RadioTheme::kOnSurface, rowstates::kHoverAlpha));
        painter->drawRoundedRect(card, kCardRadius, kCardRadius);
    }
    if (keyboardCurrent) {
        // Half the ring's width, so that a stroke centred on its path stays inside the card. The
        // radius shrinks by the same amount to keep the corners parallel: a ring 2 wide would give
        // an inset of 1 and a radius of 11.
        const qreal inset = rowstates::kFocusRingWidth / 2.0;
        rowstates::paintFocusRing(*painter, QRectF(card).adjusted(inset, inset, -inset, -inset),
                                  kCardRadius - inset);
    }

    // The icon's code point yields its picture only in the icon font, which has to be set before
    // the glyph is drawn.
    painter->setFont(MaterialIcons::font(kIconSize));
    painter->setPen(QColor(RadioTheme::kPrimary));
    const QRect icon(card.left() + kInnerPadding, card.top() + kInnerPadding, kIconSize, kIconSize);
    painter->drawText(icon, Qt::AlignCenter, QString(QChar(kAudioFile)));

    const QRect button = deleteRect(option.rect, heading);
    rowstates::paintButtonHover(*painter, option, button, button, RadioTheme::kOnSurface);
    painter->setFont(MaterialIcons::font(kIconSize));
    painter->setPen(QColor(RadioTheme::kOnSurfaceVariant));
    painter->drawText(button, Qt::AlignCenter, QString(QChar(kDelete)));

    const int textLeft = icon.right() + 1 + kInnerPadding;
    // For a card at 16 that is 368 wide, the text starts at 16 + 16 + 24 + 16 = 72 and may use 336
    // - 8 - 72 = 256. On a very narrow card the width stops at 0.
    const int textWidth = qMax(0, button.left() - kButtonMargin - textLeft);
    QFont titleFont = option.font;
    titleFont.setPixelSize(kTitlePixels);
    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(kSubtitlePixels);
    const QFontMetrics title(titleFont);
    const QFontMetrics subtitle(subtitleFont);
    // Three lines and a gap of 2 are centred as one block: line heights of 20 and 17 give 20 + 34
    // + 2 = 56, so the text starts (88 - 56) / 2 = 16 under the card's top.
    const int block = title.height() + 2 * subtitle.height() + 2;
    // The lambda below holds this by reference and moves it down after each line, so the order of
    // its calls is the order of the lines on the card.
    int top = card.top() + (card.height() - block) / 2;
    // Glyphs of a fallback font (Chinese names) may reach below the line; they are not cut.
    const auto line = [&](const QFont &font, const QFontMetrics &metrics, QRgb color,
                          const QString &text, Qt::TextElideMode elide) {
        painter->setFont(font);
        painter->setPen(QColor(color));
        painter->drawText(QRect(textLeft, top, textWidth, metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                          metrics.elidedText(text, elide, textWidth));
        top += metrics.height();
    };
    line(titleFont, title, RadioTheme::kOnSurface,
         index.data(RecordingListModel::StationNameRole).toString(), Qt::ElideRight);
    top += 2;
    // A cut file name keeps its end: the time and the extension.
    line(subtitleFont, subtitle, RadioTheme::kOnSurfaceVariant,
         index.data(RecordingListModel::FileNameRole).toString(), Qt::ElideMiddle);
    // The widget is passed on as the language context, so the unit is translated anew at each
    // painting.
    line(subtitleFont, subtitle, RadioTheme::kOnSurfaceVariant,
         sizeText(option.widget, index.data(RecordingListModel::BytesRole).toLongLong(),
                  index.data(RecordingListModel::SecondsRole).toLongLong()),
         Qt::ElideRight);
    painter->restore();
}

bool RecordingRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                     const QStyleOptionViewItem &option, const QModelIndex &index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QRect button = deleteRect(option.rect, hasHeading(index));
    // Tested before the names are shown, because the button lies inside the card. Passing its
    // rectangle to showText() hides the tip once the pointer leaves the button.
    if (button.contains(event->pos())) {
        QToolTip::showText(
            event->globalPos(),
            l10n::tr(view, QStringLiteral("删除录音"), QStringLiteral("Delete recording")), view,
            button);
        return true;
    }
    // The whole station and file names, which the card may have had to cut.
    QToolTip::showText(event->globalPos(),
                       index.data(RecordingListModel::StationNameRole).toString() +
                           QLatin1Char('\n') +
                           index.data(RecordingListModel::FileNameRole).toString(),
                       view, cardRect(option.rect, hasHeading(index)));
    return true;
}
