#include "ui/shell/navigation_bar.h"

#include "ui/shell/navigation_destination.h"
#include "ui/shell/radio_theme.h"

#include <QHBoxLayout>
#include <QPainter>

NavigationBar::NavigationBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("radio-navigation-bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
}

int NavigationBar::addDestination(char16_t glyph, const QString &objectName) {
    const int index = static_cast<int>(destinations_.size());
    auto *destination = new NavigationDestination(glyph, this);
    destination->setObjectName(objectName);
    connect(destination, &NavigationDestination::clicked, this, [this, index] {
        setCurrentIndex(index);
        emit destinationSelected(index);
    });
    destinations_.append(destination);
    static_cast<QHBoxLayout *>(layout())->addWidget(destination, 1);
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
        target->updateGeometry();
    }
}

void NavigationBar::setCurrentIndex(int index) {
    current_ = index;
    for (qsizetype i = 0; i < destinations_.size(); ++i) {
        destinations_[i]->setChecked(i == index);
    }
}

NavigationDestination *NavigationBar::destination(int index) const {
    return index >= 0 && index < destinations_.size() ? destinations_[index] : nullptr;
}

void NavigationBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(RadioTheme::kNavigationBackground));
    painter.setPen(QColor(RadioTheme::kOutlineVariant));
    painter.drawLine(0, 0, width(), 0);
}
