/*
 * Asks the user to choose a side in a sync conflict and passes the answer on. The constructor maps
 * Later to reject() and the other two buttons to their own result codes. ask() shows the dialog,
 * waits for the code and resolves the conflict only for those two codes.
 */
#include "ui/me/conflict_dialog.h"

#include "core/radio_controller.h"
#include "ui/shell/home_context.h"
#include "ui/widgets/dialog_outcome.h"
#include "ui/widgets/form_style.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 380;

} // namespace

ConflictDialog::ConflictDialog(QWidget *parent)
    : FormDialog(QStringLiteral("conflict-dialog"), kWidth, parent) {
    setTitle(text("解决同步冲突", "Resolve sync conflict"));
    auto *message = FormStyle::bodyText(this);
    message->setObjectName(QStringLiteral("conflict-message"));
    message->setText(
        text("本机和云端都有修改。使用云端会放弃本机待同步修改；保留本机会用本机完整配置替换"
             "当前云端配置。请明确选择。",
             "Both this device and the cloud have changes. Choose which version to "
             "keep."));
    body()->addWidget(message);

    QPushButton *later = addTextAction(QStringLiteral("conflict-later"), text("稍后", "Later"));
    QPushButton *cloud =
        addTextAction(QStringLiteral("conflict-use-cloud"), text("使用云端", "Use cloud"));
    QPushButton *keep = addFilledAction(QStringLiteral("conflict-keep-local"),
                                        text("保留本机", "Keep this device"));
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    connect(cloud, &QPushButton::clicked, this, [this] { done(kUseCloud); });
    connect(keep, &QPushButton::clicked, this, [this] { done(kKeepThisDevice); });
    // Later holds the focus at first, so a stray Enter or Space leaves the conflict open instead
    // of discarding one side.
    later->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ConflictDialog::ask(HomeContext &home) {
    QPointer<HomeContext> guard(&home);
    // The dialog is a child of the home screen and can be destroyed with it during the wait, hence
    // the QPointer.
    QPointer<ConflictDialog> dialog = new ConflictDialog(&home.screen());
    const int result = co_await DialogOutcome::show(dialog);
    if (dialog) {
        dialog->deleteLater();
    }
    // Rejected, or a home context that is gone, ends here with nothing changed.
    if (!guard || (result != kUseCloud && result != kKeepThisDevice)) {
        co_return;
    }
    co_await guard->act(guard->c().documents().resolveConflict(result == kKeepThisDevice));
}
