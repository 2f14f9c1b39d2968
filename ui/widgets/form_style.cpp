/*
 * Styles form controls by tagging them with a dynamic "role" property that one shared stylesheet
 * selects on. install() sets the sheet on a screen's top widget and it cascades to the children,
 * so a control made here gets its look only below such a widget. The role strings in the functions
 * and in the selectors must stay the same; a role without a rule fails silently and leaves the
 * default look. Selectors are matched when a widget is polished, which is why setError() and
 * makeSecret() polish the field again after changing what the rules look at.
 */
#include "ui/widgets/form_style.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

namespace {

// Material's filled, outlined and text buttons with the theme's roles; the focus ring is drawn
// in a colour that stands out on the button's own fill.
const char *const kRules = R"css(
QPushButton[role="filled-button"] {
    background: #4F93F6; color: #102C4A; border: 2px solid #4F93F6; border-radius: 18px;
    padding: 6px 20px; font-weight: 600; min-height: 22px;
}
QPushButton[role="filled-button"]:hover { background: #4A89E5; border-color: #4A89E5; }
QPushButton[role="filled-button"]:pressed { background: #4782DB; border-color: #4782DB; }
QPushButton[role="filled-button"]:focus { border-color: #102C4A; }
QPushButton[role="filled-button"]:disabled {
    background: rgba(32, 52, 64, 31); border-color: transparent; color: rgba(32, 52, 64, 97);
}
QPushButton[role="filled-danger-button"] {
    background: #BA1A1A; color: #FFFFFF; border: 2px solid #BA1A1A; border-radius: 18px;
    padding: 6px 20px; font-weight: 600; min-height: 22px;
}
QPushButton[role="filled-danger-button"]:hover { background: #A81818; border-color: #A81818; }
QPushButton[role="filled-danger-button"]:pressed { background: #9C1616; border-color: #9C1616; }
QPushButton[role="filled-danger-button"]:focus { border-color: #410002; }
QPushButton[role="filled-danger-button"]:disabled {
    background: rgba(32, 52, 64, 31); border-color: transparent; color: rgba(32, 52, 64, 97);
}
QPushButton[role="outlined-danger-button"] {
    background: transparent; color: #BA1A1A; border: 1px solid #BA1A1A; border-radius: 18px;
    padding: 7px 20px; font-weight: 600; min-height: 22px;
}
QPushButton[role="outlined-danger-button"]:hover { background: rgba(186, 26, 26, 20); }
QPushButton[role="outlined-danger-button"]:pressed { background: rgba(186, 26, 26, 31); }
QPushButton[role="outlined-danger-button"]:focus { border: 2px solid #BA1A1A; padding: 6px 19px; }
QPushButton[role="outlined-danger-button"]:disabled {
    color: rgba(32, 52, 64, 97); border-color: rgba(32, 52, 64, 31);
}
QPushButton[role="text-button"] { min-height: 22px; }
QLabel[role="form-title"] { color: #203440; font-size: 20px; }
QLabel[role="form-title"][danger="true"] { color: #BA1A1A; }
QLabel[role="form-body"] { color: #536D7B; }
QLabel[role="field-label"] { color: #536D7B; font-size: 12px; font-weight: 600; }
QLabel[role="supporting-text"] { color: #536D7B; font-size: 12px; }
QLabel[role="error-text"] { color: #BA1A1A; }
QLineEdit[error="true"] { border-color: #BA1A1A; }
QLineEdit[error="true"]:focus { border-color: #BA1A1A; }
QLineEdit:read-only { background: #F3FAFF; color: #536D7B; }
QLineEdit[echoMode="2"] { lineedit-password-character: 8226; }
QSlider:horizontal { min-height: 32px; }
QSlider::groove:horizontal { height: 4px; background: #D4EDFB; border-radius: 2px; }
QSlider::sub-page:horizontal { height: 4px; background: #4F93F6; border-radius: 2px; }
QSlider::handle:horizontal {
    background: #4F93F6; border: 2px solid #4F93F6; width: 16px; margin: -8px 0; border-radius: 10px;
}
QSlider::handle:horizontal:hover { background: #4A89E5; border-color: #4A89E5; }
QSlider::handle:horizontal:focus { border-color: #102C4A; }
)css";

// New and converted buttons both pass through here, so they end up with the same property and
// cursor.
void setRole(QPushButton *button, const char *role) {
    button->setProperty("role", QString::fromLatin1(role));
    button->setCursor(Qt::PointingHandCursor);
}

// The parent owns the button; the caller still has to place it in a layout.
QPushButton *button(const QString &objectName, const char *role, QWidget *parent) {
    auto *result = new QPushButton(parent);
    result->setObjectName(objectName);
    setRole(result, role);
    return result;
}

} // namespace

void FormStyle::install(QWidget *screen, const QString &extraRules) {
    // The extra rules come last so that they win over a shared rule of equal specificity.
    // setStyleSheet() replaces the whole sheet, so a second call drops the extra rules of the
    // first, along with any other sheet set on this widget.
    screen->setStyleSheet(QString::fromUtf8(kRules) + extraRules);
}

QPushButton *FormStyle::filledButton(const QString &objectName, QWidget *parent, bool danger) {
    return button(objectName, danger ? "filled-danger-button" : "filled-button", parent);
}

void FormStyle::makeFilled(QPushButton *button, bool danger) {
    setRole(button, danger ? "filled-danger-button" : "filled-button");
}

void FormStyle::makeText(QPushButton *button) {
    setRole(button, "text-button");
}

QPushButton *FormStyle::textButton(const QString &objectName, QWidget *parent) {
    return button(objectName, "text-button", parent);
}

QPushButton *FormStyle::outlinedDangerButton(const QString &objectName, QWidget *parent) {
    return button(objectName, "outlined-danger-button", parent);
}

QLabel *FormStyle::title(QWidget *parent, bool danger) {
    auto *label = new QLabel(parent);
    label->setProperty("role", QStringLiteral("form-title"));
    // Stored as a bool; the stylesheet compares its string form, which is how [danger="true"]
    // matches.
    label->setProperty("danger", danger);
    // A wrapping label's height depends on its width, so whatever sizes the window has to ask for
    // the height at a given width, as FormDialog::sizeHint() does.
    label->setWordWrap(true);
    // By default a QLabel guesses whether its text is rich. Plain text shows a name such as
    // "<b>One</b>" as written instead of turning it bold; the other labels made here set it for
    // the same reason.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *FormStyle::bodyText(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setProperty("role", QStringLiteral("form-body"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *FormStyle::fieldLabel(QLineEdit *field, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setProperty("role", QStringLiteral("field-label"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // With a buddy, "&" in the label marks a shortcut: "&Name" shows as "Name", and Alt+N moves
    // the focus to the field. A literal ampersand has to be written "&&".
    label->setBuddy(field);
    return label;
}

QLabel *FormStyle::supportingText(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setProperty("role", QStringLiteral("supporting-text"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *FormStyle::errorText(const QString &objectName, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setProperty("role", QStringLiteral("error-text"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // A hidden widget takes no room in a layout, so the form closes up until setError() shows the
    // line.
    label->hide();
    return label;
}

void FormStyle::setError(QLabel *label, const QString &text, QLineEdit *field) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
    // A property that was never set reads as false, so clearing a field that had no error does
    // nothing here. The polish runs only when the state flips: going from one error text to
    // another changes the label alone.
    if (field && field->property("error").toBool() != !text.isEmpty()) {
        field->setProperty("error", !text.isEmpty());
        // A dynamic property takes effect in the stylesheet only after a new polish.
        field->style()->unpolish(field);
        field->style()->polish(field);
    }
}

// The echo mode has to be set before the final polish, because the rule for the mask selects on
// echoMode="2", the value of QLineEdit::Password. That rule names the character by its decimal
// code: 8226 is U+2022, the bullet.
void FormStyle::makeSecret(QLineEdit *field) {
    // The rules mask it with "•" rather than the style's own character.
    field->setEchoMode(QLineEdit::Password);
    // A Latin face first: CJK faces draw "•" full width, which spreads the mask apart.
    QFont font = field->font();
    // Families are tried in order and those not installed are passed over. The field's own family
    // stays last, so it still serves characters that the others lack; size and weight come from
    // the copied font.
    font.setFamilies({QStringLiteral("Helvetica Neue"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Noto Sans"), font.family()});
    field->setFont(font);
    // The rules match on the echo mode, which a field polished before did not have.
    field->style()->unpolish(field);
    field->style()->polish(field);
    // This replaces the whole set of hints, so a field that needs another one, such as digits
    // only, must add it after this call. The hints ask input methods not to suggest, store or
    // capitalise what is typed.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
}
