#pragma once

#include "ui/account/parked_focus.h"

#include <QCoroTask>
#include <QDialog>
#include <QString>

class FittingButton;
class QLabel;
class QLineEdit;
class RadioController;

/// The modal dialog in which the user signs in with e-mail and password, or creates an account
/// with a nickname as well. It checks the e-mail's form and the password's length, hands the
/// rest to RadioController::login(), and closes itself once the sign-in has succeeded; every
/// failure shows in its error line and the dialog stays open. It returns no value: the result
/// is in the controller's state. While the call runs the buttons are disabled and neither
/// Cancel, Esc nor the window's close button ends it.
class LoginDialog : public QDialog {
    Q_OBJECT

public:
    /// `controller` must outlive the dialog.
    explicit LoginDialog(RadioController &controller, QWidget *parent = nullptr);
    ~LoginDialog() override;

    [[nodiscard]] bool createAccount() const { return createAccount_; }
    [[nodiscard]] bool busy() const { return busy_; }
    /// The text of the error line; empty when there is none.
    [[nodiscard]] const QString &error() const { return error_; }

    /// As wide as the field column, as tall as the texts need at that width.
    [[nodiscard]] QSize sizeHint() const override;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    /// A change of content (the nickname, the error line) resizes the dialog to fit it.
    bool event(QEvent *event) override;

private:
    void rebuild();
    void toggleMode();
    /// The filled button: validates, signs in, closes or shows the failure.
    QCoro::Task<> submitPassword();
    void setErrorLine(const QString &text);

    RadioController &controller_;
    bool createAccount_ = false;
    bool busy_ = false;
    QString error_;
    ParkedFocus parkedFocus_;

    QLabel *title_;
    QLabel *emailLabel_;
    QLineEdit *emailField_;
    QLabel *passwordLabel_;
    QLineEdit *passwordField_;
    QLabel *nicknameLabel_;
    QLineEdit *nicknameField_;
    QLabel *errorLine_;
    FittingButton *switchMode_;
    FittingButton *cancel_;
    FittingButton *submit_;
};
