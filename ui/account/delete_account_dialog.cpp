/*
 * Asks for the current password before an account is deleted, but deletes nothing itself.
 * Confirming with an empty field shows an error and keeps the dialog open; otherwise it closes as
 * accepted. The caller then reads the result and password(), and must do so before it releases the
 * dialog, since the text lives in the field.
 */
#include "ui/account/delete_account_dialog.h"

#include "ui/widgets/form_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 360;

} // namespace

DeleteAccountDialog::DeleteAccountDialog(QWidget *parent)
    : FormDialog(QStringLiteral("delete-account-dialog"), kWidth, parent),
      password_(new QLineEdit(this)),
      error_(FormStyle::errorText(QStringLiteral("delete-account-password-error"), this)) {
    setTitle(text("永久删除账号", "Permanently delete account"));
    auto *message = FormStyle::bodyText(this);
    message->setText(text("删除后，云端收藏、最近播放、闹钟、收藏分组及所有会话都无法恢复。本机录音"
                          "不会被删除。",
                          "Your cloud favorites, recent plays, alarms, favorite groups, and all "
                          "sessions will be permanently deleted. Recordings on this device will "
                          "remain."));
    password_->setObjectName(QStringLiteral("delete-account-password"));
    FormStyle::makeSecret(password_);
    auto *label = FormStyle::fieldLabel(password_, this);
    label->setText(text("当前密码", "Current password"));
    body()->addWidget(message);
    body()->addSpacing(12);
    body()->addWidget(label);
    body()->addWidget(password_);
    body()->addWidget(error_);

    QPushButton *cancel =
        addTextAction(QStringLiteral("cancel-delete-account"), text("取消", "Cancel"));
    // Enter in the field presses the default button, which confirms.
    QPushButton *confirmButton = addFilledAction(QStringLiteral("confirm-delete-account"),
                                                 text("永久删除", "Delete permanently"), true);
    // Rejecting leaves a result other than Accepted, which the account page takes as a no whatever
    // was typed.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirmButton, &QPushButton::clicked, this, &DeleteAccountDialog::confirm);

    // Qt remembers the focus of a window not yet shown, so typing can start as soon as the dialog
    // opens.
    password_->setFocus(Qt::OtherFocusReason);
}

QString DeleteAccountDialog::password() const {
    return password_->text();
}

QString DeleteAccountDialog::fieldError() const {
    return error_->text();
}

// Only emptiness is checked, without trimming, so a password made of spaces goes through. Whether
// it is the right one shows only when the caller uses it.
void DeleteAccountDialog::confirm() {
    if (!password_->text().isEmpty()) {
        accept();
        return;
    }
    FormStyle::setError(error_, text("请输入当前密码", "Enter your current password"), password_);
}
