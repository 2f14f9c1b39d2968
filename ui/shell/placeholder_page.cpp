/*
 * Shows a centred icon with a text below it. The icon is fixed at construction, while the text
 * starts empty and can be replaced through setText().
 */
#include "ui/shell/placeholder_page.h"

#include "ui/widgets/icon_view.h"
#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 48;

} // namespace

PlaceholderPage::PlaceholderPage(char16_t glyph, QWidget *parent)
    : QWidget(parent), text_(new QLabel(this)) {
    auto *icon =
        new IconView(MaterialIcons::icon(glyph, QColor(RadioTheme::kOutline)), kIconSize, this);
    text_->setProperty("role", QStringLiteral("empty-text"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // Equal stretches above and below keep the icon and text vertically centred at any page
    // height.
    layout->addStretch();
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(text_);
    layout->addStretch();
}

void PlaceholderPage::setText(const QString &text) {
    text_->setText(text);
}
