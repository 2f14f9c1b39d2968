#pragma once

#include "ui/account/form_dialog.h"

#include <QCoroTask>

class QPushButton;

/// A question with Cancel and a filled button that confirms; the confirming button has the focus,
/// so Enter confirms and Esc cancels.
class ConfirmDialog : public FormDialog {
    Q_OBJECT

public:
    ConfirmDialog(const QString &objectName, const QString &headline, const QString &message,
                  const QString &cancelText, const QString &confirmText, QWidget *parent);

    [[nodiscard]] QPushButton *cancelButton() const { return cancel_; }
    [[nodiscard]] QPushButton *acceptButton() const { return accept_; }

    /// Shows the dialog over `parent`; true only when it is confirmed.
    static QCoro::Task<bool> ask(QWidget *parent, QString objectName, QString headline,
                                 QString message, QString cancelText, QString confirmText);

private:
    QPushButton *cancel_;
    QPushButton *accept_;
};
