/*
 * Lays out an icon and a wrapping message in one row, with a second row of buttons below that
 * starts out empty. The constructor builds both rows once; later calls only replace the label's
 * text or append to buttons_.
 */
#include "ui/shell/status_banner.h"

#include "ui/widgets/icon_view.h"
#include "ui/widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    // Plain text keeps markup characters in a message visible as typed instead of having them
    // rendered.
    label_->setTextFormat(Qt::PlainText);
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    buttons_->setSpacing(4);
    buttons_->setContentsMargins(0, 0, 0, 0);

    // Actions sit under the message, so a long message keeps the full width in every language.
    auto *message = new QHBoxLayout;
    message->setContentsMargins(0, 0, 0, 0);
    message->setSpacing(12);
    message->addWidget(icon_, 0, Qt::AlignTop);
    message->addWidget(label_, 1);
    // The stretch is the first item, so the buttons that addButton() appends after it gather at
    // the trailing end in the order they were added.
    buttons_->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 8, 4);
    layout->setSpacing(4);
    layout->addLayout(message);
    // buttons_ was created without a parent; adding it here gives it to the banner's layout.
    layout->addLayout(buttons_);
}

void StatusBanner::setText(const QString &text) {
    label_->setText(text);
}

QString StatusBanner::text() const {
    return label_->text();
}

QPushButton *StatusBanner::addButton(const QString &objectName) {
    auto *button = new QPushButton(this);
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("text-button"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    buttons_->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}
