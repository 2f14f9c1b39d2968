/*
 * Lays out a message bar: an icon, a text that wraps and selects with the mouse, and a row of
 * buttons that starts empty and grows through addButton. Its look is left to the style sheet,
 * which can match the role properties set here.
 */
#include "ui/status_banner.h"

#include "ui/icon_view.h"
#include "ui/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kIconSize = 24;

} // namespace

StatusBanner::StatusBanner(char16_t glyph, QRgb iconColor, QWidget *parent)
    : QFrame(parent),
      icon_(new IconView(MaterialIcons::icon(glyph, QColor(iconColor)), kIconSize, this)),
      label_(new QLabel(this)), buttons_(new QHBoxLayout) {
    setProperty("role", QStringLiteral("banner"));
    setAttribute(Qt::WA_StyledBackground);

    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Markup in a message appears literally instead of being interpreted.
    label_->setTextFormat(Qt::PlainText);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    buttons_->setSpacing(4);
    buttons_->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 8, 8);
    layout->setSpacing(12);
    // Keeps the icon beside the first line when the text wraps.
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(label_, 1);
    layout->addLayout(buttons_);
}

void StatusBanner::setText(const QString &text) {
    label_->setText(text);
}

QString StatusBanner::text() const {
    return label_->text();
}

// Appends a button after the earlier ones. The banner owns it; the caller still has to set its
// text and connect it.
QPushButton *StatusBanner::addButton(const QString &objectName) {
    auto *button = new QPushButton(this);
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("text-button"));
    button->setCursor(Qt::PointingHandCursor);
    // Keeps Enter in a dialog from triggering the button just because it has focus.
    button->setAutoDefault(false);
    buttons_->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}
