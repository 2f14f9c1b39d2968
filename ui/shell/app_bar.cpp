/*
 * Builds a fixed-height horizontal bar with a title on the left and a row of icon buttons on the
 * right. The constructor nests the button row in the main layout, and addAction() later fills that
 * row in call order.
 */
#include "ui/shell/app_bar.h"

#include "ui/widgets/material_icons.h"
#include "ui/widgets/radio_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

constexpr int kHeight = 64;
constexpr int kIconSize = 24;
constexpr int kButtonSize = 40;

} // namespace

AppBar::AppBar(QWidget *parent)
    : QWidget(parent), title_(new QLabel(this)), actions_(new QHBoxLayout) {
    setObjectName(QStringLiteral("radio-app-bar"));
    // A plain QWidget subclass doesn't paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);

    title_->setObjectName(QStringLiteral("radio-app-bar-title"));
    // Keeps a title that happens to contain markup from being rendered as rich text.
    title_->setTextFormat(Qt::PlainText);

    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(4);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(8);
    // Only the title stretches, which pushes the buttons to the right end.
    layout->addWidget(title_, 1);
    layout->addLayout(actions_);
}

void AppBar::setTitle(const QString &title) {
    title_->setText(title);
}

QString AppBar::title() const {
    return title_->text();
}

QToolButton *AppBar::addAction(char16_t glyph, const QString &objectName) {
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setProperty("role", QStringLiteral("icon-button"));
    button->setIcon(MaterialIcons::icon(glyph, QColor(RadioTheme::kAppBarForeground)));
    button->setIconSize(QSize(kIconSize, kIconSize));
    // A 24 pixel icon in a 40 pixel button leaves 8 pixels on each side.
    button->setFixedSize(kButtonSize, kButtonSize);
    // Reached with Tab; a click leaves the focus where it was, as a desktop toolbar does.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    actions_->addWidget(button);
    return button;
}
