/*
 * Builds a warning that lists what is lost for good and offers two ways out, cancelling or going
 * on to verify with Apple. The dialog deletes nothing itself: it only ends with a result code, and
 * acting on that is left to the caller.
 */
#include "ui/account/delete_apple_account_dialog.h"

#include "ui/widgets/form_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 360;

} // namespace

DeleteAppleAccountDialog::DeleteAppleAccountDialog(QWidget *parent)
    : FormDialog(QStringLiteral("delete-apple-account-dialog"), kWidth, parent) {
    setTitle(text("永久删除账号", "Permanently delete account"));
    auto *message = FormStyle::bodyText(this);
    message->setText(
        text("删除后，云端收藏、最近播放、闹钟、收藏分组及所有会话都无法恢复。继续后需要"
             "再次通过 Apple 验证身份。",
             "Your cloud favorites, recent plays, alarms, favorite groups, and all "
             "sessions will be permanently deleted. You will need to authenticate "
             "with Apple again."));
    body()->addWidget(message);

    QPushButton *cancel =
        addTextAction(QStringLiteral("cancel-delete-apple-account"), text("取消", "Cancel"));
    QPushButton *confirm =
        addFilledAction(QStringLiteral("confirm-delete-apple-account"),
                        text("通过 Apple 验证并删除", "Verify with Apple and delete"), true);
    // Ends with 2, so a caller can tell a pressed Cancel from Esc, which goes through reject() and
    // gives 0; accept() gives 1.
    connect(cancel, &QPushButton::clicked, this, [this] { done(kCancelled); });
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);

    // Nothing is deleted by a stray Enter: the safe choice has the focus and is the default.
    cancel->setDefault(true);
    cancel->setFocus(Qt::OtherFocusReason);
}
