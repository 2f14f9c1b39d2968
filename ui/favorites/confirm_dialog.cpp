/*
 * Asks a yes-or-no question in a form dialog with a message and two buttons, whose names and texts
 * come from the caller. The buttons are wired to reject and accept, and ask() turns the outcome
 * into a bool for the coroutine that awaits it. The dialog is deleted once it has been answered.
 */
#include "ui/favorites/confirm_dialog.h"

#include "ui/widgets/dialog_outcome.h"
#include "ui/widgets/form_style.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 352;

} // namespace

ConfirmDialog::ConfirmDialog(const QString &objectName, const QString &headline,
                             const QString &message, const QString &cancelText,
                             const QString &confirmText, QWidget *parent)
    : FormDialog(objectName, kColumnWidth, parent),
      cancel_(addTextAction(QStringLiteral("dialog-cancel"), cancelText)),
      accept_(addFilledAction(QStringLiteral("dialog-accept"), confirmText)) {
    setTitle(headline);
    QLabel *text = FormStyle::bodyText(this);
    text->setObjectName(QStringLiteral("dialog-message"));
    text->setText(message);
    body()->addWidget(text);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(cancel_, accept_);
    // The default button answers Enter and the focused one answers Space, so both keys start out
    // on Cancel.
    cancel_->setDefault(true);
    cancel_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget *parent, QString objectName, QString headline,
                                     QString message, QString cancelText, QString confirmText) {
    QPointer<ConfirmDialog> dialog =
        new ConfirmDialog(objectName, headline, message, cancelText, confirmText, parent);
    const int result = co_await DialogOutcome::show(dialog);
    // Null when the dialog was destroyed during the wait, for example along with its parent. The
    // result is a separate value and can still be compared.
    if (dialog) {
        dialog->deleteLater();
    }
    co_return result == QDialog::Accepted;
}
