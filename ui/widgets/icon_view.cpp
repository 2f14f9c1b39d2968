/*
 * Shows a QIcon in a fixed square; painting goes through QIcon::paint, so enabling or disabling
 * the widget picks the icon's mode.
 */
#include "ui/widgets/icon_view.h"

#include <QPainter>

#include <utility>

IconView::IconView(QIcon icon, int size, QWidget *parent)
    : QWidget(parent), icon_(std::move(icon)), size_(size) {
    setFixedSize(size, size);
}

QSize IconView::sizeHint() const {
    return {size_, size_};
}

void IconView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    icon_.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
