/*
 * Lays out a row or column of checkable destinations and keeps exactly the one at the current
 * index checked. Clicks go through setCurrentIndex() and are then announced by a signal, while
 * selections made by code stay silent. One box layout serves both forms: setRail() turns its
 * direction and swaps margins, stretches and size policies. Destinations and shortcuts are
 * parallel lists, so an index means the same entry in both and in the layout.
 */
#include "ui/shell/navigation_bar.h"

#include "ui/shell/navigation_destination.h"
#include "ui/widgets/radio_theme.h"
#include "ui/widgets/shortcut_hint.h"

#include <QBoxLayout>
#include <QPainter>

namespace {

constexpr int kBarSide = 8;
constexpr int kRailWidth = 80;
constexpr int kRailTop = 12;
constexpr int kRailSpacing = 12;

} // namespace

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    setObjectName(QStringLiteral("radio-navigation-bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout_->setContentsMargins(kBarSide, 0, kBarSide, 0);
    layout_->setSpacing(0);
}

int NavigationBar::addDestination(char16_t glyph, const QString &objectName) {
    const int index = static_cast<int>(destinations_.size());
    auto *destination = new NavigationDestination(glyph, this);
    destination->setObjectName(objectName);
    destination->setRail(rail_);
    connect(destination, &NavigationDestination::clicked, this, [this, index] {
        // A click on the selected destination unchecks it, as it is a plain checkable button; this
        // checks it again. It also runs before the signal, so receivers already see the new
        // currentIndex().
        setCurrentIndex(index);
        emit destinationSelected(index);
    });
    destinations_.append(destination);
    shortcuts_.append(QKeySequence());
    // Inserting at the index instead of appending keeps a new destination ahead of the rail's end
    // spacer: with three destinations the spacer is item 3, and the fourth destination takes that
    // place and moves it to 4.
    layout_->insertWidget(index, destination, rail_ ? 0 : 1);
    // The first destination becomes current without a signal.
    if (current_ < 0) {
        setCurrentIndex(index);
    }
    return index;
}

void NavigationBar::setLabel(int index, const QString &label) {
    NavigationDestination *target = destination(index);
    if (target && target->text() != label) {
        target->setText(label);
        target->setAccessibleName(label);
        // Must follow setText(), because the tooltip is composed from the button's text.
        updateToolTip(index);
        target->updateGeometry();
        if (rail_) {
            fitRail();
        }
    }
}

void NavigationBar::setShortcut(int index, const QKeySequence &keys) {
    if (destination(index)) {
        shortcuts_[index] = keys;
        updateToolTip(index);
    }
}

// Expects a valid index; both callers have checked it through destination(). Without a shortcut
// the tooltip is left empty, as the label is already visible.
void NavigationBar::updateToolTip(int index) {
    NavigationDestination *target = destinations_.at(index);
    target->setToolTip(shortcuts_.at(index).isEmpty()
                           ? QString()
                           : withShortcut(target->text(), shortcuts_.at(index)));
}

void NavigationBar::setCurrentIndex(int index) {
    // The index isn't range-checked: -1 unchecks every destination, and the next one added then
    // becomes current.
    current_ = index;
    for (qsizetype i = 0; i < destinations_.size(); ++i) {
        destinations_[i]->setChecked(i == index);
    }
}

NavigationDestination *NavigationBar::destination(int index) const {
    return index >= 0 && index < destinations_.size() ? destinations_[index] : nullptr;
}

void NavigationBar::setRail(bool rail) {
    // Returning here when the form is unchanged also ensures that a second spacer is never added
    // and that none is removed twice.
    if (rail_ == rail) {
        return;
    }
    rail_ = rail;
    layout_->setDirection(rail ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout_->setContentsMargins(rail ? QMargins(0, kRailTop, 0, kRailTop)
                                     : QMargins(kBarSide, 0, kBarSide, 0));
    layout_->setSpacing(rail ? kRailSpacing : 0);
    for (qsizetype i = 0; i < destinations_.size(); ++i) {
        // Each destination changes form before fitRail() runs, since its minimum width depends on
        // the form.
        destinations_[i]->setRail(rail);
        layout_->setStretch(static_cast<int>(i), rail ? 0 : 1);
    }
    if (rail) {
        railEnd_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
        layout_->addItem(railEnd_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        fitRail();
    } else {
        // removeItem() gives the spacer back without deleting it, hence the explicit delete.
        layout_->removeItem(railEnd_);
        delete railEnd_;
        railEnd_ = nullptr;
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Undoes the fixed width set by fitRail(), which would otherwise hold the bar at the
        // rail's width.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    updateGeometry();
    update();
}

void NavigationBar::fitRail() {
    // As wide as the widest label needs, and never narrower than a rail.
    int width = kRailWidth;
    // If the widest minimum is 93 the rail becomes 93 wide; if it is 70 the rail stays at 80.
    for (const NavigationDestination *destination : destinations_) {
        width = qMax(width, destination->minimumSizeHint().width());
    }
    setFixedWidth(width);
}

void NavigationBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(RadioTheme::kNavigationBackground));
    painter.setPen(QColor(RadioTheme::kOutlineVariant));
    if (rail_) {
        // The dividing line sits on the edge facing the page: the last pixel column of a rail, the
        // top row of a bar.
        painter.drawLine(width() - 1, 0, width() - 1, height());
    } else {
        painter.drawLine(0, 0, width(), 0);
    }
}
