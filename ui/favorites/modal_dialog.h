#pragma once

#include <QCoroTask>
#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

/// A desktop modal dialog in the app's style: a headline, the content, and a row of buttons at
/// the end, a text button that cancels and a filled one that accepts. Enter accepts (unless the
/// accept button is disabled), Esc and the window's close button cancel.
class ModalDialog : public QDialog {
    Q_OBJECT

public:
    explicit ModalDialog(QWidget *parent);

    /// Sets the headline and the window title.
    void setHeadline(const QString &text);
    [[nodiscard]] QLabel *headline() const { return headline_; }
    /// Where subclasses put their controls, between the headline and the buttons.
    [[nodiscard]] QVBoxLayout *body() const { return body_; }
    [[nodiscard]] QPushButton *cancelButton() const { return cancel_; }
    [[nodiscard]] QPushButton *acceptButton() const { return accept_; }

    /// Opens `dialog` modal to its window and finishes with its result code. A dialog destroyed
    /// while open (its parent went away) finishes with Rejected; after the wait the caller
    /// checks that the dialog still exists before it reads it.
    static QCoro::Task<int> run(QDialog *dialog);

    /// The stylesheet of the app's dialogs: the filled button and the controls of the editors.
    [[nodiscard]] static QString styleSheet();

private:
    QLabel *headline_;
    QVBoxLayout *body_;
    QPushButton *cancel_;
    QPushButton *accept_;
};
