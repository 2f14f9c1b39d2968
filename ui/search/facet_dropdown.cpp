/*
 * Shows filter options in a combo box whose rows, in the popup and in the closed field, are drawn
 * as two columns of text. setOptions stores each row's value and both parts under item roles;
 * painting and value() then read only those roles, not the FacetOption objects. The popup's
 * delegate and paintEvent share paintParts, so both places cut and align text alike. A user's
 * choice leaves through valueChosen, while rebuilding the list stays silent.
 */
#include "ui/search/facet_dropdown.h"

#include "base/l10n/l10n.h"
#include "ui/widgets/radio_theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QSignalBlocker>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int kCodeColumn = 44;
constexpr int kGap = 12;
constexpr int kEntryHeight = 36;
constexpr int kEntryPadding = 12;
constexpr int kMaxVisibleEntries = 12;

// Draws an entry's two parts into `rect`: the leading one left, the trailing one right-aligned;
// Any (no value) is one left-aligned text.
void paintParts(QPainter &painter, const QRect &rect, const QString &kind, const QModelIndex &index,
                const QColor &color) {
    const QFontMetrics metrics(painter.font());
    painter.setPen(color);
    const QString leading = index.data(FacetDropdown::LeadingRole).toString();
    const QString trailing = index.data(FacetDropdown::TrailingRole).toString();
    // An empty value marks the Any row, so an option needs a non-empty value to get two columns.
    // An invalid index also ends here, with empty text.
    if (index.data(FacetDropdown::ValueRole).toString().isEmpty()) {
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(leading, Qt::ElideRight, rect.width()));
        return;
    }
    // In a rect 300 pixels wide a country gets 44 for the code and 300 - 44 - 12 = 244 for the
    // name; other kinds get (300 - 12) / 2 = 144 for each part.
    const int leadingWidth =
        kind == QLatin1String("country") ? kCodeColumn : qMax(0, (rect.width() - kGap) / 2);
    const QRect left(rect.left(), rect.top(), leadingWidth, rect.height());
    // QRect::right() is the last pixel inside the rect, hence the + 1 before the gap.
    const QRect right(left.right() + 1 + kGap, rect.top(),
                      qMax(0, rect.right() - left.right() - kGap), rect.height());
    painter.drawText(left, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(leading, Qt::ElideRight, left.width()));
    painter.drawText(right, Qt::AlignRight | Qt::AlignVCenter,
                     metrics.elidedText(trailing, Qt::ElideRight, right.width()));
}

class FacetEntryDelegate : public QStyledItemDelegate {
public:
    FacetEntryDelegate(QString kind, QObject *parent)
        : QStyledItemDelegate(parent), kind_(std::move(kind)) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        // The view reuses one painter for its rows, so the font and pen set here must not leak
        // into the next one.
        painter->save();
        const bool current = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        if (current) {
            painter->fillRect(option.rect, QColor(RadioTheme::kPrimaryContainer));
        }
        painter->setFont(option.font);
        paintParts(*painter, option.rect.adjusted(kEntryPadding, 0, -kEntryPadding, 0), kind_,
                   index,
                   QColor(current ? RadioTheme::kOnPrimaryContainer : RadioTheme::kOnSurface));
        painter->restore();
    }

    // As narrow as can be: the list is as wide as its field, and every part is cut to fit.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {kCodeColumn, kEntryHeight};
    }

private:
    QString kind_;
};

} // namespace

FacetDropdown::FacetDropdown(QString kind, QWidget *parent)
    : QComboBox(parent), kind_(std::move(kind)) {
    // The argument has been moved into kind_, so the body has to use the member.
    setObjectName(kind_ + QStringLiteral("-filter-dropdown"));
    setItemDelegate(new FacetEntryDelegate(kind_, this));
    setMaxVisibleItems(kMaxVisibleEntries);
    // The field spans the dialog; long names are cut, never widen it.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // activated fires for user choices only, even when the same entry is picked again;
    // setCurrentIndex does not trigger it.
    connect(this, &QComboBox::activated, this, [this] { emit valueChosen(value()); });
}

std::pair<QString, QString>
FacetDropdown::optionLabel(const QString &kind, const FacetOption &option, const QLocale &locale) {
    return {kind == QLatin1String("country") ? option.value() : option.english(),
            option.localizedName(locale)};
}

void FacetDropdown::setOptions(const QList<FacetOption> &options, const QString &current) {
    QList<FacetOption> entries = options;
    const bool listed = std::any_of(entries.cbegin(), entries.cend(),
                                    [&](const FacetOption &o) { return o.value() == current; });
    // With current "XX" and no such option, row 1 reads "XX" in both parts: value, English name
    // and "en" name are all the same text, so every locale finds it.
    if (!current.isEmpty() && !listed) {
        entries.prepend(FacetOption(current, current, {{QStringLiteral("en"), current}}));
    }

    // Holds until the function returns, because clear(), the first addItem and setCurrentIndex all
    // change the current index and would emit currentIndexChanged.
    const QSignalBlocker quiet(this);
    clear();
    const QString any = l10n::tr(this, QStringLiteral("不限"), QStringLiteral("Any"));
    // addItem stores its second argument under Qt::UserRole, which is ValueRole, so value()
    // returns "" for this row.
    addItem(any, QString());
    setItemData(0, any, LeadingRole);
    int currentIndex = 0;
    for (const FacetOption &option : entries) {
        const auto [leading, trailing] = optionLabel(kind_, option, locale());
        // The item's text is what typing a few letters finds and what a screen reader says.
        addItem(leading + QStringLiteral("  ") + trailing, option.value());
        const int row = count() - 1;
        setItemData(row, leading, LeadingRole);
        setItemData(row, trailing, TrailingRole);
        // Row 0 is Any, so a currentIndex of 0 means nothing has matched yet; with duplicate
        // values the first match wins.
        if (!current.isEmpty() && option.value() == current && currentIndex == 0) {
            currentIndex = row;
        }
    }
    setCurrentIndex(currentIndex);
}

QString FacetDropdown::value() const {
    return currentData(ValueRole).toString();
}

void FacetDropdown::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    // Draws only the frame and arrow; the style's own label is left out because paintParts writes
    // the text into the edit field below.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const QModelIndex index = model()->index(currentIndex(), 0);
    paintParts(painter, field, kind_, index, palette().color(QPalette::Text));
}
