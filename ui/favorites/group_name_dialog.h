#pragma once

#include "ui/widgets/form_dialog.h"

#include <QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

/// The group-name dialog: one field of at most 40 characters with a counter, Cancel and Save.
/// It neither trims nor checks the name; the controller does.
class GroupNameDialog : public FormDialog {
    Q_OBJECT

public:
    static constexpr int kMaxLength = 40;

    /// Titled for renaming when `initial` is not empty, else for a new group.
    GroupNameDialog(const QString &initial, QWidget *parent);

    [[nodiscard]] QLineEdit *field() const { return field_; }
    [[nodiscard]] QString text() const;
    [[nodiscard]] QPushButton *cancelButton() const { return cancel_; }
    [[nodiscard]] QPushButton *acceptButton() const { return accept_; }

    /// Shows the dialog over `parent`; the entered text on Save or Enter, nothing when it is
    /// dismissed.
    static QCoro::Task<std::optional<QString>> prompt(QWidget *parent, QString initial = {});

private:
    void updateCounter();

    QLineEdit *field_;
    QLabel *counter_;
    QPushButton *cancel_ = nullptr;
    QPushButton *accept_ = nullptr;
};
