/*
 * Builds a dialog frame from a title, a content column and an action row in one vertical layout,
 * which subclasses fill through body() and the add functions. The title's minimum width carries
 * the column width into the layout, and sizeHint() reads the dialog's size back from there. A
 * change of content reaches event() as a layout request, which resizes a visible dialog to that
 * hint.
 */
#include "ui/widgets/form_dialog.h"

#include "base/l10n/l10n.h"
#include "ui/widgets/form_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 24;

} // namespace

FormDialog::FormDialog(const QString &objectName, int width, QWidget *parent)
    : QDialog(parent), title_(FormStyle::title(this)), body_(new QVBoxLayout),
      actions_(new QHBoxLayout), width_(width) {
    setObjectName(objectName);
    setModal(true);
    FormStyle::install(this);
    title_->setObjectName(objectName + QStringLiteral("-title"));
    // The column's width; everything in it takes the dialog's whole width, so that wrapped
    // texts are laid out for the width they get.
    title_->setMinimumWidth(width);

    // Neither inner layout has a parent until addLayout() below hands it to the dialog's main
    // layout.
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(4);
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(8);
    // The stretch takes up the spare width, so buttons added later sit at the right in the order
    // of the calls.
    actions_->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin - 8);
    layout->setSpacing(16);
    layout->addWidget(title_);
    layout->addLayout(body_);
    layout->addSpacing(4);
    layout->addLayout(actions_);
}

bool FormDialog::event(QEvent *event) {
    const bool handled = QDialog::event(event);
    // Sized to the content rather than fixed by the layout: a fixed size is a window hint that
    // not every platform takes.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        adjustSize();
    }
    return handled;
}

QSize FormDialog::sizeHint() const {
    // The widest row decides: a 320-pixel column with narrower actions gives 320 + 24 + 24 = 368.
    // The height is asked for at that width because wrapped labels grow taller as they get
    // narrower.
    const int width = layout()->totalMinimumSize().width();
    return {width, layout()->totalHeightForWidth(width)};
}

QString FormDialog::title() const {
    return title_->text();
}

void FormDialog::setTitle(const QString &title) {
    title_->setText(title);
    setWindowTitle(title);
}

QPushButton *FormDialog::addTextAction(const QString &objectName, const QString &text) {
    QPushButton *button = FormStyle::textButton(objectName, this);
    button->setText(text);
    actions_->addWidget(button);
    return button;
}

QPushButton *FormDialog::addFilledAction(const QString &objectName, const QString &text,
                                         bool danger) {
    QPushButton *button = FormStyle::filledButton(objectName, this, danger);
    button->setText(text);
    // A dialog has one default button at a time, so a later filled action would take Enter over
    // from this one.
    button->setDefault(true);
    actions_->addWidget(button);
    return button;
}

QString FormDialog::text(const char *zh, const char *en) const {
    return l10n::tr(this, QString::fromUtf8(zh), QString::fromUtf8(en));
}
