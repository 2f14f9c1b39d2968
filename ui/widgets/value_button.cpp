/*
 * Adds nothing to QPushButton's behaviour; the distinct class is what matters.
 */
#include "ui/widgets/value_button.h"

ValueButton::ValueButton(QWidget *parent) : QPushButton(parent) {
}
