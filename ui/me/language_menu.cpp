/*
 * Offers the interface languages in a combo box that can be squeezed to a small width. Each item
 * carries its language code as data, which setLanguage() looks up and languageChosen reports.
 * Painting shortens the chosen name to the box, while the popup is widened for the full names.
 */
#include "ui/me/language_menu.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Each language under its own name, the same in every language of the app.
constexpr std::array<std::pair<const char *, const char *>, 10> kLanguages{{
    {"zh", "简体中文"},
    {"en", "English"},
    {"de", "Deutsch"},
    {"fr", "Français"},
    {"es", "Español"},
    {"pt", "Português"},
    {"nl", "Nederlands"},
    {"sv", "Svenska"},
    {"nb", "Norsk"},
    {"da", "Dansk"},
}};

constexpr int kMinimumWidth = 64;

} // namespace

LanguageMenu::LanguageMenu(QWidget *parent) : QComboBox(parent) {
    // Has to stay the first item, since setSystemLabel() writes to index 0. Its label is empty
    // until then.
    addItem(QString(), QStringLiteral("system"));
    for (const auto &[code, name] : kLanguages) {
        addItem(QString::fromUtf8(name), QString::fromLatin1(code));
    }
    // Together with a minimum length of 1 this keeps the longest name from setting the width of
    // the box.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(1);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QComboBox::activated, this,
            [this](int index) { emit languageChosen(itemData(index).toString()); });
}

void LanguageMenu::setLanguage(const QString &code) {
    // An unknown code gives -1 and leaves the shown entry as it is.
    const int index = findData(code);
    if (index >= 0 && index != currentIndex()) {
        // activated() is the user's choice only; this changes nothing but the display.
        setCurrentIndex(index);
    }
}

void LanguageMenu::setSystemLabel(const QString &label) {
    setItemText(0, label);
}

QSize LanguageMenu::minimumSizeHint() const {
    return {kMinimumWidth, QComboBox::minimumSizeHint().height()};
}

void LanguageMenu::showPopup() {
    // The list shows every name in full, however narrow the box.
    view()->setMinimumWidth(std::max(width(), view()->sizeHintForColumn(0) + 24));
    QComboBox::showPopup();
}

void LanguageMenu::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Only the style option gets the shortened text; the item keeps its full name for the popup.
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
