#pragma once

#include "ui/account/parked_focus.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class RadioController;

/// The page on which the signed-in user changes the account's e-mail, name and password, or
/// deletes the account. It validates what was typed and calls the controller's account
/// operations; it closes itself after a successful change or deletion, and after a save with
/// nothing changed. Accounts without a password (signed in with Apple) get a read-only e-mail,
/// no password fields and a deletion without password.
///
/// The fields are filled once, when the page is made; the page reads the profile anew for each
/// action. It is shown in the app's page stack and leaves it by its back button, Alt+Left or
/// closing itself.
class AccountEditPage : public QWidget {
    Q_OBJECT

public:
    /// `controller` must outlive the page.
    explicit AccountEditPage(RadioController &controller, QWidget *parent = nullptr);
    ~AccountEditPage() override;

    /// A save or a deletion is running.
    [[nodiscard]] bool busy() const { return busy_; }
    /// The text of the error line; empty when there is none.
    [[nodiscard]] const QString &error() const { return error_; }

    /// Validates and saves (the Save changes button).
    QCoro::Task<> save();
    /// Confirms and deletes the account (the Delete account button).
    QCoro::Task<> deleteAccount();

private:
    void rebuild();
    void setBusy(bool busy);
    /// Leaves the page, once.
    void closePage();
    /// The page is still on screen: neither closed nor taken off the page stack.
    [[nodiscard]] bool shown() const;
    /// The profile's "hasPassword" is not false (also when signed out).
    [[nodiscard]] bool hasPassword() const;
    /// The text of the first check that `save` fails, or none.
    [[nodiscard]] QString saveRefusal(bool emailChanged, bool passwordChange) const;
    QCoro::Task<> deleteWithPassword();
    QCoro::Task<> deleteWithoutPassword();
    /// The page turns busy and clears its error, then `start` begins the account call, which
    /// is awaited: its failure goes to the error line, its success closes the page. Nothing
    /// more happens once the page has left the screen. Never fails itself.
    QCoro::Task<> runBusy(std::function<QCoro::Task<>()> start);

    RadioController &controller_;
    bool busy_ = false;
    bool closing_ = false;
    QString error_;
    ParkedFocus parkedFocus_;

    QToolButton *back_;
    QLabel *title_;
    QLabel *emailLabel_;
    QLineEdit *email_;
    QLabel *emailNote_;
    QLabel *nameLabel_;
    QLineEdit *name_;
    QWidget *passwordFields_;
    QLabel *currentPasswordLabel_;
    QLineEdit *currentPassword_;
    QLabel *currentPasswordNote_;
    QLabel *newPasswordLabel_;
    QLineEdit *newPassword_;
    QLabel *confirmPasswordLabel_;
    QLineEdit *confirmPassword_;
    QLabel *errorLine_;
    QPushButton *save_;
    QLabel *deleteTitle_;
    QLabel *deleteText_;
    QPushButton *delete_;
};
