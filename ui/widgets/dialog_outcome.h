#pragma once

#include <QCoroTask>
#include <QObject>

class QDialog;

/// Awaiting a modal dialog from a coroutine without a nested event loop. The dialog is shown
/// window-modal; show() completes with its result code once it has finished, or with
/// QDialog::Rejected once it has been destroyed unfinished (its parent went away). The second
/// case resumes later on the event loop, never from inside the destructor.
class DialogOutcome : public QObject {
    Q_OBJECT

public:
    /// Shows `dialog` and waits for its end. The caller keeps ownership of the dialog.
    [[nodiscard]] static QCoro::Task<int> show(QDialog *dialog);

signals:
    void ended(int result);

private:
    explicit DialogOutcome(QDialog *dialog);

    bool ended_ = false;
};
