#pragma once

#include "ui/widgets/form_dialog.h"

/// Confirms the deletion of an account that signs in with Apple and has no password. Accepted
/// means confirmed; the dialog ends with kCancelled from Cancel and with Rejected when it is
/// dismissed (Esc, the window's close button).
class DeleteAppleAccountDialog : public FormDialog {
    Q_OBJECT

public:
    static constexpr int kCancelled = 2;

    explicit DeleteAppleAccountDialog(QWidget *parent = nullptr);
};
