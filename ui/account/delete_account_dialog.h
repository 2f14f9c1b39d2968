#pragma once

#include "ui/widgets/form_dialog.h"

#include <QString>

class QLabel;
class QLineEdit;

/// Asks for the current password before an account with a password is deleted. Accepted, it
/// holds the password as typed; it refuses to accept an empty field.
class DeleteAccountDialog : public FormDialog {
    Q_OBJECT

public:
    explicit DeleteAccountDialog(QWidget *parent = nullptr);

    /// The password typed, untrimmed.
    [[nodiscard]] QString password() const;
    /// The field's error text; empty when there is none.
    [[nodiscard]] QString fieldError() const;

private:
    /// Delete permanently (and Enter in the field).
    void confirm();

    QLineEdit *password_;
    QLabel *error_;
};
