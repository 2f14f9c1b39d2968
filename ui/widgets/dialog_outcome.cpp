#include "ui/widgets/dialog_outcome.h"

#include <QCoroSignal>
#include <QDialog>

DialogOutcome::DialogOutcome(QDialog *dialog) {
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (!ended_) {
            ended_ = true;
            emit ended(result);
        }
    });
    // Queued: the dialog's parent may be half destroyed while its children go.
    connect(
        dialog, &QObject::destroyed, this,
        [this] {
            if (!ended_) {
                ended_ = true;
                emit ended(QDialog::Rejected);
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<int> DialogOutcome::show(QDialog *dialog) {
    auto *outcome = new DialogOutcome(dialog);
    dialog->open();
    const int result = co_await qCoro(outcome, &DialogOutcome::ended);
    // Later: this resumes inside the outcome's own signal.
    outcome->deleteLater();
    co_return result;
}
