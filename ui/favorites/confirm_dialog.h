#pragma once

#include "ui/favorites/modal_dialog.h"

/// A question with Cancel and a filled button that confirms; the confirming button has the focus,
/// so Enter confirms and Esc cancels.
class ConfirmDialog : public ModalDialog {
    Q_OBJECT

public:
    ConfirmDialog(const QString &headline, const QString &message, const QString &cancelText,
                  const QString &confirmText, QWidget *parent);

    /// Shows the dialog over `parent`; true only when it is confirmed.
    static QCoro::Task<bool> ask(QWidget *parent, QString objectName, QString headline,
                                 QString message, QString cancelText, QString confirmText);
};
