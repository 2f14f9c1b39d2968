#include "ui/favorites/confirm_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 400;

} // namespace

ConfirmDialog::ConfirmDialog(const QString &headline, const QString &message,
                             const QString &cancelText, const QString &confirmText, QWidget *parent)
    : ModalDialog(parent) {
    setHeadline(headline);
    auto *text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("dialog-message"));
    text->setProperty("role", QStringLiteral("dialog-text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    body()->addWidget(text);
    setFixedWidth(kWidth);
    cancelButton()->setText(cancelText);
    acceptButton()->setText(confirmText);
    setTabOrder(cancelButton(), acceptButton());
    acceptButton()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> ConfirmDialog::ask(QWidget *parent, QString objectName, QString headline,
                                     QString message, QString cancelText, QString confirmText) {
    QPointer<ConfirmDialog> dialog =
        new ConfirmDialog(headline, message, cancelText, confirmText, parent);
    dialog->setObjectName(objectName);
    const int result = co_await ModalDialog::run(dialog);
    if (dialog) {
        dialog->deleteLater();
    }
    co_return result == QDialog::Accepted;
}
