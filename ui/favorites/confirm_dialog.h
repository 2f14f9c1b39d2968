#pragma once

#include "ui/widgets/form_dialog.h"

#include <QCoroTask>

class QPushButton;

/// A question with Cancel and a filled button that confirms something that cannot be undone.
/// Cancel starts with the focus and is the default button: Enter and Esc both cancel, and only
/// a click on the confirming button, or Enter once the user has moved to it, confirms.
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
